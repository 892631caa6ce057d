// Syzygy endgame tablebases: win/draw/loss and distance-to-zeroing probes of
// positions with few pieces, read from the .rtbw and .rtbz files of the
// folders the user names. Depends on core only; the search calls it.
//
// Files are found when the folders are set and opened (memory-mapped) on
// their first probe, once, from whichever search thread gets there first;
// after that a probe takes no lock. A file that is missing, truncated or
// damaged is treated as absent and earns one message to the handler of the
// Tablebases object that found it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/board.h"

namespace quill::tablebase {

// The result for the side to move. A cursed win is a win that the fifty-move
// rule turns into a draw; a blessed loss the same for the other side.
enum Wdl : int8_t {
    WdlLoss = -2,
    WdlBlessedLoss = -1,
    WdlDraw = 0,
    WdlCursedWin = 1,
    WdlWin = 2,
};

struct PathReport {
    int tables = 0;  // endings with a win/draw/loss file
    int largest = 0; // their largest piece count, 0 without tables
};

// The tables of the folders last set. The engine owns one; a tool or a test
// that probes without an engine makes its own. Probes may run from any
// number of threads at once; setPath and setMessageHandler must not run
// while a probe may be under way.
class Tablebases {
  public:
    Tablebases();
    ~Tablebases();
    Tablebases(const Tablebases&) = delete;
    Tablebases& operator=(const Tablebases&) = delete;

    // Where the one line about a folder or file that cannot be used, and
    // setPath's summary, go (their text without a protocol prefix).
    void setMessageHandler(void (*handler)(void* context, const std::string& text), void* context);

    // Replaces the known tables by those found in `folders` (separated by
    // ':', or ';' on Windows; empty or "<empty>" for none).
    PathReport setPath(const std::string& folders);

    // The largest piece count of the tables known, 0 when there are none.
    int largestTable() const;

    // Win/draw/loss of a position with no castling rights and no more pieces
    // than the tables have; false when the position is not in the tables.
    [[nodiscard]] bool probeWdl(const Board& board, Wdl& result) const;

    // Distance to zeroing in plies, signed for the side to move (positive:
    // it wins): the number of plies to the next capture, pawn move or mate
    // on the best line, plus 100 for cursed wins and blessed losses; 0 for a
    // draw. False when the position is not in the tables.
    [[nodiscard]] bool probeDtz(const Board& board, int& dtz) const;

    // Ranks legal root moves for keeping the tablebase result: ranks[i] is
    // higher for a better move. Wins that come before the fifty-move rule
    // ends the game (counted from the root's halfmove clock) rank highest,
    // the shortest distance to zeroing first, so that each move played
    // shortens it; then wins beyond the rule, again the shortest first; then
    // draws; then losses beyond the rule and last losses before it, a longer
    // one higher. Without distance tables (`useDtz` false or a file missing)
    // the ranks come from win/draw/loss alone. `dtz[i]` gets the move's
    // signed distance to zeroing from the root's side (0 for draws). False
    // when some move could not be probed.
    [[nodiscard]] bool rankRootMoves(const Board& board, const Move* moves, int count, bool useDtz,
                                     int* ranks, int* dtz) const;

    struct Registry; // the endings found and their files (tablebase.cpp)

  private:
    std::unique_ptr<Registry> registry;
};

constexpr int RankWin = 200000;
constexpr int RankCursed = 100000;

// The result a rank stands for, as a Wdl: a win or loss before the
// fifty-move rule, one beyond it (cursed win, blessed loss), or a draw.
constexpr Wdl rankResult(int rank) {
    return rank > RankCursed    ? WdlWin
           : rank > 0           ? WdlCursedWin
           : rank == 0          ? WdlDraw
           : rank > -RankCursed ? WdlBlessedLoss
                                : WdlLoss;
}

} // namespace quill::tablebase
