// The queue that a host (the WebAssembly build's JavaScript side) fills with
// command lines while the command loop waits on its own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "protocol/line_queue.h"

using namespace quill;

TEST(LineQueue, LinesPushedFromAnotherThreadArriveInOrderThenTheEnd) {
    LineQueue queue;
    queue.push("uci");
    // The loop waits for lines the host has not sent yet.
    std::thread host([&queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.push("isready");
        queue.push("");
        queue.push("go infinite");
        queue.close();
        queue.push("after the end");
    });
    std::string line;
    for (const char* expected : {"uci", "isready", "", "go infinite"}) {
        ASSERT_TRUE(queue.next(line));
        EXPECT_EQ(line, expected);
    }
    EXPECT_FALSE(queue.next(line)) << "the end of input, and nothing pushed after it";
    EXPECT_FALSE(queue.next(line));
    host.join();
    EXPECT_FALSE(queue.blockedInRead());
}

TEST(LineQueue, InterruptWakesTheWaitAndDropsWhatIsQueued) {
    LineQueue queue;
    std::thread waker([&queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.interrupt();
        queue.push("stop");
    });
    std::string line;
    EXPECT_FALSE(queue.next(line));
    waker.join();
    EXPECT_FALSE(queue.next(line)) << "a line after the interrupt is not handed out";
}

TEST(LineQueue, TheHostEntryPointsFeedTheProgramsQueue) {
    quill_command("position startpos", 17);
    quill_command(nullptr, 0);
    // A NUL byte stays in the line, for the protocol to read as the native
    // engine's reader hands it on.
    quill_command("go\0depth 3 and more", 10);
    quill_end_input();
    std::string line;
    ASSERT_TRUE(hostInput().next(line));
    EXPECT_EQ(line, "position startpos");
    ASSERT_TRUE(hostInput().next(line));
    EXPECT_EQ(line, std::string("go\0depth 3", 10));
    EXPECT_FALSE(hostInput().next(line));
}
