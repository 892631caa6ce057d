// Thread, Event and Mutex: the hand-over primitives every search thread uses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "search/sync.h"

using namespace quill;

namespace {

TEST(Event, AutoResetIsConsumedByOneWait) {
    Event event(true);
    EXPECT_FALSE(event.wait(0));
    event.set();
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0)) << "an auto-reset event clears itself on the wait that sees it";
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event event(false);
    event.set();
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(-1));
    event.reset();
    EXPECT_FALSE(event.wait(10));
}

TEST(Event, TimedWaitEndsAtItsDeadline) {
    Event event(true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// A thread that pings back every go until asked to exit.
class EchoThread : public Thread {
  public:
    Event go{true}, answered{true};
    std::atomic<bool> quit{false};
    std::atomic<int> rounds{0};
    void run() override {
        for (;;) {
            go.wait();
            if (quit.load(std::memory_order_relaxed)) return;
            rounds.fetch_add(1, std::memory_order_relaxed);
            answered.set();
        }
    }
    void requestExit() override {
        quit.store(true, std::memory_order_relaxed);
        go.set();
    }
};

TEST(Thread, HandshakesAndJoins) {
    EchoThread thread;
    EXPECT_TRUE(thread.start());
    EXPECT_FALSE(thread.start()) << "a running thread is not started twice";
    for (int i = 0; i < 200; ++i) {
        thread.go.set();
        ASSERT_TRUE(thread.answered.wait(5000));
    }
    thread.stopAndJoin();
    EXPECT_FALSE(thread.started());
    EXPECT_EQ(thread.rounds.load(), 200);
    // It can be started again after a join.
    EXPECT_TRUE(thread.start());
    thread.stopAndJoin();
}

TEST(Thread, DestroyDeletesARunningThread) {
    auto* thread = new EchoThread;
    ASSERT_TRUE(thread->start());
    thread->destroy(); // must stop, join and free without hanging (ASan checks the free)
}

// Uses more stack than the smallest platform default (512 KB) would give:
// 48 frames of 32 KB, each read by the next level so none can be optimised away.
[[gnu::noinline]] uint32_t deepFrames(int level, const uint8_t* parent) {
    uint8_t frame[32 * 1024];
    for (size_t i = 0; i < sizeof(frame); ++i) frame[i] = uint8_t(level + i);
    uint32_t own = parent ? parent[level * 7] : 0;
    if (level == 0) return own + frame[100];
    return own + deepFrames(level - 1, frame);
}

class DeepStackThread : public Thread {
  public:
    std::atomic<uint32_t> sum{0};
    void run() override { sum.store(deepFrames(47, nullptr), std::memory_order_relaxed); }
};

TEST(Thread, RunsWithTheEnginesStackSize) {
    DeepStackThread thread;
    ASSERT_TRUE(thread.start());
    thread.stopAndJoin();
    uint32_t expected = 0;
    for (int level = 46; level >= 0; --level) expected += uint8_t(level + 1 + level * 7);
    expected += uint8_t(0 + 100);
    EXPECT_EQ(thread.sum.load(), expected);
}

TEST(Mutex, SerialisesAndDisabledDoesNothing) {
    Mutex mutex;
    int64_t counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            MutexLock lock(mutex);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);

    Mutex disabled(false);
    disabled.lock();
    disabled.lock(); // no deadlock: locking a disabled mutex does nothing
    disabled.unlock();
}

} // namespace
