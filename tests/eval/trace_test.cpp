// The term-by-term trace: its score is the evaluation's, its rows add up to
// its total, and each colour's figures are that colour's own.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval_helpers.h"

using namespace quill;
using quill::test::boardFromFen;
using quill::test::flipFen;

namespace {

// Every term and every endgame rule shows up in at least one of these.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1",
    "4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/2q3K1 w - - 0 1",
    "8/8/8/8/8/8/8/K1k4B w - - 0 1",
    "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1",
    "8/8/8/8/8/2k5/8/KBN5 w - - 0 1",
    "4k3/8/8/8/8/8/8/R3K3 b - - 0 1",
    "k7/P7/8/8/8/8/8/K1B5 w - - 0 1",
    "8/8/4k3/8/8/3K4/4P3/8 w - - 0 1",
    "8/P3k3/8/8/7p/8/8/7K w - - 0 1",
    "4k3/pb6/8/8/8/8/PB6/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/R3K2r w - - 0 1",
    "r3k3/8/8/8/8/8/8/R1B1K3 w - - 0 1",
};

TEST(EvalTrace, ScoreIsTheEvaluationAndRowsAddUp) {
    for (const char* fen : Fens) {
        Board b = boardFromFen(fen);
        Eval e;
        const EvalTrace t = e.trace(b);
        Eval fresh;
        EXPECT_EQ(t.score, fresh.evaluate(b)) << fen;
        EXPECT_EQ(t.phase, gamePhase(b)) << fen;
        EXPECT_EQ(t.whiteScore, blendScore(t.total.mg, t.total.eg, t.phase)) << fen;
        Tapered sum = t.endgame;
        for (const auto& term : t.terms) sum += term[White] - term[Black];
        EXPECT_EQ(sum, t.total) << fen;
        // Material and placement together are the board's sums.
        const Tapered board = Tapered{b.psqMid, b.psqEnd} * EvalUnitsPerCentipawn;
        EXPECT_EQ(t.terms[TermMaterial][White] - t.terms[TermMaterial][Black] +
                      t.terms[TermPlacement][White] - t.terms[TermPlacement][Black],
                  board)
            << fen;
    }
}

TEST(EvalTrace, ColoursSwapWithTheFlippedPosition) {
    for (const char* fen : Fens) {
        Eval e;
        const EvalTrace t = e.trace(boardFromFen(fen));
        const EvalTrace f = e.trace(boardFromFen(flipFen(fen)));
        for (int term = 0; term < TermCount; ++term) {
            EXPECT_EQ(t.terms[term][White], f.terms[term][Black]) << fen << " term " << term;
            EXPECT_EQ(t.terms[term][Black], f.terms[term][White]) << fen << " term " << term;
        }
        EXPECT_EQ(t.endgame, -f.endgame) << fen;
        EXPECT_EQ(t.score, f.score) << fen;
    }
}

TEST(EvalTrace, TermsLandInTheirRows) {
    Eval e;
    // Start position: each side's material from its own side.
    EvalTrace t = e.trace(boardFromFen(Fens[0]));
    const Tapered army =
        (materialValue(Pawn) * 8 + materialValue(Knight) * 2 + materialValue(Bishop) * 2 +
         materialValue(Rook) * 2 + materialValue(Queen)) *
        EvalUnitsPerCentipawn;
    EXPECT_EQ(t.terms[TermMaterial][White], army);
    EXPECT_EQ(t.terms[TermMaterial][Black], army);

    // Eight passed pawns for White and no black pawn: the pawn row is White's alone.
    t = e.trace(boardFromFen("4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1"));
    EXPECT_EQ(t.terms[TermPawns][White], PawnPassed[1] * 8);
    EXPECT_EQ(t.terms[TermPawns][Black], Tapered{});

    // A lone black knight on d5: its mobility is Black's, from Black's side.
    t = e.trace(boardFromFen("4k3/8/8/3n4/8/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(t.terms[TermKnights][Black], KnightMobility[8]);
    EXPECT_EQ(t.terms[TermKnights][White], Tapered{});

    // Rook against a bare king, White to move: the bonus is the endgame row's.
    t = e.trace(boardFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
    EXPECT_EQ(t.endgame, HeavyPieceVsBareKing);
}

TEST(EvalTrace, LeavesTheCachesAlone) {
    Board b = boardFromFen(Fens[2]);
    Eval e;
    ASSERT_TRUE(e.setEvalCacheSize(DefaultEvalCacheBytes));
    ASSERT_TRUE(e.setPawnHashSize(DefaultPawnHashBytes));
    e.clearCaches();
    const int score = e.trace(b).score;
    EXPECT_EQ(e.evalCache.slot(b.key).key, 0u);
    EXPECT_EQ(e.pawnHash.slot(b.pawnKey).key, 0u);
    EXPECT_EQ(e.evaluate(b), score);
}

} // namespace
