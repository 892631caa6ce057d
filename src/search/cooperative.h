// Threads that take turns on one system thread, for a WebAssembly engine
// without shared memory (a page that is not cross-origin isolated). Every
// thread the engine creates (pthread_create, and so Thread and std::thread)
// becomes a task with a stack of its own; a task runs until it waits or
// until the search pauses, then hands back to the program's first thread.
// That thread schedules the tasks while it waits itself, and between two
// rounds lets the host's event loop deliver its messages (web worker
// messages, standard input under Node.js), so that "stop" reaches a running
// search.
//
// Built where QUILL_COOPERATIVE is defined (the single-threaded WebAssembly
// engine, cmake/web.cmake); elsewhere pauseIfDue and changed() are inline
// no-ops.
#pragma once

#include <cstdint>

namespace quill::cooperative {

#if defined(QUILL_COOPERATIVE)

// Waits until `test()` holds or `ms` milliseconds passed (ms < 0: no limit);
// false on the timeout. Other tasks and the host run meanwhile.
template <class Test> bool waitUntil(Test test, int32_t ms = -1);

// Something a waiting task may test for changed (an event was set, a line
// queued): every task looks again before the host is left to sleep.
void changed();

// main()'s end: the program ends with `status` (the host's event loop
// resumed main(), and would not end it).
int endProgram(int status);

// A long computation's turn: hands over once it ran for a few milliseconds
// since it last did. `nowMs` is the caller's clock (clockMs()).
void pauseIfDue(uint32_t nowMs);

// --- Internals of waitUntil ---
uint32_t nowMs();
// One wait step: a task hands back to the first thread; the first thread
// runs every task once and lets the host deliver its messages.
void block(bool timed, uint32_t deadline);

template <class Test> bool waitUntil(Test test, int32_t ms) {
    const uint32_t deadline = nowMs() + uint32_t(ms < 0 ? 0 : ms);
    while (!test()) {
        if (ms >= 0 && int32_t(nowMs() - deadline) >= 0) return false;
        block(ms >= 0, deadline);
    }
    return true;
}

#else

inline void pauseIfDue(uint32_t) {}
// Threads wake their waiters themselves.
inline void changed() {}

#endif

} // namespace quill::cooperative
