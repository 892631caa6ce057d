#include "search/threads.h"

#include <algorithm>
#include <memory>
#include <new>

namespace quill {

HelperThread::HelperThread(Search& master) {
    search.master = &master;
    search.tt = master.tt;
}

void HelperThread::run() {
    search.limits.reset();
    for (;;) {
        go.wait();
        if (quit.load(std::memory_order_relaxed)) break;
        search.control.start(false);
        // Set only once the search runs, so a halt that follows cannot be
        // undone by this start.
        started.set();
        search.rootSearch(requestDepth, requestAlpha, requestBeta);
        finished.set();
    }
    exited.set();
}

void HelperThread::requestExit() {
    search.control.cancel();
    quit.store(true, std::memory_order_relaxed);
    go.set();
    exited.wait();
}

void HelperThread::launch(int depth, int alpha, int beta, const RootMoveList& roots) {
    requestDepth = int8_t(depth);
    requestAlpha = alpha;
    requestBeta = beta;
    // The helper sleeps on `go`, so its root list can be written here; only
    // the moves in use are copied (a whole list is a quarter megabyte).
    RootMoveList& own = search.roots;
    own.rootDiscoverers = roots.rootDiscoverers;
    own.count = roots.count;
    own.bestMove = roots.bestMove;
    own.bestScore = roots.bestScore;
    for (uint32_t i = 0; i < roots.count; ++i) {
        own.moves[i] = roots.moves[i];
        own.order[i] = roots.order[i];
    }
    go.set();
}

void HelperThread::requestHalt() { search.control.cancel(); }

void HelperPool::start(int depth, int alpha, int beta) {
    for (size_t i = 0; i < threads.size(); ++i)
        threads[i]->launch(i % 2 == 0 ? depth + 1 : depth, alpha, beta, master.roots);
    for (auto& thread : threads) thread->started.wait();
}

void HelperPool::stop() {
    for (auto& thread : threads) thread->requestHalt();
    for (auto& thread : threads) thread->finished.wait();
}

bool HelperPool::setHelperCount(uint32_t n) {
    uint32_t wanted = std::min(n, maxHelpers);
    if (wanted == threads.size()) return true;
    // Each helper stops and joins as it is destroyed.
    threads.clear();
    // A helper that cannot be made (no memory for its search or its stack)
    // ends the list: the helpers made so far run.
    for (uint32_t i = 0; i < wanted; ++i) {
        std::unique_ptr<HelperThread> thread(new (std::nothrow) HelperThread(master));
        if (!thread || !thread->start()) return false;
        threads.push_back(std::move(thread));
    }
    return true;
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

SearchThread::SearchThread() { search.helpers = &helpers; }

SearchThread::~SearchThread() {
    // The owner joins before destruction; make sure anyway.
    stopAndJoin();
}

void SearchThread::run() {
    for (;;) {
        go.wait();
        if (quit.load(std::memory_order_relaxed)) break;
        search.iterate(rootBoard, request, false);
        done.set();
    }
}

void SearchThread::requestExit() {
    stopSearch();
    quit.store(true, std::memory_order_relaxed);
    go.set();
}

void SearchThread::startSearch(const Board& root, const SearchLimits& limits, bool noWait) {
    // The caller has stopped any earlier search, so the thread is idle.
    rootBoard = root;
    request = limits;
    // The search copies the list into room for every root move: a move
    // named twice is kept once.
    std::vector<Move>& moves = request.searchMoves;
    std::sort(moves.begin(), moves.end());
    moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
    if (moves.size() > MaxRootMoves) moves.resize(MaxRootMoves);
    done.reset();
    search.searchStarted.reset();
    pending = true;
    go.set();
    if (!noWait) search.searchStarted.wait();
}

bool SearchThread::isSearching() { return pending && !done.isSet(); }

// Both stops wait until the search has started: it sets its control as it
// starts, and a request made before would be lost.
void SearchThread::stopSearch() {
    if (!pending) return;
    search.searchStarted.wait();
    search.control.cancel();
    done.wait();
    pending = false;
}

void SearchThread::stopAndReport() {
    if (!pending) return;
    search.searchStarted.wait();
    search.control.finish();
    done.wait();
    pending = false;
}

} // namespace quill
