// Material values and the piece-square table. Board keeps the running sums of
// psqTable entries (material included), all from White's point of view.
#pragma once

#include "core/types.h"

namespace quill {

enum Phase : uint8_t { MiddleGame = 0, EndGame = 1 };

// Centipawns by phase and piece type (no piece, pawn .. queen, king).
constexpr int16_t MaterialValue[2][7] = {
    {0, 65, 338, 333, 387, 978, 0},
    {0, 101, 329, 335, 527, 976, 0},
};

// [phase][colour * 7 + type][square]; rows 0 and 7 are zero. Black entries are
// negated and mirrored, so the sums over a position are White-minus-Black.
extern int16_t psqTable[2][14][64];

void initPsqTable();

inline int psqIndex(PieceType t, Color c) { return c * 7 + t; }

} // namespace quill
