// Make and unmake on the cases that the tree invariants cannot see:
// castling rights, which no recomputation derives, and the resulting FENs.
#include <gtest/gtest.h>

#include <string>

#include "../support/test_support.h"
#include "core/psqt.h"
#include "search/movepicker.h"

using namespace quill;
using quill::test::boardFromFen;
using quill::test::sq;

namespace {

// Makes the legal move from-to (with promotion) and returns the FEN after it;
// checks that unmake brings back the FEN before.
std::string after(Board& b, const char* from, const char* to, PieceType promo = NoPiece,
                  UndoInfo* keep = nullptr) {
    MoveGen gen(b);
    while (Move m = gen.next()) {
        if (moveFrom(m) != sq(from) || movePromo(m) != promo) continue;
        if (moveTo(m) != sq(to) && !(isCastling(m) && fileOf(moveTo(m)) == fileOf(sq(to))))
            continue;
        std::string before = b.fen();
        UndoInfo undo;
        b.makeMove(m, undo, b.givesCheck(m, gen.discoverers()));
        std::string fen = b.fen();
        if (keep) {
            *keep = undo;
        } else {
            b.unmakeMove(undo);
            EXPECT_EQ(b.fen(), before);
        }
        return fen;
    }
    return "(no such move)";
}

} // namespace

