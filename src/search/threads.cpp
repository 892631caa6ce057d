#include "search/threads.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <pthread.h>

namespace quill {

struct Thread::Handle {
    pthread_t id;
};

namespace {

void* threadBody(void* object) {
    static_cast<Thread*>(object)->run();
    return nullptr;
}

} // namespace

Thread::~Thread() {
    // Owners join (stopAndJoin or destroy) and the derived destructors join
    // too; a handle left here belongs to a thread that has ended or is ending.
    if (handle) {
        pthread_join(handle->id, nullptr);
        delete handle;
    }
}

bool Thread::start() {
    if (handle) return false;
    std::unique_ptr<Handle> h(new (std::nothrow) Handle);
    if (!h) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    // The default stack differs between systems (512 KB on some); the search
    // needs a known amount.
    bool ok = pthread_attr_setstacksize(&attributes, ThreadStackSize) == 0 &&
              pthread_create(&h->id, &attributes, threadBody, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!ok) return false;
    handle = h.release();
    return true;
}

void Thread::stopAndJoin() {
    if (!handle) return;
    requestExit();
    pthread_join(handle->id, nullptr);
    delete handle;
    handle = nullptr;
}

void Thread::destroy() {
    stopAndJoin();
    delete this;
}

bool Event::wait(int32_t ms) {
    std::unique_lock<std::mutex> lock(mutex);
    bool result = true;
    if (ms < 0) {
        condition.wait(lock, [this] { return signalled; });
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        result = condition.wait_until(lock, deadline, [this] { return signalled; });
    }
    if (result && autoReset) signalled = false;
    return result;
}

void Event::set() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = true;
    // A manual-reset event releases every waiter; an auto-reset one only
    // the waiter that will consume it.
    if (autoReset)
        condition.notify_one();
    else
        condition.notify_all();
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = false;
}

bool Event::isSet() {
    std::lock_guard<std::mutex> lock(mutex);
    return signalled;
}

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
    for (HelperThread* thread : threads) thread->started.wait();
}

void HelperPool::stop() {
    for (HelperThread* thread : threads) thread->requestHalt();
    for (HelperThread* thread : threads) thread->finished.wait();
}

bool HelperPool::setHelperCount(uint32_t n) {
    uint32_t wanted = std::min(n, maxHelpers);
    if (wanted == threads.size()) return true;
    for (HelperThread* thread : threads) thread->destroy();
    threads.clear();
    // A helper that cannot be made (no memory for its search or its stack)
    // ends the list: the helpers made so far run.
    for (uint32_t i = 0; i < wanted; ++i) {
        auto* thread = new (std::nothrow) HelperThread(master);
        if (!thread) return false;
        if (!thread->start()) {
            delete thread;
            return false;
        }
        threads.push_back(thread);
    }
    return true;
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
