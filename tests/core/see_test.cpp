#include <gtest/gtest.h>

#include <random>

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
    for (const auto& c : cases) {
        EXPECT_EQ(seeOf(c.fen, c.from, c.to), c.value) << c.fen;
        Board b = boardFromFen(c.fen);
        EXPECT_EQ(b.seeNotLosing(makeMove(sq(c.from), sq(c.to), MoveCapture)), c.value >= 0)
            << c.fen;
    }
}

// The early-exit test must agree with the full exchange on every generated
// move, legal or not (king captures of defended pieces, quiet moves into
// attacked squares, promotions, batteries), in positions reached by random
// play from crowded starts.
TEST(StaticExchange, NotLosingAgreesWithTheFullValue) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "2r1r1k1/1b1q1ppp/p2b1n2/1p1pN3/3P1B2/1BPQ4/PP3PPP/2R1R1K1 w - - 0 1",
        "1k1r3r/pp1q1p2/2n1b1p1/3pP2p/Q2P4/2P2N2/P4PPP/1RB1R1K1 b - - 0 1",
        "3q3k/1P4b1/2r5/3Q4/4B3/5R2/1p4N1/K2R4 w - - 0 1",
    };
    std::mt19937 rng(2024);
    int compared = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 6; ++game) {
            Board b = boardFromFen(fen);
            for (int ply = 0; ply < 80; ++ply) {
                Move list[MaxMoves];
                int n = b.inCheck ? b.genEvasions(list) : b.genCaptures(list);
                if (!b.inCheck) n += b.genQuiets(list + n);
                for (int i = 0; i < n; ++i, ++compared)
                    ASSERT_EQ(b.seeNotLosing(list[i]), b.see(list[i]) >= 0)
                        << b.fen() << " " << moveFrom(list[i]) << "-" << moveTo(list[i]);
                auto moves = quill::test::legalMoves(b);
                if (moves.empty()) break;
                quill::test::playMove(b, moves[rng() % moves.size()]);
            }
        }
    }
    EXPECT_GT(compared, 50000);
}

TEST(StaticExchange, CastlingAndEnPassantAreZero) {
    EXPECT_EQ(seeOf("4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", MoveCastling), 0);
    EXPECT_EQ(seeOf("4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", MoveEnPassant), 0);
}
