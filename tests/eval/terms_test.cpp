// Pawn, piece and king terms, each measured on its own: the accumulators are
// zeroed after the steps the term depends on, so only its contribution shows.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "eval/eval.h"
#include "eval_helpers.h"

using namespace quill;
using quill::test::boardFromFen;

namespace {

Bitboard squares(std::initializer_list<Square> list) {
    Bitboard b = 0;
    for (Square s : list) b |= squareBit[s];
    return b;
}

struct PawnCase {
    const char* fen;
    Tapered score; // structure score of the entry, White's view
    Bitboard whitePassed, blackPassed;
};

TEST(PawnStructure, EntryScoresAndPassedSets) {
    const PawnCase cases[] = {
        // Eight passed pawns on the second rank, none isolated.
        {"4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", PawnPassed[1] * 8, 0x00FF000000000000ull, 0},
        // d5 (r = 4) is a candidate (one stopper on c7, e4 beside it); e4 is
        // passed; Black's c7 is isolated, which counts for White.
        {"4k3/2p5/8/3P4/4P3/8/8/4K3 w - - 0 1", PawnCandidate[4] + PawnPassed[3] - PawnIsolated,
         squares({SqE4}), 0},
        // Without e4, d5 is isolated and no candidate.
        {"4k3/2p5/8/3P4/8/8/8/4K3 w - - 0 1", PawnIsolated - PawnIsolated, 0, 0},
        // Doubled: d4 gets the penalty and no passed bonus, d5 is passed; both isolated.
        {"4k3/8/8/3P4/3P4/8/8/4K3 w - - 0 1", PawnDoubled + PawnPassed[4] + PawnIsolated * 2,
         squares({SqD5}), 0},
        // A black pawn on e2 (its seventh rank) is passed and isolated.
        {"4k3/8/8/8/8/8/4p3/K7 w - - 0 1", -(PawnPassed[6] + PawnIsolated), 0, squares({SqE2})},
        // c4 has an enemy pawn straight ahead and d4 two stoppers: no
        // candidates; Black's c6 and e6 are isolated.
        {"4k3/8/2p1p3/8/2PP4/8/8/4K3 w - - 0 1", PawnIsolated * -2, 0, 0},
    };
    for (const PawnCase& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        e.prepare(b);
        EXPECT_EQ(e.pawnEntry->key, b.pawnKey) << c.fen;
        EXPECT_EQ(e.pawnEntry->mg, c.score.mg) << c.fen;
        EXPECT_EQ(e.pawnEntry->eg, c.score.eg) << c.fen;
        EXPECT_EQ(e.pawnEntry->passed[White], c.whitePassed) << c.fen;
        EXPECT_EQ(e.pawnEntry->passed[Black], c.blackPassed) << c.fen;
        EXPECT_EQ(e.mg, EvalUnitsPerCentipawn * b.psqMid + c.score.mg) << c.fen;
        EXPECT_EQ(e.eg, EvalUnitsPerCentipawn * b.psqEnd + c.score.eg) << c.fen;
    }
}

TEST(PawnStructure, HashHitKeepsEntryAndRebuildsAttacks) {
    // e6 hits d7 and f7 of Black's king zone; f3 hits e2 of White's.
    Board b = boardFromFen("4k3/8/4P3/8/8/5p2/8/4K3 w - - 0 1");
    Eval e;
    e.prepare(b);
    EXPECT_EQ(e.kingAttackers[Black], 2);
    EXPECT_EQ(e.kingAttackers[White], 1);
    PawnEntry before = *e.pawnEntry;

    // Mark the stored score: a hit must use it as it is and not recompute.
    e.pawnEntry->mg += 7777;
    before.mg += 7777;
    e.prepare(b);
    EXPECT_EQ(std::memcmp(e.pawnEntry, &before, sizeof before), 0);
    EXPECT_EQ(e.mg, EvalUnitsPerCentipawn * b.psqMid + before.mg);
    EXPECT_EQ(e.attacks[White][Pawn], squares({SqD7, SqF7}));
    EXPECT_EQ(e.attacks[White][0], squares({SqD7, SqF7}));
    EXPECT_EQ(e.attacks[Black][Pawn], squares({SqE2, SqG2}));
    EXPECT_EQ(e.kingAttackers[Black], 2);
    EXPECT_EQ(e.kingAttackers[White], 1);
}

TEST(PawnStructure, EdgeFilesDoNotWrap) {
    Board b = boardFromFen("4k3/7p/8/8/8/8/P7/4K3 w - - 0 1");
    Eval e;
    e.prepare(b);
    EXPECT_EQ(e.attacks[White][Pawn], squares({SqB3}));
    EXPECT_EQ(e.attacks[Black][Pawn], squares({SqG6}));
}

// What one term adds after prepare and the given earlier terms.
template <typename Earlier, typename Term>
Tapered termScores(const Board& b, Eval& e, Earlier earlier, Term term) {
    e.prepare(b);
    earlier(e);
    e.mg = e.eg = 0;
    term(e);
    return {e.mg, e.eg};
}

TEST(PieceTerms, Knights) {
    auto none = [](Eval&) {};
    const struct {
        const char* fen;
        Tapered expected;
    } cases[] = {
        // Lone knight on d4: 8 safe squares.
        {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", KnightMobility[8]},
        // Outpost on e5 (defended by d4, no black pawn can ever attack it):
        // file e, rank index 4.
        {"4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1",
         KnightMobility[8] + KnightOutpostFile[4] + KnightOutpostRank[4]},
        // A black pawn on d6 attacks the knight and spoils the outpost.
        {"4k3/8/3p4/4N3/3P4/8/8/4K3 w - - 0 1", KnightMobility[8] + AttackedByPawn[Knight]},
        // Not safe: c6 and g6 (black pawns b7, f7 attack them) and d3 (own
        // pawn); the f7 pawn itself may be taken. 5 safe squares.
        {"4k3/1p3p2/8/4N3/8/3P4/8/4K3 w - - 0 1", KnightMobility[5]},
    };
    for (const auto& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        Tapered s = termScores(b, e, none, [&](Eval& x) { x.runTerm<TermKnights, White>(b); });
        EXPECT_EQ(s, c.expected) << c.fen;
        EXPECT_EQ(e.attacks[White][Knight] & ~e.attacks[White][0], 0u);
    }
}

TEST(PieceTerms, KnightZoneUnitAndBlackMirror) {
    // The e5 knight hits d7 and f7: one unit against Black's king however many squares.
    Board b = boardFromFen("4k3/8/8/4N3/8/8/8/4K3 w - - 0 1");
    Eval e;
    e.prepare(b);
    e.runTerm<TermKnights, White>(b);
    EXPECT_EQ(e.kingAttackers[Black], 1);
    EXPECT_EQ(e.attacks[White][Knight], knightAttacks[SqE5]);

    // Black's outpost on d4 (defended by e5): rank index 4 from Black's side, file d.
    Board m = boardFromFen("4k3/8/8/4p3/3n4/8/8/4K3 b - - 0 1");
    Eval f;
    Tapered s = termScores(
        m, f, [](Eval&) {}, [&](Eval& x) { x.runTerm<TermKnights, Black>(m); });
    EXPECT_EQ(s, -(KnightMobility[8] + KnightOutpostFile[3] + KnightOutpostRank[4]));
}

TEST(PieceTerms, Bishops) {
    const struct {
        const char* fen;
        Tapered expected;
    } cases[] = {
        // Pair on c1 and f1 (both colours) plus 7 + 7 safe squares.
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", BishopPair + BishopMobility[7] * 2},
        // Two bishops on dark squares (c1, g1): no pair.
        {"4k3/8/8/8/8/8/8/2B1K1B1 w - - 0 1", BishopMobility[7] * 2},
        // c1 sees through its own queen on d2 up to h6: b2, a3, e3..h6 are safe.
        {"4k3/8/8/8/8/8/3Q4/2B1K3 w - - 0 1", BishopMobility[6]},
        // b2 attacked by the pawn on a3, which it attacks in turn: 9 safe squares.
        {"4k3/8/8/8/8/p7/1B6/3K4 w - - 0 1", BishopMobility[9] + AttackedByPawn[Bishop]},
    };
    for (const auto& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        Tapered s = termScores(
            b, e, [](Eval&) {}, [&](Eval& x) { x.runTerm<TermBishops, White>(b); });
        EXPECT_EQ(s, c.expected) << c.fen;
    }
}

TEST(PieceTerms, TrappedBishop) {
    const struct {
        const char* fen;
        Color us;
        Tapered expected; // White's view
    } cases[] = {
        // a7 sees b8 and b6; c7 covers b6, so one safe square. Bxb6 loses the
        // bishop for a pawn: trapped.
        {"4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", White, BishopMobility[1] + BishopTrapped},
        // b6 undefended: two safe squares, and the bishop takes its way out.
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", White, BishopMobility[2]},
        // The h7 form, and Black's a2 and h2 forms.
        {"4k3/5p1B/6p1/8/8/8/8/4K3 w - - 0 1", White, BishopMobility[1] + BishopTrapped},
        {"4k3/8/8/8/8/1P6/b1P5/4K3 b - - 0 1", Black, -(BishopMobility[1] + BishopTrapped)},
        {"4k3/8/8/8/8/6P1/7b/4K3 b - - 0 1", Black, -BishopMobility[2]},
        {"4k3/8/8/8/8/6P1/5P1b/4K3 b - - 0 1", Black, -(BishopMobility[1] + BishopTrapped)},
    };
    for (const auto& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        Tapered s = termScores(
            b, e, [](Eval&) {},
            [&](Eval& x) {
                if (c.us == White)
                    x.runTerm<TermBishops, White>(b);
                else
                    x.runTerm<TermBishops, Black>(b);
            });
        EXPECT_EQ(s, c.expected) << c.fen;
    }
}

TEST(PieceTerms, RooksSeeThroughOwnRooksAndOnlyTheFrontOneIsOpen) {
    // d1 sees through d2 up to d8: 9 and 13 safe squares; only d2 gets the open file.
    Board b = boardFromFen("7k/8/8/8/8/8/3R4/3RK3 w - - 0 1");
    Eval e;
    Tapered s = termScores(
        b, e, [](Eval&) {}, [&](Eval& x) { x.runTerm<TermRooks, White>(b); });
    EXPECT_EQ(s, RookMobility[9] + RookMobility[13] + RookOpenFile);

    // A pawn anywhere on the file closes it.
    Board closed = boardFromFen("7k/3p4/8/8/8/8/8/R2RK3 w - - 0 1");
    Tapered t = termScores(
        closed, e, [](Eval&) {}, [&](Eval& x) { x.runTerm<TermRooks, White>(closed); });
    // a1 (open): a2..a8, b1, c1 = 9 safe; d1 (closed by d7): b1, c1, d2..d7 = 8.
    EXPECT_EQ(t, RookMobility[9] + RookMobility[8] + RookOpenFile);
}

TEST(PieceTerms, RookMobilitySeesEnemyMinorAttacks) {
    // The black knight on c3 covers a2, a4, b1 and d1 of the a1 rook's ten squares.
    Board b = boardFromFen("4k3/8/8/8/8/2n5/8/R3K3 w - - 0 1");
    Eval e;
    auto earlier = [&](Eval& x) {
        x.runTerm<TermKnights, White>(b);
        x.runTerm<TermKnights, Black>(b);
        x.runTerm<TermBishops, White>(b);
        x.runTerm<TermBishops, Black>(b);
    };
    Tapered s = termScores(b, e, earlier, [&](Eval& x) { x.runTerm<TermRooks, White>(b); });
    EXPECT_EQ(s, RookMobility[6] + RookOpenFile);
}

TEST(PieceTerms, Queens) {
    // Queen d1 looks through the rook on d2: 16 safe squares.
    Board b = boardFromFen("4k3/8/8/8/8/8/3R4/3QK3 w - - 0 1");
    Eval e;
    Tapered s = termScores(
        b, e, [&](Eval& x) { x.runTerm<TermRooks, White>(b); },
        [&](Eval& x) { x.runTerm<TermQueens, White>(b); });
    EXPECT_EQ(s, QueenMobility[16]);

    // Queen a1: 17 safe squares.
    Board a = boardFromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
    s = termScores(
        a, e, [](Eval&) {}, [&](Eval& x) { x.runTerm<TermQueens, White>(a); });
    EXPECT_EQ(s, QueenMobility[17]);

    // Attacked by the b3 pawn (middle game only): a1, a3..a8, b1, b2..h2 and
    // b3 less c2, which the pawn covers: 15 safe squares.
    Board p = boardFromFen("4k3/8/8/8/8/1p6/Q7/4K3 w - - 0 1");
    s = termScores(
        p, e, [](Eval&) {}, [&](Eval& x) { x.runTerm<TermQueens, White>(p); });
    EXPECT_EQ(s, QueenMobility[15] + AttackedByPawn[Queen]);
}

// The order of the piece and king terms is part of the evaluation: each
// term's mobility leaves out the squares of the enemy sets filled before it.
TEST(TermOrder, IsTheDefinedOneAndEverySetReadIsFilledBefore) {
    const TermStep defined[] = {
        {TermKnights, White}, {TermKnights, Black}, {TermBishops, White}, {TermBishops, Black},
        {TermRooks, White},   {TermRooks, Black},   {TermQueens, White},  {TermQueens, Black},
        {TermKing, White},    {TermKing, Black},
    };
    ASSERT_EQ(std::size(PieceAndKingOrder), std::size(defined));
    for (size_t i = 0; i < std::size(defined); ++i) {
        EXPECT_EQ(int(PieceAndKingOrder[i].term), int(defined[i].term)) << "step " << i;
        EXPECT_EQ(int(PieceAndKingOrder[i].colour), int(defined[i].colour)) << "step " << i;
    }

    const int P = typeBit(Pawn), N = typeBit(Knight), B = typeBit(Bishop), R = typeBit(Rook),
              Q = typeBit(Queen);
    EXPECT_EQ(int(enemySetsRead(TermKnights)), P);
    EXPECT_EQ(int(enemySetsRead(TermBishops)), P);
    EXPECT_EQ(int(enemySetsRead(TermRooks)), P | N | B);
    EXPECT_EQ(int(enemySetsRead(TermQueens)), P | N | B | R);
    EXPECT_EQ(int(enemySetsRead(TermKing)), P | N | B | R | Q);

    // The pawn terms fill both pawn sets first; then each step its own set.
    int filled[2] = {P, P};
    for (size_t i = 0; i < std::size(PieceAndKingOrder); ++i) {
        const TermStep step = PieceAndKingOrder[i];
        EXPECT_EQ(enemySetsRead(step.term) & ~filled[~step.colour], 0)
            << "step " << i << " reads an attack set no earlier step filled";
        filled[step.colour] |= typeBit(termPieceType(step.term));
    }
}

TEST(TermOrder, TheDriverRunsTheSetsBeforeTheirReaders) {
    // The black knight on c3 takes four squares of the a1 rook's ten.
    Eval e;
    EvalTrace t = e.trace(boardFromFen("4k3/8/8/8/8/2n5/8/R3K3 w - - 0 1"));
    EXPECT_EQ(t.terms[TermRooks][White], RookMobility[6] + RookOpenFile);
    // A black bishop there takes a5 of them; a black rook on h3 takes a3,
    // c3 and h8 of the a1 queen's 17 squares.
    t = e.trace(boardFromFen("4k3/8/8/8/8/2b5/8/R3K3 w - - 0 1"));
    EXPECT_EQ(t.terms[TermRooks][White], RookMobility[9] + RookOpenFile);
    t = e.trace(boardFromFen("4k3/8/8/8/8/7r/8/Q3K3 w - - 0 1"));
    EXPECT_EQ(t.terms[TermQueens][White], QueenMobility[14]);
}

TEST(KingTerms, ShieldZoneAndPassedDistance) {
    // One attack unit (the piece on c1 hits f1 of the zone) times the weight
    // of that one square.
    const Tapered rookOnF1 = {-KingZoneWeight[Rook], 0};
    const Tapered queenOnF1 = {-KingZoneWeight[Queen] * KingZoneQueenFactor, 0};
    const struct {
        const char* fen;
        const char* note;
        Tapered expected;
        bool blackRooks, blackQueens;
    } cases[] = {
        {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", "shield f2 g2 h2", KingShieldNear * 3, false, false},
        {"6k1/8/8/8/8/7P/5PP1/6K1 w - - 0 1", "shield with h3", KingShieldNear * 2 + KingShieldFar,
         false, false},
        {"6k1/8/8/8/8/8/5PPP/2r3K1 w - - 0 1", "rook c1 hits f1", KingShieldNear * 3 + rookOnF1,
         true, false},
        {"6k1/8/8/8/8/8/5PPP/2q3K1 w - - 0 1", "queen c1 hits f1, doubled",
         KingShieldNear * 3 + queenOnF1, false, true},
        {"6k1/8/8/8/8/8/2P5/6K1 w - - 0 1", "passed c2 four squares away",
         KingPassedDistance * (1 - 4), false, false},
        {"8/8/8/4P3/3PK3/8/8/7k w - - 0 1", "king e4 with d4 and e5", KingShieldNear * 2, false,
         false},
    };
    for (const auto& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        auto earlier = [&](Eval& x) {
            if (c.blackRooks) x.runTerm<TermRooks, Black>(b);
            if (c.blackQueens) x.runTerm<TermQueens, Black>(b);
        };
        Tapered s = termScores(b, e, earlier, [&](Eval& x) { x.runTerm<TermKing, White>(b); });
        EXPECT_EQ(s, c.expected) << c.note;
        EXPECT_EQ(e.attacks[White][King], kingAttacks[b.kingSquare[White]]) << c.note;
    }
}

TEST(KingTerms, NoPassedPawnNoDistanceTerm) {
    // Black has no passed pawn (and no pawn at all): its king term adds nothing.
    Board b = boardFromFen("k7/8/8/8/8/8/2P5/6K1 w - - 0 1");
    Eval e;
    Tapered s = termScores(
        b, e, [](Eval&) {}, [&](Eval& x) { x.runTerm<TermKing, Black>(b); });
    EXPECT_EQ(s, Tapered{});
}

} // namespace
