// The engine's ends of the pipes to the interface: standard input, output
// and error made ready for a line dialogue, and the reader that the command
// loop takes its lines from.
#pragma once

#include <istream>
#include <memory>
#include <string>

namespace quill {

// Start-up, before anything else opens a file: descriptors 0 to 2 that the
// parent left closed are opened on the null device (otherwise the book would
// become standard input); standard input and output become unbuffered on both
// levels and, on Windows, binary (no line-end translation; the reader below
// takes CR LF as one line end); a write to a closed pipe fails
// instead of raising SIGPIPE.
void prepareConsole();

// Reads an input stream on a thread of its own, one line each time the
// command loop asks for the next and never ahead of it, so that the line after
// "quit" stays unread. The loop waits in next(), and interrupt() wakes it from
// any thread: the loop can then end while the read itself stays blocked.
class InputReader {
  public:
    explicit InputReader(std::istream& in);
    // Joins the reading thread, or leaves it behind when it is blocked in a
    // read (see blockedInRead).
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // The next line, without its end (LF, CR or CR LF). False at end of
    // input and once interrupt() was called.
    bool next(std::string& line);
    // Makes the waiting and every later next() return false.
    void interrupt();
    // True while the reading thread is inside a read that nothing will end:
    // the program must then exit without waiting for it.
    bool blockedInRead() const;

    struct Shared;

  private:
    class ReadingThread;

    std::istream& input;
    std::shared_ptr<Shared> shared;
    // Null when no thread could be made: the loop then reads itself.
    std::unique_ptr<ReadingThread> reader;
};

} // namespace quill
