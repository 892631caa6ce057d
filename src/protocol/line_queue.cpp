/*
 * Hands input lines from the thread that delivers them to the loop that takes them. Adding a line,
 * closing and interrupting each change the state under the mutex, release it and then set the
 * event that a waiting next() sleeps on. The exported C functions feed the one queue that
 * hostInput() creates on its first call.
 */
#include "protocol/line_queue.h"

#include <utility>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define QUILL_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define QUILL_EXPORT
#endif

namespace quill {

void LineQueue::push(std::string line) {
    {
        MutexLock lock(mutex);
        if (closed) return;
        lines.push_back(std::move(line));
    }
    changed.set();
}

void LineQueue::close() {
    {
        MutexLock lock(mutex);
        closed = true;
    }
    changed.set();
}

// Where threads take turns on one (search/cooperative.h), the wait lets the
// tasks run and the host deliver its lines.
bool LineQueue::next(std::string& line) {
    for (;;) {
        {
            MutexLock lock(mutex);
            // Tested ahead of the lines, so an interrupt leaves queued lines untaken, while close,
            // tested last, lets them drain.
            if (interrupted) return false;
            if (!lines.empty()) {
                line = std::move(lines.front());
                lines.pop_front();
                return true;
            }
            if (closed) return false;
        }
        changed.wait();
    }
}

void LineQueue::interrupt() {
    {
        MutexLock lock(mutex);
        interrupted = true;
    }
    changed.set();
}

LineQueue& hostInput() {
    static LineQueue queue;
    return queue;
}

} // namespace quill

extern "C" {
QUILL_EXPORT void quill_command(const char* line, size_t size) {
    if (line != nullptr) quill::hostInput().push(std::string(line, size));
}
QUILL_EXPORT void quill_end_input() { quill::hostInput().close(); }
}
