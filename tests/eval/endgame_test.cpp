// Endgame scaling, the special endgames and the recogniser handlers.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval_helpers.h"

using namespace quill;
using quill::test::boardFromFen;

namespace {

// Runs the special endgames on chosen accumulator values.
std::pair<int, int> specialOn(const char* fen, int mg, int eg) {
    Board b = boardFromFen(fen);
    Eval e;
    e.computeTerms(b);
    e.mg = mg;
    e.eg = eg;
    e.specialEndgames(b);
    return {e.mg, e.eg};
}

TEST(Endgame, RecogniserHandlers) {
    // Each case gives the accumulators before and the divisor the handler
    // should apply to each (1: left alone).
    const struct {
        const char* fen;
        int mg, eg;
        int mgDivisor, egDivisor;
    } cases[] = {
        // Rook against one minor (Black's pawns do not matter), when White is ahead.
        {"4k3/8/8/8/8/2n5/8/R3K3 w - - 0 1", 1001, 2003, RookVsMinorDivisor, RookVsMinorDivisor},
        {"4k3/p7/8/8/8/2b5/8/R3K3 w - - 0 1", 1001, 2003, RookVsMinorDivisor, RookVsMinorDivisor},
        {"4k3/8/8/8/8/2n5/8/R3K3 w - - 0 1", 1001, -2003, 1, 1},
        {"4k3/8/8/8/8/1nn5/8/R3K3 w - - 0 1", 1001, 2003, 1, 1},
        // A pawn of the rook's side changes the signature: no match.
        {"4k3/8/8/8/8/2n5/P7/R3K3 w - - 0 1", 1001, 2003, 1, 1},
        // Rook and minor against rook, two bishops against bishop, bishop and
        // knight against minor.
        {"r3k3/8/8/8/8/8/8/R1B1K3 w - - 0 1", 1601, 3205, RookMinorVsRookDivisor,
         RookMinorVsRookDivisor},
        {"r3k3/8/8/8/8/8/8/RN2K3 w - - 0 1", 1601, 3205, RookMinorVsRookDivisor,
         RookMinorVsRookDivisor},
        {"4k3/8/8/8/2b5/8/8/2B1KB2 w - - 0 1", 1601, 3205, TwoBishopsVsBishopDivisor,
         TwoBishopsVsBishopDivisor},
        {"4k3/8/8/8/2n5/8/8/2B1KN2 w - - 0 1", 1601, 3205, BishopKnightVsMinorDivisor,
         BishopKnightVsMinorDivisor},
        // The Black forms need Black ahead.
        {"r3k3/8/8/8/8/8/8/4K1N1 w - - 0 1", -1001, -2003, RookVsMinorDivisor, RookVsMinorDivisor},
        {"r3k3/8/8/8/8/8/8/4K1N1 w - - 0 1", -1001, 2003, 1, 1},
        {"r1b1k3/8/8/8/8/8/8/R3K3 b - - 0 1", -1601, -3205, RookMinorVsRookDivisor,
         RookMinorVsRookDivisor},
        // Rook and pawn against rook: the endgame only, with the defending king
        // in front of the pawn on its file or a neighbour, whatever the sign.
        {"4k3/8/8/8/8/8/4P3/R3K2r w - - 0 1", 1000, 1617, 1, RookPawnVsRookDivisor},
        {"4k3/8/8/8/8/8/4P3/R3K2r w - - 0 1", 1000, -1617, 1, RookPawnVsRookDivisor},
        {"1k6/8/8/8/8/8/4P3/R3K2r w - - 0 1", 1000, 1617, 1, 1},
        {"8/4p3/8/8/4K3/8/8/r3k2R b - - 0 1", -1000, -1617, 1, RookPawnVsRookDivisor},
    };
    for (const auto& c : cases) {
        auto [mg, eg] = specialOn(c.fen, c.mg, c.eg);
        EXPECT_EQ(mg, c.mg / c.mgDivisor) << c.fen;
        EXPECT_EQ(eg, c.eg / c.egDivisor) << c.fen;
    }
}

TEST(Endgame, OppositeBishopsHalve) {
    // b2 is dark, b7 light: halved with pawns on the board, truncating.
    EXPECT_EQ(specialOn("4k3/pb6/8/8/8/8/PB6/4K3 w - - 0 1", 1001, -2001),
              std::make_pair(1001 / OppositeBishopsDivisor, -2001 / OppositeBishopsDivisor));
    // Bishops on the same colour (b2, a7... g7 dark): unchanged.
    EXPECT_EQ(specialOn("4k3/p5b1/8/8/8/8/PB6/4K3 w - - 0 1", 1001, -2001),
              std::make_pair(1001, -2001));
    // A knight on the board stops it.
    EXPECT_EQ(specialOn("4k3/pb6/8/8/8/8/PB4N1/4K3 w - - 0 1", 1001, -2001),
              std::make_pair(1001, -2001));
}

TEST(Endgame, UnstoppablePassedPawn) {
    // a7 needs 2 steps; the black king is 4 away (+1 with White to move).
    // The h4 pawn keeps the material off the king-and-pawn recogniser and is
    // caught by the white king.
    EXPECT_EQ(specialOn("8/P3k3/8/8/7p/8/8/7K w - - 0 1", 0, 0).second, UnstoppablePawn.eg);
    EXPECT_EQ(specialOn("8/P3k3/8/8/7p/8/8/7K b - - 0 1", 0, 0).second, UnstoppablePawn.eg);
    // The king on a8 stops it.
    EXPECT_EQ(specialOn("k7/P7/8/8/7p/8/8/7K w - - 0 1", 0, 0).second, 0);
    // Black's h3 pawn needs 3 steps, White's king is 7 (+1) away; White's a5
    // pawn is caught by the king on c4.
    EXPECT_EQ(specialOn("K7/8/8/P7/2k5/7p/8/8 b - - 0 1", 0, 0).second, -UnstoppablePawn.eg);
    // Not a pawn ending: no race.
    EXPECT_EQ(specialOn("8/P3k3/8/8/7p/8/8/6NK w - - 0 1", 0, 0).second, 0);
}

TEST(Endgame, KingAndPawnRecogniser) {
    // Kd3, e2 against Ke6, White to move: won, the endgame gains the bonus.
    Board b = boardFromFen("8/8/4k3/8/8/3K4/4P3/8 w - - 0 1");
    Eval e;
    e.computeTerms(b);
    e.scaleStronger(b);
    int before = e.eg;
    e.specialEndgames(b);
    EXPECT_EQ(e.eg, before + KpkWinBonus.eg);
    // Ke7 with Black to move is still lost for Black.
    Eval f;
    EXPECT_LT(f.evaluate(boardFromFen("8/4k3/8/8/8/3K4/4P3/8 b - - 0 1")), -6000);
    // The rook pawn against the king in the corner is drawn: endgame score 0.
    Board d = boardFromFen("k7/8/8/8/8/8/P7/K7 w - - 0 1");
    e.computeTerms(d);
    e.scaleStronger(d);
    e.specialEndgames(d);
    EXPECT_EQ(e.eg, 0);
}

TEST(Endgame, HeavyPieceAgainstBareKing) {
    // Black to move, every flight square of h8 covered (king f7, rook h1): no bonus.
    Eval e;
    Board stalemate = boardFromFen("7k/5K2/8/8/8/8/8/7R b - - 0 1");
    e.computeTerms(stalemate);
    int before = e.eg;
    e.scaleStronger(stalemate);
    EXPECT_EQ(e.eg, before);
    // An undefended rook next to the bare king, Black to move: no bonus.
    Board hanging = boardFromFen("7k/6R1/8/8/8/8/8/K7 b - - 0 1");
    e.computeTerms(hanging);
    before = e.eg;
    e.scaleStronger(hanging);
    EXPECT_EQ(e.eg, before);
    // Defended, with g8 free, it gets the bonus.
    Board defended = boardFromFen("7k/7R/6K1/8/8/8/8/8 b - - 0 1");
    e.computeTerms(defended);
    before = e.eg;
    e.scaleStronger(defended);
    EXPECT_EQ(e.eg, before + HeavyPieceVsBareKing.eg);
}

TEST(Endgame, InsufficientMaterialLooksAtTheStrongerSideOnly) {
    // Two knights against a queen: Black is the stronger side and keeps its
    // score although White's material alone could not mate.
    Eval e;
    Board b = boardFromFen("4k2q/8/8/8/8/8/8/1NN1K3 w - - 0 1");
    e.computeTerms(b);
    ASSERT_LT(e.eg, 0);
    int mg = e.mg, eg = e.eg;
    e.scaleStronger(b);
    EXPECT_EQ(e.mg, mg);
    EXPECT_EQ(e.eg, eg);
    // Three knights can mate: not insufficient.
    EXPECT_GT(e.evaluate(boardFromFen("4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1")), 100);
    // Knight and bishop are not insufficient either (the knight and bishop
    // handler then takes over and rewards the corner).
    EXPECT_GT(e.evaluate(boardFromFen("4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1")), 100);
}

TEST(Endgame, WrongBishopForBlack) {
    // Black's a-pawn promotes on a1, a dark square: the light bishop on b1 is
    // the wrong one (endgame scaled down), the dark one on c1 is not.
    Eval e;
    Board wrong = boardFromFen("8/8/8/8/8/2k5/p7/Kb6 w - - 0 1");
    Board right = boardFromFen("8/8/8/8/8/2k5/p7/K1b5 w - - 0 1");
    e.computeTerms(wrong);
    int eg = e.eg;
    ASSERT_LT(eg, 0);
    e.scaleStronger(wrong);
    EXPECT_EQ(e.eg, eg / WrongBishopDivisor);
    e.computeTerms(right);
    eg = e.eg;
    e.scaleStronger(right);
    EXPECT_EQ(e.eg, eg);
}

} // namespace
