// The book line builder: explores the opening from the start position with
// deep searches and writes balanced lines (every move within a small window
// of equality), one per text line in SAN, in the form the book tool reads
// with --lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/board.h"
#include "search/sync.h"

namespace quill {

class PrivateSearch;

struct BookLineSettings {
    int depth = 18;                  // search depth of each node
    int lineLength = 8;              // plies of a written line
    int window = 40;                 // candidates score within ±window centipawns
    uint64_t tableBytes = 256 << 20; // the private transposition table
};

// How many of the best root moves a node considers: 16 >> ply, kept within
// 2..8, and 1 when one move remains to be added.
int lineBreadth(int ply, int remaining);

// Expands `board` (reached by `line` from the start position) unless its key
// is in `visited`; writes each complete line to `out` (flushed at once) and
// calls `onLine` for it. Returns the number of lines written below the node.
// The board is restored before it returns. Once `stop` is set or a write to
// `out` has failed, nothing more is searched or written; a search that a
// stop cut short gives no line.
uint64_t buildLines(std::ostream& out, std::set<uint64_t>& visited, Board& board,
                    PrivateSearch& search, std::vector<Move>& line, int ply, int remaining,
                    const BookLineSettings& settings, const std::function<void()>& onLine,
                    const std::atomic<bool>* stop = nullptr);

// The whole build from the start position into one file, with a search and
// a table of its own (without the table nothing is built); on the calling thread (build) or on a
// thread of its own (start), which any other thread can end within moments.
class BookLineBuild : public Thread {
  public:
    explicit BookLineBuild(const BookLineSettings& settings);
    ~BookLineBuild() override;

    // Opens the output file, truncated; false when it cannot be written.
    // Nothing has been searched then.
    [[nodiscard]] bool open(const std::string& path);
    // Writes the lines into the open file; returns their number. Ends early
    // when stopped or when a write fails; every line written stays.
    uint64_t build(const std::function<void()>& onLine);
    // Every line built reached the file.
    bool written() const { return bool(out); }
    // Any thread: ends build() soon.
    void stop();

    // The build on its own thread (Thread::start): `onLine` for each line,
    // `onEnd` with the count and written() once it is over.
    std::function<void()> onLine;
    std::function<void(uint64_t lines, bool written)> onEnd;
    void run() override;
    // Stops the build and waits until it is over (Thread::stopAndJoin).
    void requestExit() override;
    bool isOver() { return over.isSet(); }
    void waitUntilOver() { over.wait(); }

  private:
    BookLineSettings settings;
    std::unique_ptr<PrivateSearch> search;
    std::ofstream out;
    std::atomic<bool> stopping{false};
    Event over{false};
};

} // namespace quill
