#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval_helpers.h"

using namespace quill;
using quill::test::boardFromFen;

namespace {

struct Case {
    const char* fen;
    int expected; // centipawns, side to move's view, bonus included
};

const Case Cases[] = {
    // Everything cancels; only the side-to-move bonus remains.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 5},
    // 1.e4: +30 for White, seen from Black, plus the bonus.
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -25},
    // Insufficient material: king and bishop, two knights.
    {"8/8/8/8/8/8/8/K1k4B w - - 0 1", 5},
    {"4k3/8/8/8/8/8/8/2N1KN2 w - - 0 1", 5},
    {"4k3/8/8/8/8/8/8/2N1KN2 b - - 0 1", 5},
    // Two bishops on both square colours can mate.
    {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 743},
    // Bishop and knight: material, tempo and the corner table only.
    {"8/8/8/8/8/2k5/8/KBN5 w - - 0 1", 619},
    {"8/8/8/8/8/2K5/8/kbn5 w - - 0 1", -619},
    // Rook against a bare king.
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 13389},
    {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -13379},
    // Rook pawn with a bishop that does not control a8: endgame score / 16.
    {"k7/P7/8/8/8/8/8/K1B5 w - - 0 1", 42},
    // The same pawn with the light bishop is not scaled.
    {"k7/P7/8/8/8/8/8/KB6 w - - 0 1", 606},
    // Opposite bishops alone: insufficient material, then halved.
    {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 5},
};

TEST(Eval, KnownPositions) {
    for (const Case& c : Cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        EXPECT_EQ(e.evaluate(b), c.expected) << c.fen;
    }
}

// Ka1, Bb1, pawn a7 against Kb2: the bishop covers a8, so no scaling. The
// kings stand next to each other, which the FEN reader rejects; the board is
// set up square by square as the editor does.
TEST(Eval, RightBishopBuiltSquareBySquare) {
    Board b;
    b.clearSquares();
    ASSERT_TRUE(b.putPiece(White, King, SqA1));
    ASSERT_TRUE(b.putPiece(White, Bishop, SqB1));
    ASSERT_TRUE(b.putPiece(White, Pawn, SqA7));
    ASSERT_TRUE(b.putPiece(Black, King, SqB2));
    b.rebuildFromSquares();
    Eval e;
    EXPECT_EQ(e.evaluate(b), 559);
}

TEST(Eval, PhaseFromNonPawnMaterial) {
    const struct {
        const char* fen;
        int phase;
    } rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 256}, // 62
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPQ/RNBQKBNR w KQkq - 0 1", 256}, // 71, clamped
        {"1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1", 225},  // 57: 9472 / 42
        {"r3k3/8/8/8/8/8/8/RNB1K2R w - - 0 1", 6},                         // 21: 256 / 42
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0},                          // 20
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0},                             // 5, clamped
    };
    for (const auto& row : rows) EXPECT_EQ(gamePhase(boardFromFen(row.fen)), row.phase) << row.fen;
}

TEST(Eval, BlendTruncatesTowardsZero) {
    // -19 tenths is -1 centipawn, not -2.
    EXPECT_EQ(blendScore(-19, -19, 128), -1);
    EXPECT_EQ(blendScore(19, 19, 0), 1);
    // (mg - eg) * p / 256 = -255 / 256 truncates to 0, not -1.
    EXPECT_EQ(blendScore(-1, 9, 255), 0);
    EXPECT_EQ(blendScore(-10, 0, 255), 0);  // -2550/256 = -9 -> -9/10 = 0
    EXPECT_EQ(blendScore(-20, 0, 255), -1); // -5100/256 = -19 -> -1
    // The phase extremes use one accumulator only.
    EXPECT_EQ(blendScore(1230, -4560, 256), 123);
    EXPECT_EQ(blendScore(1230, -4560, 0), -456);
}

TEST(Eval, CacheReturnsTheSameValueAndIsReadOnAHit) {
    Board b = boardFromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    Eval e;
    ASSERT_TRUE(e.setEvalCacheSize(DefaultEvalCacheBytes));
    ASSERT_TRUE(e.setPawnHashSize(DefaultPawnHashBytes));
    e.clearCaches();
    int first = e.evaluate(b);
    EXPECT_EQ(e.evaluate(b), first);
    // The second call is a pure cache read: a changed stored score shows through.
    EvalCacheEntry& slot = e.evalCache.slot(b.key);
    ASSERT_EQ(slot.key, b.key);
    EXPECT_EQ(slot.score + SideToMoveBonus, first);
    slot.score += 1000;
    EXPECT_EQ(e.evaluate(b), first + 1000);
    // A cleared cache computes again.
    e.clearCaches();
    EXPECT_EQ(e.evaluate(b), first);
}

TEST(Eval, SharedSlotIsOverwrittenAndRecomputed) {
    // With the one-entry table every position shares the slot.
    Board a = boardFromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    Board b = boardFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Eval fresh;
    int expectA = fresh.evaluate(a);
    Eval e;
    EXPECT_EQ(e.evalCache.size(), 1u);
    EXPECT_EQ(e.evaluate(a), expectA);
    EXPECT_EQ(e.evaluate(b), 13389);
    EXPECT_EQ(e.evalCache.slot(a.key).key, b.key);
    EXPECT_EQ(e.evaluate(a), expectA);
    EXPECT_EQ(e.evalCache.slot(a.key).key, a.key);
}

} // namespace
