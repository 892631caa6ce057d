// Small helpers shared by the move tests.
#pragma once

#include <gtest/gtest.h>

#include "core/board.h"

namespace quill::testing {

inline Board boardOf(const char* fen) {
    Board b;
    EXPECT_TRUE(b.fromFen(fen)) << fen;
    return b;
}

// "e4" to its square.
inline Square sq(const char* s) { return makeSquare(s[0] - 'a', '8' - s[1]); }

inline Bitboard discoverersOf(const Board& b) {
    return b.discoveredCandidates(b.sideToMove, b.kingSquare[~b.sideToMove]);
}

inline Bitboard pinnedOf(const Board& b) {
    return b.pinnedPieces(b.sideToMove, b.kingSquare[b.sideToMove]);
}

} // namespace quill::testing
