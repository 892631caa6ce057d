// Pins, discovered checks, the gives-check test, the validity tests and castling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_support.h"
#include "search/movepicker.h"

using namespace quill;
using quill::test::boardFromFen;
using quill::test::sq;

namespace {

// Coordinate text ("e2e4", "e7e8q") to a bare from/to/promotion value.
Move coord(const char* s) {
    Move m = makeMove(sq(s), sq(s + 2));
    if (s[4]) m |= Move(std::string(" pnbrq").find(s[4])) << 12;
    return m;
}

// The generated legal move with these squares and promotion, or 0.
Move legal(const Board& b, const char* text) {
    Move want = coord(text);
    MoveGen gen(b);
    while (Move m = gen.next())
        if ((m & 0x7FFF) == want) return m;
    return 0;
}

Bitboard discoverers(const Board& b) { return quill::test::discoverersOf(b); }
Bitboard pinned(const Board& b) { return quill::test::pinnedOf(b); }

} // namespace

TEST(Legality, PinnedPiecesMoveOnlyAlongThePin) {
    // Rook e4 pinned by the rook on e8; knight d2 pinned by the bishop on b4.
    Board b = boardFromFen("4r2k/8/8/8/1b2R3/8/3N4/4K3 w - - 0 1");
    EXPECT_EQ(pinned(b), squareBit[sq("e4")] | squareBit[sq("d2")]);
    EXPECT_TRUE(legal(b, "e4e6"));
    EXPECT_TRUE(legal(b, "e4e8"));
    EXPECT_TRUE(legal(b, "e4e2"));
    EXPECT_FALSE(legal(b, "e4d4"));
    for (const char* m : {"d2b1", "d2b3", "d2c4", "d2e4", "d2f3", "d2f1"})
        EXPECT_FALSE(legal(b, m)) << m;
}

TEST(Legality, EnPassantAlongTheRank) {
    // Both pawns between rook and king: capturing would expose the king.
    EXPECT_FALSE(legal(boardFromFen("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1"), "e5d6"));
    EXPECT_FALSE(legal(boardFromFen("8/8/8/8/k2pP2R/8/8/7K b - e3 0 1"), "d4e3"));
    // Another piece still stands between, or the king is elsewhere: legal.
    EXPECT_TRUE(legal(boardFromFen("8/8/8/KB1pP2r/8/8/8/7k w - d6 0 1"), "e5d6"));
    EXPECT_TRUE(legal(boardFromFen("8/8/8/3pP2r/8/K7/8/7k w - d6 0 1"), "e5d6"));
    // Along a diagonal: the capturing pawn may stay on its pin line; removing
    // the captured pawn may open one.
    EXPECT_TRUE(legal(boardFromFen("1b5k/8/8/3pP3/8/8/7K/8 w - d6 0 1"), "e5d6"));
    EXPECT_FALSE(legal(boardFromFen("6bk/8/8/3pP3/8/8/K7/8 w - d6 0 1"), "e5d6"));
}

TEST(Legality, KingCannotRetreatAlongCheckingLine) {
    Board b = boardFromFen("4r2k/8/8/8/8/8/4K3/8 w - - 0 1");
    ASSERT_TRUE(b.inCheck);
    EXPECT_FALSE(legal(b, "e2e1"));
    EXPECT_TRUE(legal(b, "e2d1"));
    EXPECT_TRUE(legal(b, "e2f2"));
    EXPECT_FALSE(legal(b, "e2e3"));
}

TEST(Legality, DiscoveredChecks) {
    // The knight on e4 is the only piece between rook e1 and king e8.
    Board b = boardFromFen("4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1");
    EXPECT_EQ(discoverers(b), squareBit[sq("e4")]);
    for (const char* m : {"e4c3", "e4c5", "e4d6", "e4f6", "e4g5", "e4g3", "e4d2", "e4f2"})
        EXPECT_TRUE(b.givesCheck(legal(b, m), discoverers(b))) << m;
    // A pawn on the line checks only when it leaves it.
    Board p = boardFromFen("4k3/8/8/8/8/4P3/8/K3R3 w - - 0 1");
    EXPECT_FALSE(p.givesCheck(legal(p, "e3e4"), discoverers(p)));
    Board diag = boardFromFen("7k/8/8/8/8/8/1P6/B3K3 w - - 0 1");
    EXPECT_EQ(discoverers(diag), squareBit[sq("b2")]);
    EXPECT_TRUE(diag.givesCheck(legal(diag, "b2b3"), discoverers(diag)));
}

TEST(Legality, PromotionChecks) {
    Board n = boardFromFen("8/4P3/5k2/8/8/8/8/K7 w - - 0 1");
    EXPECT_FALSE(n.givesCheck(legal(n, "e7e8q"), 0));
    Board n2 = boardFromFen("8/4P3/3k4/8/8/8/8/K7 w - - 0 1");
    EXPECT_TRUE(n2.givesCheck(legal(n2, "e7e8n"), 0));
    EXPECT_FALSE(n2.givesCheck(legal(n2, "e7e8b"), 0));
    // The pawn's former square does not block the new rook.
    Board r = boardFromFen("8/1P6/8/8/8/8/8/1k5K w - - 0 1");
    EXPECT_TRUE(r.givesCheck(legal(r, "b7b8r"), 0));
    EXPECT_TRUE(r.givesCheck(legal(r, "b7b8q"), 0));
    EXPECT_FALSE(r.givesCheck(legal(r, "b7b8b"), 0));
}

