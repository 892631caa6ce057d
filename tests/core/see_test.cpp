#include <gtest/gtest.h>

#include "../support/test_support.h"
#include "core/board.h"

using namespace quill;
using quill::test::boardFromFen;
using quill::test::sq;

namespace {

int seeOf(const char* fen, const char* from, const char* to, Move flags = MoveCapture) {
    Board b;
    EXPECT_TRUE(b.fromFen(fen)) << fen;
    return b.see(makeMove(sq(from), sq(to), flags));
}

} // namespace

TEST(StaticExchange, Cases) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int value;
    } cases[] = {
        {"k7/8/8/3n4/4P3/8/8/K7 w - - 0 1", "e4", "d5", 0},    // pawn takes knight
        {"k7/8/8/3p4/8/8/8/K2R4 w - - 0 1", "d1", "d5", 1},    // undefended pawn
        {"k7/8/2p5/3p4/8/4N3/8/K7 w - - 0 1", "e3", "d5", -2}, // knight takes defended pawn
        {"k2r4/8/8/3r4/8/8/8/K2Q4 w - - 0 1", "d1", "d5", -4}, // queen takes defended rook
        {"7k/B1p5/1p6/8/8/8/8/K7 w - - 0 1", "a7", "b6", -2},
        {"7k/B7/1p6/8/8/8/8/K7 w - - 0 1", "a7", "b6", 1},
        {"7k/8/4R3/1q6/8/1n6/8/1R5K w - - 0 1", "b1", "b3", -2}, // a rook is no diagonal x-ray
        {"7k/8/8/8/8/1n6/3p4/3K4 w - - 0 1", "d1", "d2", -98},   // king takes a defended pawn
        // X-rays: the rook behind the rook joins in; the queen behind the bishop too.
        {"k2r4/3r4/8/3p4/8/8/3R4/K2R4 w - - 0 1", "d2", "d5", -4},
        {"k7/8/8/3p4/8/5B2/6Q1/K7 w - - 0 1", "f3", "d5", 1},
        {"k7/2n5/8/3p4/8/5B2/6Q1/K7 w - - 0 1", "f3", "d5", 1},
        // The defender behind the defender: bishop takes, pawn retakes, bishop retakes...
        {"k7/8/2p5/3p4/4B3/8/8/K7 w - - 0 1", "e4", "d5", -2},
    };
    for (const auto& c : cases) EXPECT_EQ(seeOf(c.fen, c.from, c.to), c.value) << c.fen;
}

TEST(StaticExchange, CastlingAndEnPassantAreZero) {
    EXPECT_EQ(seeOf("4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", MoveCastling), 0);
    EXPECT_EQ(seeOf("4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", MoveEnPassant), 0);
}
