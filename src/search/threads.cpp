#include "search/threads.h"

#include <algorithm>
#include <memory>
#include <new>

namespace quill {

HelperThread::HelperThread(Search& master, HelperPool& owner, uint32_t place)
    : pool(owner), index(place) {
    search.setMaster(master);
}

void HelperThread::run() {
    pool.startTree(2 * index + 1);
    pool.startTree(2 * index + 2);
    pool.settle(1);
    for (;;) {
        go.wait();
        if (quit.load(std::memory_order_relaxed)) break;
        search.helperRootSearch(requestDepth, requestAlpha, requestBeta, started);
        finished.set();
    }
    exited.set();
}

void HelperThread::requestExit() {
    search.halt();
    quit.store(true, std::memory_order_relaxed);
    go.set();
    exited.wait();
}

void HelperThread::launch(int depth, int alpha, int beta, const RootMoveList& roots) {
    requestDepth = int8_t(depth);
    requestAlpha = alpha;
    requestBeta = beta;
    // The helper sleeps on `go`, so its root list can be written here.
    search.takeRootMoves(roots);
    go.set();
}

void HelperThread::halt() { search.halt(); }

void HelperPool::start(int depth, int alpha, int beta) {
    for (size_t i = 0; i < threads.size(); ++i)
        threads[i]->launch(i % 2 == 0 ? depth + 1 : depth, alpha, beta, master.rootMoves());
    for (auto& thread : threads) thread->started.wait();
}

void HelperPool::stop() {
    for (auto& thread : threads) thread->halt();
    for (auto& thread : threads) thread->finished.wait();
}

bool HelperPool::setHelperCount(uint32_t n) {
    uint32_t wanted = std::min(n, maxHelpers);
    if (wanted == threads.size()) return true;
    removeAll();
    // A helper that cannot be made (no memory for its search) ends the list.
    for (uint32_t i = 0; i < wanted; ++i) {
        std::unique_ptr<HelperThread> thread(new (std::nothrow) HelperThread(master, *this, i));
        if (!thread) break;
        threads.push_back(std::move(thread));
    }
    if (!threads.empty()) {
        settled.store(0, std::memory_order_relaxed);
        allSettled.reset();
        startTree(0);
        allSettled.wait();
        // A thread that could not be created (no memory for its stack) takes
        // its subtree with it: the helpers that run close up.
        std::erase_if(threads, [](const auto& thread) { return !thread->Thread::started(); });
    }
    return threads.size() == wanted;
}

void HelperPool::startTree(uint32_t i) {
    uint32_t count = uint32_t(threads.size());
    if (i >= count || threads[i]->start()) return;
    // Helper i and every helper below it will never start: settle them here.
    uint32_t subtree = 0;
    for (uint64_t first = i, last = i; first < count; first = 2 * first + 1, last = 2 * last + 2)
        subtree += uint32_t(std::min<uint64_t>(last, count - 1) - first + 1);
    settle(subtree);
}

void HelperPool::settle(uint32_t count) {
    // acq_rel: the pool, woken by the last helper to settle, sees every
    // thread handle written before any of the settles.
    if (settled.fetch_add(count, std::memory_order_acq_rel) + count == threads.size())
        allSettled.set();
}

void HelperPool::removeAll() {
    // Every helper is told before any is waited for, so they end together.
    for (auto& thread : threads) {
        if (!thread->Thread::started()) continue;
        thread->halt();
        thread->quit.store(true, std::memory_order_relaxed);
        thread->go.set();
    }
    // Each helper joins as it is destroyed.
    threads.clear();
}

std::vector<HelperThread*> HelperPool::helperThreads() const {
    std::vector<HelperThread*> list;
    for (const auto& thread : threads) list.push_back(thread.get());
    return list;
}

void HelperPool::setMaxHelpers(uint32_t n) {
    maxHelpers = n;
    setHelperCount(std::min(uint32_t(threads.size()), n));
}

SearchThread::SearchThread() { search.setHelpers(&helpers); }

SearchThread::~SearchThread() {
    // The owner joins before destruction; make sure anyway.
    stopAndJoin();
}

void SearchThread::run() {
    for (;;) {
        go.wait();
        if (quit.load(std::memory_order_relaxed)) break;
        search.iterate(rootBoard, rootKeys, request, false);
        done.set();
    }
}

void SearchThread::requestExit() {
    stopSearch();
    quit.store(true, std::memory_order_relaxed);
    go.set();
}

void SearchThread::startSearch(const Game& game, const SearchLimits& limits, bool noWait) {
    // The caller has stopped any earlier search, so the thread is idle.
    rootBoard = game.board();
    rootKeys.setGame(game);
    request = limits;
    // The search copies the list into room for every root move: a move
    // named twice is kept once.
    std::vector<Move>& moves = request.searchMoves;
    std::sort(moves.begin(), moves.end());
    moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
    if (moves.size() > MaxRootMoves) moves.resize(MaxRootMoves);
    done.reset();
    search.resetStarted();
    pending = true;
    go.set();
    if (!noWait) search.waitUntilStarted();
}

bool SearchThread::isSearching() { return pending && !done.isSet(); }

void SearchThread::stopSearch() { stopWith(&Search::stopSearch); }

void SearchThread::stopAndReport() { stopWith(&Search::stopAndReport); }

// Both stops wait until the search has started: it sets its control as it
// starts, and a request made before would be lost.
void SearchThread::stopWith(void (Search::*stop)()) {
    if (!pending) return;
    search.waitUntilStarted();
    (search.*stop)();
    done.wait();
    pending = false;
}

} // namespace quill
