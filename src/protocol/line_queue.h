// Input lines handed over by a host instead of read from a stream: the
// WebAssembly build's JavaScript side (a web worker's messages, or standard
// input under Node.js) pushes every command line as it arrives, and the
// command loop, on a thread of its own, takes them in order. The host never
// waits on a read, so the engine's output reaches it while a search runs.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "search/sync.h"

namespace quill {

class LineQueue {
  public:
    // Adds a line (without its line feed) for the command loop.
    void push(std::string line);
    // End of input: next() returns the lines still queued, then false.
    void close();

    // The same loop interface as InputReader: the next line, waiting for it;
    // false at the end of input and once interrupt() was called.
    bool next(std::string& line);
    void interrupt();
    // Nothing is ever left blocked in a read.
    bool blockedInRead() const { return false; }

  private:
    // A line, the end or an interrupt came (for the one loop that waits).
    Event changed{true};
    Mutex mutex; // guards the lines and the flags
    std::deque<std::string> lines;
    bool closed = false;
    bool interrupted = false;
};

// The queue that the exported entry points below fill.
LineQueue& hostInput();

} // namespace quill

// Entry points for the host, with C names so that JavaScript finds them.
extern "C" {
// One command line of `size` bytes (UTF-8, without its line end; a NUL byte
// in it is kept, as the native engine reads one).
void quill_command(const char* line, size_t size);
// The host's input has ended (as end of file ends the native engine's).
void quill_end_input();
}
