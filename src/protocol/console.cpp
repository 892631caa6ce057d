#include "protocol/console.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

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
    std::mutex mutex;
    std::condition_variable changed;
    std::string pending;
    bool wanted = false; // the loop waits for a line
    bool ready = false;  // `pending` holds it
    bool ended = false;  // end of input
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

void readLines(std::istream& in, const std::shared_ptr<InputReader::Shared>& shared) {
    InputReader::Shared& s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&s] { return s.wanted || s.finish; });
        if (s.finish) return;
        s.wanted = false;
        s.reading = true;
        lock.unlock();
        std::string line;
        bool ok = readLine(in, line, s.afterCr);
        lock.lock();
        s.reading = false;
        if (ok) {
            s.pending = std::move(line);
            s.ready = true;
        } else {
            s.ended = true;
        }
        s.changed.notify_all();
        if (!ok) return;
    }
}

} // namespace

InputReader::InputReader(std::istream& in) : input(in), shared(std::make_shared<Shared>()) {
    try {
        thread = std::thread([&in, state = shared] { readLines(in, state); });
    } catch (const std::system_error&) {
        // Without a thread the loop reads itself and cannot be woken.
    }
}

InputReader::~InputReader() {
    bool blocked;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finish = true;
        blocked = shared->reading;
    }
    shared->changed.notify_all();
    if (!thread.joinable()) return;
    // A read that nothing will end cannot be waited for; the thread then
    // finds `finish` if the read ever returns.
    if (blocked)
        thread.detach();
    else
        thread.join();
}

bool InputReader::next(std::string& line) {
    if (!thread.joinable()) return readLine(input, line, shared->afterCr);
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (shared->ended || shared->interrupted) return false;
    shared->wanted = true;
    shared->changed.notify_all();
    shared->changed.wait(lock,
                         [this] { return shared->ready || shared->ended || shared->interrupted; });
    // A line not yet asked of the thread stays unread.
    shared->wanted = false;
    if (shared->interrupted || !shared->ready) return false;
    line = std::move(shared->pending);
    shared->ready = false;
    return true;
}

void InputReader::interrupt() {
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->interrupted = true;
    }
    shared->changed.notify_all();
}

bool InputReader::blockedInRead() const {
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->reading;
}

} // namespace quill
