// The search threads built on the primitives of search/sync.h: the engine's
// one search thread and the helpers that search the root beside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/game.h"
#include "search/draw.h"
#include "search/limits.h"
#include "search/search.h"
#include "search/sync.h"

namespace quill {

// One helper: sleeps on `go`, runs one root search on its own Search
// (sharing only the hash table with the others), and hands back through
// `finished`. It never reads the clock and never reports.
class HelperPool;
class HelperThread : public Thread {
  public:
    HelperThread(Search& master, HelperPool& pool, uint32_t index);
    ~HelperThread() override { stopAndJoin(); }

    void run() override;
    void requestExit() override;
    // Starts a root search on a copy of `roots`; `started` is set once it runs.
    void launch(int depth, int alpha, int beta, const RootMoveList& roots);
    // Asks the running root search to stop; `finished` is set once it has
    // ended (the pool waits for all helpers together).
    void halt();

    Search search{SearchRole::Helper};
    int8_t requestDepth = 0;
    int32_t requestAlpha = 0;
    int32_t requestBeta = 0;
    Event started{true}, finished{true}, go{true}, exited{true};
    std::atomic<bool> quit{false};

  private:
    HelperPool& pool;
    const uint32_t index; // place in the pool, which starts its children
};

// The helpers of one main search, in creation order. The main search
// reaches them through the HelperGroup interface.
class HelperPool final : public HelperGroup {
  public:
    explicit HelperPool(Search& mainSearch) : master(mainSearch) {
        threads.reserve(MaxSearchThreads);
    }
    ~HelperPool() { removeAll(); }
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
    std::vector<HelperThread*> helperThreads() const;

  private:
    friend class HelperThread;
    // The helpers are started as a tree: the pool starts helper 0, and
    // helper i, as it begins, starts helpers 2i + 1 and 2i + 2. A thousand
    // threads then start in about ten rounds instead of one after another.
    void startTree(uint32_t i);
    // Helper i has started its children: it and they are settled.
    void settle(uint32_t count);
    // Asks every helper to exit, then joins them all.
    void removeAll();

    Search& master;
    std::vector<std::unique_ptr<HelperThread>> threads;
    uint32_t maxHelpers = MaxSearchThreads - 1;
    // Helpers whose start has been tried (with their whole subtree when it
    // failed); `allSettled` is set when that reaches the pool's size.
    std::atomic<uint32_t> settled{0};
    Event allSettled{true};
};

// The engine's one search thread: sleeps on `go`, runs one search per
// request on its own Search, sets `done` when it is over.
class SearchThread : public Thread {
  public:
    SearchThread();
    ~SearchThread() override;

    void run() override;
    void requestExit() override;

    // Starts a search of the game's current position under `limits`. Unless
    // `noWait`, returns only once the search has started its clock.
    void startSearch(const Game& game, const SearchLimits& limits, bool noWait);
    // Ends a running search without a best move.
    void stopSearch();
    // Ends a running search and lets it report its move; depth 1 is
    // completed first so that there always is one.
    void stopAndReport();
    void ponderHit() { search.ponderHit(); }
    // A search was started and has not finished yet.
    bool isSearching();

    Event done{false};
    Event go{true};
    std::atomic<bool> quit{false};
    // A search was handed over and not yet waited for (command thread only):
    // every stop waits on `done` while it is set.
    bool pending = false;
    Search search;
    HelperPool helpers{search}; // declared after search: destroyed before it

  private:
    // A stop of the running search, if one was handed over: waits until it is over.
    void stopWith(void (Search::*stop)());

    // The next search: written before `go` is set, read after it.
    SearchLimits request;
    Board rootBoard;
    GameKeys rootKeys;
};

} // namespace quill
