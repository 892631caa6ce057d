// The command loop's input reader on a stream that blocks like a pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <istream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "protocol/console.h"

using namespace quill;

namespace {

// Hands out what was fed, one character per read, and waits while there is
// nothing, until closed: an interface's pipe.
class PipeBuffer : public std::streambuf {
  public:
    void feed(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        data += text;
        changed.notify_all();
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        changed.notify_all();
    }

  protected:
    int_type underflow() override {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !data.empty() || closed; });
        if (data.empty()) return traits_type::eof();
        current = data[0];
        data.erase(0, 1);
        setg(&current, &current, &current + 1);
        return traits_type::to_int_type(current);
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    std::string data;
    bool closed = false;
    char current = 0;
};

TEST(InputReader, LinesInOrderAndNothingReadAhead) {
    PipeBuffer pipe;
    std::istream in(&pipe);
    pipe.feed("uci\n\nquit\nafter\n");
    {
        InputReader reader(in);
        std::string line;
        for (const char* expected : {"uci", "", "quit"}) {
            ASSERT_TRUE(reader.next(line));
            EXPECT_EQ(line, expected);
        }
        EXPECT_FALSE(reader.blockedInRead());
    }
    std::string rest;
    ASSERT_TRUE(std::getline(in, rest));
    EXPECT_EQ(rest, "after") << "the line after the last one asked for stays unread";
}

TEST(InputReader, CarriageReturnsEndLines) {
    PipeBuffer pipe;
    std::istream in(&pipe);
    InputReader reader(in);
    std::string line;
    // A lone CR ends its line at once: nothing after it has arrived yet.
    pipe.feed("uci\r");
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "uci");
    // CR LF is one end, also when the LF comes with the next line; CR CR LF
    // leaves an empty line between.
    pipe.feed("\nisready\r\ngo\r\r\nstop\nquit");
    pipe.close();
    for (const char* expected : {"isready", "go", "", "stop", "quit"}) {
        ASSERT_TRUE(reader.next(line));
        EXPECT_EQ(line, expected);
    }
    EXPECT_FALSE(reader.next(line));
}

TEST(InputReader, EndOfInputEndsTheLoop) {
    PipeBuffer pipe;
    std::istream in(&pipe);
    pipe.feed("isready\npartial");
    InputReader reader(in);
    std::string line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "isready");
    std::thread closer([&pipe] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pipe.close();
    });
    ASSERT_TRUE(reader.next(line)) << "a last line without its line feed still counts";
    EXPECT_EQ(line, "partial");
    EXPECT_FALSE(reader.next(line));
    EXPECT_FALSE(reader.next(line)) << "and stays ended";
    closer.join();
}

TEST(InputReader, InterruptWakesAWaitBlockedInARead) {
    PipeBuffer pipe;
    std::istream in(&pipe);
    auto reader = std::make_unique<InputReader>(in);
    std::thread waker([&reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reader->interrupt();
    });
    std::string line;
    EXPECT_FALSE(reader->next(line));
    waker.join();
    EXPECT_TRUE(reader->blockedInRead());
    EXPECT_FALSE(reader->next(line)) << "every later wait returns at once";
    // The read ends when the input does; only then may the stream go.
    pipe.feed("late\n");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reader->blockedInRead() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(reader->blockedInRead());
    EXPECT_FALSE(reader->next(line)) << "a line read after the interrupt is not handed out";
    reader.reset();
}

} // namespace
