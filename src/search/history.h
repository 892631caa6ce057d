// Move-ordering memory of one search: the history table of quiet moves and
// the per-ply frames of the search stack, which keep the killers next to the
// hash move so that the three are the staged generator's hints.
#pragma once

#include "core/board.h"

namespace quill {

// Signed scores by [colour][piece type][to-square], kept within -2047..2047
// so that a value plus 2047 fits the 12 bits of an ordering score.
struct HistoryTable {
    int16_t entry[2][7][64];

    int16_t at(Color c, PieceType t, Square to) const { return entry[c][t][to]; }
};

constexpr int HistoryLimit = 2047;

// One frame per ply; hashMove, killer1 and killer2 are consecutive, so
// &frame.hashMove is the hints pointer of MoveGen.
struct PlyFrame {
    Move currentMove;  // move being searched from this ply (NullMove for a null-move search)
    Move hashMove;     // transposition-table move of the node at this ply
    Move killer1;      // latest quiet cut-off move at this ply
    Move killer2;      // the killer1 before it
    int32_t reduction; // reduction of the move being searched, 1/256 ply
};

constexpr int StackFrames = 244;

// No promotion, castling, capture or en-passant bit: the moves that history
// and killers learn from.
constexpr bool isQuiet(Move m) { return (m & 0x3F000) == 0; }

void clearHistory(HistoryTable& history);
// bonus in whole plies, signed; the entry moves by bonus * |bonus|. The board
// is the position before the move.
void updateHistory(HistoryTable& history, const Board& board, Move m, int bonus);
void recordKiller(PlyFrame& frame, Move m);
// At the entry of a node at `ply`: its currentMove and the hints of ply + 2.
// `stack` holds StackFrames frames.
inline void clearFrames(PlyFrame* stack, int ply) {
    stack[ply].currentMove = 0;
    if (ply + 2 < StackFrames) {
        PlyFrame& later = stack[ply + 2];
        later.hashMove = later.killer1 = later.killer2 = 0;
    }
}

} // namespace quill
