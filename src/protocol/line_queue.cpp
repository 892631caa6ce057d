#include "protocol/line_queue.h"

#include <utility>

#include "search/cooperative.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define QUILL_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define QUILL_EXPORT
#endif

namespace quill {

void LineQueue::push(std::string line) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed) return;
        lines.push_back(std::move(line));
    }
    changed.notify_all();
    cooperative::changed();
}

void LineQueue::close() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    changed.notify_all();
}

bool LineQueue::next(std::string& line) {
    std::unique_lock<std::mutex> lock(mutex);
#if defined(QUILL_COOPERATIVE)
    // One system thread: the tasks run and the host delivers while we wait.
    cooperative::waitUntil([this] { return interrupted || closed || !lines.empty(); });
#else
    changed.wait(lock, [this] { return interrupted || closed || !lines.empty(); });
#endif
    if (interrupted || lines.empty()) return false;
    line = std::move(lines.front());
    lines.pop_front();
    return true;
}

void LineQueue::interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        interrupted = true;
    }
    changed.notify_all();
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
