// The tasks of cooperative.h on Emscripten's fibers (Asyncify), and the
// POSIX thread calls that create and join them.
#if defined(QUILL_COOPERATIVE)

#include "search/cooperative.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <emscripten/emscripten.h>
#include <emscripten/fiber.h>
#include <pthread.h>
#include <vector>

namespace quill::cooperative {

namespace {

// How long a computation runs before it lets the others (and the host) in:
// short beside the 100 ms an interface may wait for "stop", long beside the
// cost of a turn (some microseconds).
constexpr uint32_t TurnMs = 8;
// The unwound call stack of a task that hands over: the search's recursion
// at its deepest keeps a few hundred bytes a frame.
constexpr size_t SavedStackBytes = size_t(1) << 20;
constexpr size_t MinStackBytes = size_t(64) << 10;
constexpr size_t DefaultStackBytes = size_t(4) << 20;

struct Task {
    emscripten_fiber_t fiber;
    void* (*body)(void*) = nullptr;
    void* argument = nullptr;
    void* stack = nullptr;
    void* saved = nullptr;
    bool finished = false;
    // How it handed over: busy (it has more to do at once), or waiting,
    // with or without a deadline.
    bool busy = false;
    bool timed = false;
    uint32_t deadline = 0;
};

emscripten_fiber_t firstThread;
bool firstThreadReady = false;
Task* running = nullptr; // null on the first thread
std::vector<Task*> tasks;
bool somethingChanged = false;
uint32_t lastTurn = 0;

void handBack(Task* task) { emscripten_fiber_swap(&task->fiber, &firstThread); }

void taskEntry(void* object) {
    auto* task = static_cast<Task*>(object);
    task->body(task->argument);
    task->finished = true;
    task->busy = false;
    somethingChanged = true;
    // A fiber's entry must not return: the first thread never resumes it.
    for (;;) handBack(task);
}

// Lets the host's event loop run: at once (ms = 0), for at most `ms`, or
// (ms < 0) until it delivers something (Module.quillWake is called then).
EM_ASYNC_JS(void, quill_host_turn, (int ms), {
    await new Promise(function(resolve) {
        var done = false;
        var finish = function() {
            if (done) return;
            done = true;
            Module['quillWake'] = null;
            resolve();
        };
        Module['quillWake'] = finish;
        if (ms == 0) {
            if (typeof setImmediate == 'function') {
                setImmediate(finish);
            } else {
                // A message to ourselves comes back without the 4 ms that
                // nested timers are held.
                if (!Module['quillChannel']) {
                    Module['quillChannel'] = new MessageChannel();
                    Module['quillChannel'].port1.onmessage = function() {
                        var wake = Module['quillChannelWake'];
                        Module['quillChannelWake'] = null;
                        if (wake) wake();
                    };
                }
                Module['quillChannelWake'] = finish;
                Module['quillChannel'].port2.postMessage(0);
            }
        } else if (ms > 0) {
            setTimeout(finish, ms);
        }
    });
});

// From the first thread: the task runs until it waits or pauses.
void runTask(Task* task) {
    if (!firstThreadReady) {
        // main() hands over to a task: the host must not take its return
        // for the program's end (endProgram is).
        EM_ASM({ runtimeKeepaliveCounter += 1; });
        static char savedFirst[64 * 1024];
        emscripten_fiber_init_from_current_context(&firstThread, savedFirst, sizeof savedFirst);
        firstThreadReady = true;
    }
    running = task;
    emscripten_fiber_swap(&firstThread, &task->fiber);
    running = nullptr;
}

// The first thread: every task that has not finished runs once; then the
// host's turn, as long as the first thread's test allows.
void schedule(bool timed, uint32_t deadline) {
    somethingChanged = false;
    bool busy = false;
    bool anyTimed = timed;
    uint32_t soonest = deadline;
    for (size_t i = 0; i < tasks.size(); ++i) {
        Task* task = tasks[i];
        if (task->finished) continue;
        runTask(task);
        if (task->busy) busy = true;
        if (task->timed && !task->finished) {
            if (!anyTimed || int32_t(task->deadline - soonest) < 0) soonest = task->deadline;
            anyTimed = true;
        }
    }
    lastTurn = nowMs();
    if (busy || somethingChanged) {
        quill_host_turn(0);
    } else if (anyTimed) {
        const int32_t left = int32_t(soonest - nowMs());
        quill_host_turn(std::max(left, 0));
    } else {
        quill_host_turn(-1);
    }
}

} // namespace

uint32_t nowMs() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void changed() { somethingChanged = true; }

int endProgram(int status) {
    // Resumed by the host's event loop, main() returns to nobody who would
    // end the program.
    if (firstThreadReady) emscripten_force_exit(status);
    return status;
}

void block(bool timed, uint32_t deadline) {
    if (running == nullptr) {
        schedule(timed, deadline);
        return;
    }
    Task* task = running;
    task->busy = false;
    task->timed = timed;
    task->deadline = deadline;
    handBack(task);
}

void pauseIfDue(uint32_t now) {
    if (now - lastTurn < TurnMs) return;
    if (running == nullptr) {
        // The first thread computing (a bench, say): the host gets its turn.
        lastTurn = now;
        quill_host_turn(0);
        return;
    }
    Task* task = running;
    task->busy = true;
    task->timed = false;
    handBack(task);
}

} // namespace quill::cooperative

using quill::cooperative::Task;

// Threads as tasks. The C library of a build without threads has weak
// definitions of these two that only fail.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*body)(void*), void* argument) {
    // The C library without threads keeps no stack size in the attributes
    // (it reads back 0): the search's stack, as the engine's threads have.
    size_t stackBytes = 0;
    if (attributes != nullptr) pthread_attr_getstacksize(attributes, &stackBytes);
    if (stackBytes < quill::cooperative::MinStackBytes)
        stackBytes = quill::cooperative::DefaultStackBytes;
    auto* task = new Task;
    task->body = body;
    task->argument = argument;
    task->stack = std::malloc(stackBytes);
    task->saved = std::malloc(quill::cooperative::SavedStackBytes);
    if (task->stack == nullptr || task->saved == nullptr) {
        std::free(task->stack);
        std::free(task->saved);
        delete task;
        return EAGAIN;
    }
    emscripten_fiber_init(&task->fiber, quill::cooperative::taskEntry, task, task->stack,
                          stackBytes, task->saved, quill::cooperative::SavedStackBytes);
    quill::cooperative::tasks.push_back(task);
    quill::cooperative::changed();
    *thread = pthread_t(reinterpret_cast<uintptr_t>(task));
    // A new thread starts at once, as a system thread would, and runs until
    // it first waits: its start must not be left until its owner is gone.
    if (quill::cooperative::running == nullptr) quill::cooperative::runTask(task);
    return 0;
}

extern "C" int pthread_join(pthread_t thread, void** result) {
    auto* task = reinterpret_cast<Task*>(uintptr_t(thread));
    auto& tasks = quill::cooperative::tasks;
    if (std::find(tasks.begin(), tasks.end(), task) == tasks.end()) return ESRCH;
    quill::cooperative::waitUntil([task] { return task->finished; });
    tasks.erase(std::find(tasks.begin(), tasks.end(), task));
    std::free(task->stack);
    std::free(task->saved);
    delete task;
    if (result != nullptr) *result = nullptr;
    return 0;
}

#endif
