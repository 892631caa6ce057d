#include "protocol/console.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <utility>

#include "search/sync.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quill {

void prepareConsole() {
#if defined(_WIN32)
    // The C runtime reserves descriptors 0 to 2 at start even when the parent
    // gave no handles, so a file opened later never takes their place. Text
    // mode would turn our line feeds into CR LF (which interfaces read either
    // way) and end the input at a Ctrl-Z byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // open() takes the lowest free descriptor: each closed one in turn.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
#endif
#if defined(SIGPIPE)
    // An interface that closes our output must not kill us mid-search: the
    // failed write ends the program in order (see Protocol::emit).
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Every line must reach the interface at once: no buffering on either level.
    std::cin.rdbuf()->pubsetbuf(nullptr, 0);
    std::cout.rdbuf()->pubsetbuf(nullptr, 0);
    std::setbuf(stdin, nullptr);
    std::setbuf(stdout, nullptr);
}

// State shared with the reading thread. The thread holds a reference too: a
// thread left blocked in a read outlives the reader object.
struct InputReader::Shared {
    // The loop waits for a line, or the reader is being destroyed.
    Event wanted{true};
    // A line is ready, the input has ended or the loop was interrupted.
    Event answered{true};
    Mutex mutex; // guards the fields below
    std::string pending;
    bool ready = false; // `pending` holds it
    bool ended = false; // end of input
    bool interrupted = false;
    bool finish = false;  // the reader is being destroyed
    bool reading = false; // the thread is inside readLine
    bool afterCr = false; // the last line ended in CR (the reading thread's alone)
};

namespace {

// One line of input, ended by a line feed, a carriage return or both (CR LF,
// from Windows interfaces; a lone CR, from some old ones). A line is handed
// out as soon as its end arrives: the LF of a CR LF pair is skipped by the
// next read, which `afterCr` tells. False at end of input with nothing read.
bool readLine(std::istream& in, std::string& line, bool& afterCr) {
    line.clear();
    bool any = false;
    char c;
    while (in.get(c)) {
        const bool skipLf = afterCr && !any && c == '\n';
        afterCr = false;
        if (skipLf) continue;
        any = true;
        if (c == '\n') return true;
        if (c == '\r') {
            afterCr = true;
            return true;
        }
        line += c;
    }
    return any;
}

} // namespace

// Reads one line each time the loop asks, until the input ends or the
// reader goes.
class InputReader::ReadingThread : public Thread {
  public:
    ReadingThread(std::istream& in, std::shared_ptr<Shared> state)
        : input(in), shared(std::move(state)) {}

    void run() override {
        Shared& s = *shared;
        for (;;) {
            s.wanted.wait();
            {
                MutexLock lock(s.mutex);
                if (s.finish) return;
                s.reading = true;
            }
            std::string line;
            const bool ok = readLine(input, line, s.afterCr);
            {
                MutexLock lock(s.mutex);
                s.reading = false;
                if (ok) {
                    s.pending = std::move(line);
                    s.ready = true;
                } else {
                    s.ended = true;
                }
            }
            s.answered.set();
            if (!ok) return;
        }
    }

  private:
    std::istream& input;
    std::shared_ptr<Shared> shared;
};

InputReader::InputReader(std::istream& in)
    : input(in), shared(std::make_shared<Shared>()),
      reader(std::make_unique<ReadingThread>(in, shared)) {
    // Without a thread the loop reads itself and cannot be woken.
    if (!reader->start()) reader.reset();
}

InputReader::~InputReader() {
    bool blocked;
    {
        MutexLock lock(shared->mutex);
        shared->finish = true;
        blocked = shared->reading;
    }
    shared->wanted.set();
    if (!reader) return;
    // A read that nothing will end cannot be waited for: the thread is left
    // behind with its object, and finds `finish` if the read ever returns.
    if (blocked)
        static_cast<void>(reader.release());
    else
        reader->stopAndJoin();
}

bool InputReader::next(std::string& line) {
    if (!reader) return readLine(input, line, shared->afterCr);
    {
        MutexLock lock(shared->mutex);
        if (shared->ended || shared->interrupted) return false;
    }
    shared->wanted.set();
    shared->answered.wait();
    MutexLock lock(shared->mutex);
    if (shared->interrupted || !shared->ready) {
        // A line not yet asked of the thread stays unread.
        shared->wanted.reset();
        return false;
    }
    line = std::move(shared->pending);
    shared->ready = false;
    return true;
}

void InputReader::interrupt() {
    {
        MutexLock lock(shared->mutex);
        shared->interrupted = true;
    }
    shared->answered.set();
}

bool InputReader::blockedInRead() const {
    MutexLock lock(shared->mutex);
    return shared->reading;
}

} // namespace quill