TEST(MakeMove, EnPassantSquareOnlyWhenUsable) {
    Board b;
    b.reset();
    EXPECT_EQ(after(b, "e2", "e4"), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    UndoInfo u;
    after(b, "e2", "e4", NoPiece, &u);
    EXPECT_EQ(b.key,
              boardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1").key);
    Board d = boardFromFen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(after(d, "e2", "e4"), "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1");
    after(d, "e2", "e4", NoPiece, &u);
    EXPECT_EQ(d.key, boardFromFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1").key);
    // The capture: the pawn behind the target goes, the clock restarts.
    Board e = boardFromFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 1");
    uint64_t pawnKeyBefore = e.pawnKey;
    EXPECT_EQ(after(e, "d4", "e3"), "4k3/8/8/8/8/4p3/8/4K3 w - - 0 1");
    after(e, "d4", "e3", NoPiece, &u);
    EXPECT_EQ(e.pawnKey, pawnKeyBefore ^ pieceKey[psqIndex(Pawn, Black)][sq("d4")] ^
                             pieceKey[psqIndex(Pawn, Black)][sq("e3")] ^
                             pieceKey[psqIndex(Pawn, White)][sq("e4")]);
    e.unmakeMove(u);
    EXPECT_EQ(e.halfmoveClock, 7);
}

TEST(MakeMove, CastlingRightsFollowTheRooks) {
    // Taking the rook on h8 ends only Black's king-side right.
    Board b = boardFromFen("r3k2r/8/8/8/8/8/8/4K2R w Kkq - 0 1");
    EXPECT_EQ(after(b, "h1", "h8"), "r3k2R/8/8/8/8/8/8/4K3 b q - 0 1");
    // Chess960: Black's king-side right is the rook on g8; taking h8 changes none.
    Board c = boardFromFen("5krr/8/8/8/8/8/8/4K2R w Hg - 0 1");
    ASSERT_EQ(c.castleRights[Black] & 15, 7);
    UndoInfo u;
    after(c, "h1", "h8", NoPiece, &u);
    EXPECT_EQ(c.castleRights[Black] & 15, 7);
    EXPECT_EQ(c.castleRights[White], 0);
    // A rook leaving its square ends its own wing's right; a king move ends both.
    Board d = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(after(d, "a1", "a5"), "r3k2r/8/8/R7/8/8/8/4K2R b Kkq - 1 1");
    EXPECT_EQ(after(d, "e1", "f1"), "r3k2r/8/8/8/8/8/8/R4K1R b kq - 1 1");
}

TEST(MakeMove, Chess960Castling) {
    // King b1, rook a1, queen side: king to c1, rook to d1.
    Board b = boardFromFen("4k3/8/8/8/8/8/8/RK6 w A - 0 1");
    EXPECT_EQ(after(b, "b1", "c1"), "4k3/8/8/8/8/8/8/2KR4 b - - 1 1");
    // King g1, rook h1, king side: the king stays, the rook goes to f1.
    Board g = boardFromFen("4k3/8/8/8/8/8/8/6KR w H - 0 1");
    EXPECT_EQ(after(g, "g1", "g1"), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1");
    // King f1, rook g1: they swap.
    Board f = boardFromFen("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
    EXPECT_EQ(after(f, "f1", "g1"), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1");
    // King b1, rook e1 king side: the king passes the rook's square.
    Board e = boardFromFen("7k/8/8/8/8/8/8/1K2R3 w E - 0 1");
    EXPECT_EQ(after(e, "b1", "g1"), "7k/8/8/8/8/8/8/5RK1 b - - 1 1");
}

TEST(MakeMove, PromotionWithCapture) {
    Board b = boardFromFen("1r2k3/P7/8/8/8/8/8/4K3 w - - 3 1");
    uint64_t material = b.materialKey, pawns = b.pawnKey;
    UndoInfo u;
    EXPECT_EQ(after(b, "a7", "b8", Queen, &u), "1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(b.materialKey, material - materialUnit(Pawn, White) - materialUnit(Rook, Black) +
                                 materialUnit(Queen, White));
    EXPECT_EQ(b.pawnKey, pawns ^ pieceKey[psqIndex(Pawn, White)][sq("a7")]);
    EXPECT_TRUE(b.inCheck);
    EXPECT_EQ(b.nonPawnMaterial[White], 9);
    EXPECT_EQ(b.nonPawnMaterial[Black], 0);
}

TEST(MakeMove, DiscoveredCheckSetsTheMask) {
    Board b = boardFromFen("4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1");
    UndoInfo u;
    after(b, "e4", "c5", NoPiece, &u);
    EXPECT_TRUE(b.inCheck);
    Bitboard expected = 0;
    for (const char* s : {"e1", "e2", "e3", "e4", "e5", "e6", "e7"}) expected |= squareBit[sq(s)];
    EXPECT_EQ(b.evasionMask, expected);
}

TEST(MakeMove, NullMove) {
    Board b = boardFromFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 5 1");
    Board before = b;
    UndoInfo u;
    b.makeNullMove(u);
    EXPECT_EQ(b.key, before.key ^ epKey[fileOf(sq("e3"))] ^ sideKey);
    EXPECT_EQ(b.epSquare, 0);
    EXPECT_EQ(b.sideToMove, White);
    EXPECT_EQ(b.halfmoveClock, 6);
    b.unmakeMove(u);
    EXPECT_EQ(b.fen(), before.fen());
    EXPECT_EQ(b.key, before.key);
}

// The 8-bit clock stops at 255 instead of wrapping to 0, which would hide a
// fifty-move draw; unmaking restores the exact value.
TEST(MakeMove, HalfmoveClockSaturates) {
    Board b = boardFromFen("4k3/8/8/8/8/8/8/4K2R w - - 254 200");
    UndoInfo first, second, null;
    after(b, "h1", "h2", NoPiece, &first);
    EXPECT_EQ(b.halfmoveClock, 255);
    after(b, "e8", "d8", NoPiece, &second);
    EXPECT_EQ(b.halfmoveClock, 255);
    b.makeNullMove(null);
    EXPECT_EQ(b.halfmoveClock, 255);
    b.unmakeMove(null);
    b.unmakeMove(second);
    EXPECT_EQ(b.halfmoveClock, 255);
    b.unmakeMove(first);
    EXPECT_EQ(b.halfmoveClock, 254);
}

// play works out the check itself: direct, discovered and double checks end
// with the check state a fresh reading of the position gives.
TEST(MakeMove, PlayFindsTheCheckItself) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        bool check;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", "a8", true},    // direct
        {"4k3/8/8/8/8/8/4N3/4RK2 w - - 0 1", "e2", "c3", true},  // discovered
        {"4k3/8/8/8/8/8/4N3/4RK2 w - - 0 1", "e2", "d4", true},  // discovered
        {"4k3/8/8/8/7B/8/4N3/4RK2 w - - 0 1", "e2", "f4", true}, // discovered, by the rook
        {"4k3/8/8/8/3N4/8/8/5K2 w - - 0 1", "d4", "b5", false},  // no check
        {"3k4/8/8/8/8/8/3N4/3RK3 w - - 0 1", "d2", "c4", true},  // discovered
        {"4k3/8/8/3N4/8/8/8/5K2 w - - 0 1", "d5", "f6", true},   // direct, knight
        {"4k3/8/8/8/8/8/4B3/4RK2 w - - 0 1", "e2", "b5", true},  // double check
    };
    for (const Case& c : cases) {
        Board b = boardFromFen(c.fen);
        Move m = b.isValidMove(makeMove(sq(c.from), sq(c.to))) ? makeMove(sq(c.from), sq(c.to)) : 0;
        ASSERT_NE(m, 0u) << c.fen << ' ' << c.from << c.to;
        UndoInfo undo;
        b.play(m, undo);
        Board fresh = boardFromFen(b.fen().c_str());
        EXPECT_EQ(bool(b.inCheck), c.check) << c.fen << ' ' << c.from << c.to;
        EXPECT_EQ(b.inCheck, fresh.inCheck) << c.fen;
        if (b.inCheck) {
            EXPECT_EQ(b.evasionMask, fresh.evasionMask) << c.fen;
        }
        b.unmakeMove(undo);
        EXPECT_EQ(b.fen(), c.fen);
    }
}
