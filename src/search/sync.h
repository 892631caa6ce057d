// Threads and their hand-overs: the system thread wrapper, events and
// mutexes. Small enough for any part of the program to include.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quill {

// Stack of every thread the engine creates. A search recurses up to 240
// plies with a move generator (about 1.6 KB) in every frame: bench-threads
// measures about 2.8 KB a ply on x86-64, some 650 KB for 240 plies, so this
// leaves a wide margin (sanitizer builds need several times more), and 64
// threads of this size (256 MB) still fit a 32-bit address space next to a
// large hash table.
constexpr size_t ThreadStackSize = size_t(4) << 20;

// Search threads in all: the main search thread and its helpers. 64 on a
// 32-bit machine, where 64 stacks already take a quarter of the address
// space; 1024 where pointers have 64 bits (the stacks are address space,
// and a helper's own memory is about 2 MB: bench-threads prints it).
// Where threads take turns on one system thread (search/cooperative.h) a
// helper would only slow the search down: there is one.
#if defined(QUILL_COOPERATIVE)
constexpr uint32_t MaxSearchThreads = 1;
#else
constexpr uint32_t MaxSearchThreads = sizeof(void*) >= 8 ? 1024 : 64;
#endif

// A system thread running the virtual run(). Not copyable.
class Thread {
  public:
    Thread();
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

  protected:
    struct Handle;
    std::unique_ptr<Handle> handle; // null while no system thread exists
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

// Holds a Mutex for its lifetime.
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
