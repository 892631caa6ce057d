// Threads and their hand-overs: the system thread wrapper, events, mutexes,
// and the search threads built on them (the engine's one search thread and
// the helpers that search the root beside it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quill {

// Stack of every thread the engine creates. A search recurses up to 240
// plies with a move generator (about 1.6 KB) in every frame; the measured
// high-water mark (bench-threads prints it) is far below this, and 64 threads
// of this size still fit a 32-bit address space next to a large hash table.
constexpr size_t ThreadStackSize = size_t(4) << 20;

// A system thread running the virtual run(). Not copyable.
class Thread {
public:
    explicit Thread(int32_t parameter = 0) : param(parameter) {}
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    virtual ~Thread();
    // Asks run() to return; called by stopAndJoin before it waits.
    virtual void requestExit() {}
    // Creates the system thread; false when it already exists or cannot be created.
    virtual bool start();
    virtual void run() = 0;

    void stopAndJoin();
    // Stops, joins and deletes the object.
    void destroy();
    bool started() const { return handle != nullptr; }

    int32_t param;

protected:
    struct Handle;
    Handle* handle = nullptr; // owned; null while no system thread exists
    std::atomic<bool> joining{false};
    std::atomic<bool> destroying{false};
};

// A condition variable with its mutex and a signalled state. An auto-reset
// event is cleared by the wait that sees it; a manual-reset one stays set.
class Event {
public:
    explicit Event(bool autoResetEvent) : autoReset(autoResetEvent) {}
    // ms = -1 waits without limit; true when signalled, false on timeout.
    bool wait(int32_t ms = -1);
    void set();
    void reset();
    bool isSet();

private:
    std::condition_variable condition;
    std::mutex mutex;
    const bool autoReset;
    bool signalled = false;
};

// A plain non-recursive mutex; a disabled one makes lock and unlock no-ops.
class Mutex {
public:
    explicit Mutex(bool enabled = true) : mutex(enabled ? new std::mutex : nullptr) {}
    void lock() {
        if (mutex) mutex->lock();
    }
    void unlock() {
        if (mutex) mutex->unlock();
    }

private:
    std::unique_ptr<std::mutex> mutex;
};

class MutexLock {
public:
    explicit MutexLock(Mutex& m) : mutex(m) { mutex.lock(); }
    ~MutexLock() { mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex;
};

} // namespace quill