TEST(Legality, CastlingChecks) {
    // The rook lands on f1 facing the king on f8.
    Board b = boardFromFen("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
    Move castle = b.canCastle(true);
    ASSERT_EQ(castle, makeMove(SqE1, SqG1, MoveCastling));
    EXPECT_TRUE(b.givesCheck(castle, discoverers(b)));
    Board c = boardFromFen("6k1/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_FALSE(c.givesCheck(c.canCastle(true), discoverers(c)));
    // Queen side: the rook ends on d1 facing the king on d8.
    Board d = boardFromFen("3k4/8/8/8/8/8/8/R3K3 w Q - 0 1");
    EXPECT_TRUE(d.givesCheck(d.canCastle(false), discoverers(d)));
}

TEST(Legality, CanCastle) {
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/4KB1R w K - 0 1").canCastle(true), 0u);
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1").canCastle(true),
              makeMove(SqE1, SqG1, MoveCastling));
    // f1 attacked by a bishop: no; only h1 attacked: yes.
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/6b1/4K2R w K - 0 1").canCastle(true), 0u);
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1").canCastle(false), 0u);
    EXPECT_NE(boardFromFen("4k3/8/2b5/8/8/8/8/4K2R w K - 0 1").canCastle(true), 0u);
    EXPECT_NE(boardFromFen("4k3/7r/8/8/8/8/8/4K2R w K - 0 1").canCastle(true), 0u);
    // Chess960, king g1 and rook h1: only f1 must be empty and g1 safe.
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/5NKR w H - 0 1").canCastle(true), 0u);
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/N5KR w H - 0 1").canCastle(true),
              makeMove(SqG1, SqG1, MoveCastling));
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/7p/N5KR w H - 0 1").canCastle(true), 0u);
    // Rook b1 shields the king on d1 from the rook on a1 until it moves.
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/rR1K4 w B - 0 1").canCastle(false), 0u);
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/1R1K4 w B - 0 1").canCastle(false),
              makeMove(SqD1, SqC1, MoveCastling));
    // In check: never.
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/r3K2R w K - 0 1").canCastle(true), 0u);
}

TEST(Legality, ValidMoveRejects) {
    Board b = boardFromFen("r3k2r/ppq2ppp/8/1N1pP3/8/8/PPPP1PPP/R3K2R w Kkq d6 0 1");
    Bitboard pin = pinned(b);
    EXPECT_FALSE(b.isValidMove(0, pin));
    EXPECT_FALSE(b.isValidMove(makeMove(sq("b5"), sq("c7")), pin)); // quiet onto an enemy
    EXPECT_TRUE(b.isValidMove(makeMove(sq("b5"), sq("c7"), MoveCapture), pin));
    EXPECT_FALSE(b.isValidMove(makeMove(sq("a1"), sq("a2")), pin)); // onto an own piece
    EXPECT_TRUE(b.isValidMove(makeMove(sq("d2"), sq("d4")), pin));
    EXPECT_FALSE(b.isValidMove(makeMove(sq("e1"), sq("e5"), MoveCapture), pin)); // own piece target
    EXPECT_FALSE(
        b.isValidMove(makeMove(sq("a2"), sq("a3"), MoveCapture), pin));       // capture of nothing
    EXPECT_FALSE(b.isValidMove(makeMove(sq("a2"), sq("a3")) | 1 << 12, pin)); // promotion field 1
    EXPECT_FALSE(b.isValidMove(makeMove(sq("a2"), sq("a3")) | 6 << 12, pin)); // promotion field 6
    EXPECT_FALSE(b.isValidMove(makeMove(SqE1, SqC1, MoveCastling), pin));     // right gone
    EXPECT_TRUE(b.isValidMove(makeMove(SqE1, SqG1, MoveCastling), pin));
    EXPECT_TRUE(b.isValidMove(makeMove(sq("e5"), sq("d6"), MoveEnPassant), pin));
    EXPECT_FALSE(b.isValidMove(makeMove(sq("e5"), sq("d6"), MoveCapture), pin));
    EXPECT_FALSE(b.isValidMove(makeMove(sq("e5"), sq("d6")), pin));
    EXPECT_FALSE(b.isValidMove(NullMove, pin));
    // A double push through an occupied square.
    Board c = boardFromFen("4k3/8/8/8/8/4n3/4P3/4K2R w - - 0 1");
    EXPECT_FALSE(c.isValidMove(makeMove(sq("e2"), sq("e4")), pinned(c)));
    // Killers are never captures.
    EXPECT_FALSE(b.isValidKiller(makeMove(sq("b5"), sq("c7"), MoveCapture), pin));
    EXPECT_FALSE(b.isValidKiller(makeMove(sq("e5"), sq("d6"), MoveEnPassant), pin));
    EXPECT_FALSE(b.isValidKiller(makeMove(SqE1, SqG1, MoveCastling), pin));
    EXPECT_TRUE(b.isValidKiller(makeMove(sq("d2"), sq("d4")), pin));
}

// A position read from text may pair an en-passant square with a knight check;
// the capture then does not answer the check.
TEST(Legality, EnPassantDoesNotAnswerAKnightCheck) {
    Board b = boardFromFen("4k3/8/8/3pP3/8/5n2/8/4K3 w - d6 0 1");
    ASSERT_TRUE(b.inCheck);
    ASSERT_EQ(b.epSquare, sq("d6"));
    EXPECT_FALSE(legal(b, "e5d6"));
    EXPECT_FALSE(b.isValidMoveInCheck(makeMove(sq("e5"), sq("d6"), MoveEnPassant), pinned(b)));
    // Answering a check by the pushed pawn itself is fine.
    Board p = boardFromFen("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
    ASSERT_TRUE(p.inCheck);
    EXPECT_TRUE(legal(p, "e4d3"));
}
