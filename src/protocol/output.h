// Text out: the engine's name, the score texts both protocols print, and
// the output sink every line of the engine goes through.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include "core/types.h"
#include "search/sync.h"

namespace quill {

constexpr const char* EngineName = "quill4 " QUILL_VERSION; // the build's, cmake/project.mk
constexpr const char* EngineAuthor = "Pell Quarro";

// Moves to mate for a mate score (negative: the side to move is mated), 0
// for any other score.
int32_t mateMoves(Score score);
// "cp N" or "mate N" for a score in centipawns.
std::string scoreText(Score score);
// The score of an xboard thinking line: centipawns, or 100000 + N for a
// mate in N moves and -100000 - N for being mated in N.
int32_t xboardScore(Score score);

// Where every line goes: standard output, or a string in tests. Each block
// goes out in one piece, with its line feed and a flush, under one mutex, so
// that lines of the search thread, a book build and the command thread never
// mix.
class Output {
  public:
    Output();

    // A block: holds the mutex from its construction, hands out the emptied
    // line buffer, and as it goes writes what the buffer holds with a line
    // feed (nothing when it is empty) and lets the mutex go.
    class Block {
      public:
        explicit Block(Output& out);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        std::ostringstream& text() { return output.buffer; }

      private:
        Output& output;
        MutexLock lock;
    };

    // A line written directly, with a line feed; printText adds none.
    void printLine(const std::string& text) { printText(text + '\n'); }
    void printText(const std::string& text);

    // Tests collect the output here instead of standard output.
    void captureOutput(std::string* sink) { capture = sink; }

    // A write to standard output failed: the interface's end is gone, so
    // nothing more is written and the program ends as after "quit". The
    // handler (set before the search thread starts) runs once, on the thread
    // whose write failed, to wake the command loop.
    bool outputLost() const { return lost.load(std::memory_order_acquire); }
    void setOutputLostHandler(std::function<void()> handler) { onLost = std::move(handler); }

  private:
    void emit(const std::string& text);

    // Room for the longest block (the "uci" answer, a line of 240 moves).
    static constexpr size_t LineRoom = 4096;
    Mutex mutex;
    std::ostringstream buffer; // empty between blocks
    std::string* capture = nullptr;
    std::atomic<bool> lost{false};
    std::function<void()> onLost;
};

} // namespace quill
