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
#include <vector>

#include "search/limits.h"
#include "search/search.h"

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
constexpr uint32_t MaxSearchThreads = sizeof(void*) >= 8 ? 1024 : 64;

// A system thread running the virtual run(). Not copyable.
class Thread {
  public:
    Thread() = default;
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
    Handle* handle = nullptr; // owned; null while no system thread exists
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

// One helper: sleeps on `go`, runs one root search on its own Search
// (sharing only the hash table with the others), and hands back through
// `finished`. It never reads the clock and never reports.
class HelperThread : public Thread {
  public:
    explicit HelperThread(Search& master);
    ~HelperThread() override { stopAndJoin(); }

    void run() override;
    void requestExit() override;
    // Starts a root search on a copy of `roots`; `started` is set once it runs.
    void launch(int depth, int alpha, int beta, const RootMoveList& roots);
    // Asks the running root search to stop; `finished` is set once it has ended.
    void requestHalt();

    Search search{SearchRole::Helper};
    int8_t requestDepth = 0;
    int32_t requestAlpha = 0;
    int32_t requestBeta = 0;
    Event started{true}, finished{true}, go{true}, exited{true};
    std::atomic<bool> quit{false};
};

// The helpers of one main search, in creation order. The main search
// reaches them through the HelperGroup interface.
class HelperPool final : public HelperGroup {
  public:
    explicit HelperPool(Search& mainSearch) : master(mainSearch) {
        threads.reserve(MaxSearchThreads);
    }
    ~HelperPool() { setHelperCount(0); }
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;

    uint32_t size() const override { return uint32_t(threads.size()); }
    Search& helper(uint32_t i) override { return threads[i]->search; }
    // Helpers 0, 2, 4 ... search one ply deeper than the main thread,
    // helpers 1, 3, 5 ... the same depth. Every helper is woken before the
    // first is waited for, so a start or stop costs one hand-over, not one
    // per helper.
    void start(int depth, int alpha, int beta) override;
    void stop() override;

    // Recreates the helpers when their number changes (min(n, maxHelpers));
    // false when a thread could not be created (fewer helpers then run).
    bool setHelperCount(uint32_t n);
    // Caps the count; can only lower the current one.
    void setMaxHelpers(uint32_t n);
    const std::vector<HelperThread*>& helperThreads() const { return threads; }

  private:
    Search& master;
    std::vector<HelperThread*> threads;
    uint32_t maxHelpers = MaxSearchThreads - 1;
};

// The engine's one search thread: sleeps on `go`, runs one search per
// request on its own Search, sets `done` when it is over.
class SearchThread : public Thread {
  public:
    SearchThread();
    ~SearchThread() override;

    void run() override;
    void requestExit() override;

    // Starts a search of `root` under `limits`. Unless `noWait`, returns only
    // once the search has started its clock.
    void startSearch(const Board& root, const SearchLimits& limits, bool noWait);
    // Ends a running search without a best move.
    void stopSearch();
    // Ends a running search and lets it report its move; depth 1 is
    // completed first so that there always is one.
    void stopAndReport();
    void ponderHit() { search.control.ponderHit(); }
    // A search was started and has not finished yet.
    bool isSearching();

    Event done{false};
    Event go{true};
    SearchLimits request;
    Board rootBoard;
    std::atomic<bool> quit{false};
    // A search was handed over and not yet waited for (command thread only):
    // every stop waits on `done` while it is set.
    bool pending = false;
    Search search;
    HelperPool helpers{search}; // declared after search: destroyed before it
};

} // namespace quill
