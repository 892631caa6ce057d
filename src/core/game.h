// The game record: the position the game starts from, the current position
// and the moves played, each with the key of the position before it. The
// rules of the game's end live here, once: repetition, the fifty-move rule,
// dead positions, mate and stalemate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/board.h"
#include "core/types.h"

namespace quill {

// A played game move with the key of the position before it.
struct HistoryEntry {
    uint64_t key;
    Move move; // masked with MoveMask; NullMove for a null move
};

// How a game stands after its last move, in the order the rules are tested.
enum GameResult : uint8_t {
    ResultNone = 0,   // the game goes on
    ResultFiftyMoves, // 100 plies without capture or pawn move, and a move to make
    ResultMaterial,   // no side can ever mate
    ResultThreefold,  // the position stands for the third time
    ResultWhiteMates,
    ResultBlackMates,
    ResultStalemate,
};

// No sequence of moves can end in mate: no pawn, rook or queen, and either
// at most one knight and no bishop, or no knight and every bishop (of both
// sides) on squares of one colour.
bool insufficientMatingMaterial(const Board& board);

// The fifty-move rule: 100 plies without a capture or pawn move, and the side
// to move has a move (a mate or stalemate stays what it is).
bool fiftyMoveDraw(const Board& board);

// The legal move of `position` whose identity (MoveMask bits) equals that of
// `move`, or 0 when there is none. Any value may be passed.
Move findLegalMove(const Board& position, Move move);

class Game {
  public:
    // The standard start position.
    Game();
    explicit Game(const Board& start) { reset(start); }

    // A new game from `start`, no moves played.
    void reset(const Board& start);
    // Plays any value: a legal move of the current position, or NullMove when
    // the side to move is not in check. Anything else is refused and nothing
    // changes.
    [[nodiscard]] bool play(Move move);
    // Takes the last move back (the game is replayed from its start); false
    // when no move has been played.
    bool undo();

    const Board& board() const { return current; }
    const Board& start() const { return startBoard; }
    const std::vector<HistoryEntry>& moves() const { return history; }
    // Plies since the last capture, pawn move, promotion, castling or null
    // move, or since the start: repetitions are sought no further back.
    size_t sinceIrreversible() const { return history.size() - chainStart; }

    // The current position stood twice before with the same side to move,
    // anywhere in the game.
    bool isThreefold() const;
    // Would `move` lead to a position that stood since the last irreversible
    // move with the same side to move? True for a move that is not legal.
    bool wouldRepeat(Move move) const;
    // Whether and how the game has ended.
    GameResult result() const;

  private:
    Board startBoard;
    Board current;
    std::vector<HistoryEntry> history;
    // Number of the first position (0 = the start) since the last irreversible move.
    size_t chainStart = 0;
};

} // namespace quill
