// Pawn, piece and king terms, each measured on its own: the accumulators are
// zeroed after the steps the term depends on, so only its contribution shows.
#include <gtest/gtest.h>

#include <cstring>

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
    int mg, eg; // structure score of the entry, White's view
    Bitboard whitePassed, blackPassed;
};

TEST(PawnStructure, EntryScoresAndPassedSets) {
    const PawnCase cases[] = {
        // Eight passed pawns on the second rank, none isolated.
        {"4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", -920, 128, 0x00FF000000000000ull, 0},
        // d5 is a candidate (one stopper on c7, e4 beside it): (34, 138); e4 is
        // passed (37, 376); Black's c7 is isolated, which counts for White.
        {"4k3/2p5/8/3P4/4P3/8/8/4K3 w - - 0 1", 34 + 37 + 152, 138 + 376 + 126, squares({SqE4}), 0},
        // Without e4, d5 is isolated and no candidate.
        {"4k3/2p5/8/3P4/8/8/8/4K3 w - - 0 1", -152 + 152, -126 + 126, 0, 0},
        // Doubled: d4 gets the penalty and no passed bonus, d5 is passed; both isolated.
        {"4k3/8/8/3P4/3P4/8/8/4K3 w - - 0 1", -61 + 170 - 2 * 152, -71 + 691 - 2 * 126,
         squares({SqD5}), 0},
        // A black pawn on e2 (its seventh rank) is passed and isolated.
        {"4k3/8/8/8/8/8/4p3/K7 w - - 0 1", -550 + 152, -1591 + 126, 0, squares({SqE2})},
        // c4 has an enemy pawn straight ahead and d4 two stoppers: no
        // candidates; Black's c6 and e6 are isolated.
        {"4k3/8/2p1p3/8/2PP4/8/8/4K3 w - - 0 1", 2 * 152, 2 * 126, 0, 0},
    };
    for (const PawnCase& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        e.prepare(b);
        EXPECT_EQ(e.pawnEntry->key, b.pawnKey) << c.fen;
        EXPECT_EQ(e.pawnEntry->mg, c.mg) << c.fen;
        EXPECT_EQ(e.pawnEntry->eg, c.eg) << c.fen;
        EXPECT_EQ(e.pawnEntry->passed[White], c.whitePassed) << c.fen;
        EXPECT_EQ(e.pawnEntry->passed[Black], c.blackPassed) << c.fen;
        EXPECT_EQ(e.mg, 10 * b.psqMid + c.mg) << c.fen;
        EXPECT_EQ(e.eg, 10 * b.psqEnd + c.eg) << c.fen;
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
    EXPECT_EQ(e.mg, 10 * b.psqMid + before.mg);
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

struct Scores {
    int mg, eg;
};

// What one term adds after prepare and the given earlier terms.
template <typename Earlier, typename Term>
Scores termScores(const Board& b, Eval& e, Earlier earlier, Term term) {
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
        Scores expected;
    } cases[] = {
        // Lone knight on d4: 8 safe squares, n = 2.
        {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", {146, 124}},
        // Outpost on e5 (defended by d4, no black pawn can ever attack it): + 257 + 60.
        {"4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1", {146 + 317, 124 + 317}},
        // A black pawn on d6 attacks the knight and spoils the outpost.
        {"4k3/8/3p4/4N3/3P4/8/8/4K3 w - - 0 1", {146 - 430, 124 - 302}},
        // Not safe: c6 and g6 (black pawns b7, f7 attack them) and d3 (own
        // pawn); the f7 pawn itself may be taken. 5 safe squares, n = -1.
        {"4k3/1p3p2/8/4N3/8/3P4/8/4K3 w - - 0 1", {-73, -62}},
    };
    for (const auto& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        Scores s = termScores(b, e, none, [&](Eval& x) { x.evalKnights<White>(b); });
        EXPECT_EQ(s.mg, c.expected.mg) << c.fen;
        EXPECT_EQ(s.eg, c.expected.eg) << c.fen;
        EXPECT_EQ(e.attacks[White][Knight] & ~e.attacks[White][0], 0u);
    }
}

TEST(PieceTerms, KnightZoneUnitAndBlackMirror) {
    // The e5 knight hits d7 and f7: one unit against Black's king however many squares.
    Board b = boardFromFen("4k3/8/8/4N3/8/8/8/4K3 w - - 0 1");
    Eval e;
    e.prepare(b);
    e.evalKnights<White>(b);
    EXPECT_EQ(e.kingAttackers[Black], 1);
    EXPECT_EQ(e.attacks[White][Knight], knightAttacks[SqE5]);

    // Black's outpost on d4 (defended by e5): rank index 4 from Black's side, file d.
    Board m = boardFromFen("4k3/8/8/4p3/3n4/8/8/4K3 b - - 0 1");
    Eval f;
    Scores s = termScores(
        m, f, [](Eval&) {}, [&](Eval& x) { x.evalKnights<Black>(m); });
    EXPECT_EQ(s.mg, -(146 + 172 + 60));
    EXPECT_EQ(s.eg, -(124 + 172 + 60));
}

TEST(PieceTerms, Bishops) {
    const struct {
        const char* fen;
        Scores expected;
    } cases[] = {
        // Pair on c1 and f1 (both colours) plus 7 + 7 safe squares.
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", {349 + 246, 569 + 330}},
        // Two bishops on dark squares (c1, g1): no pair.
        {"4k3/8/8/8/8/8/8/2B1K1B1 w - - 0 1", {246, 330}},
        // c1 sees through its own queen on d2 up to h6: b2, a3, e3..h6 are safe.
        {"4k3/8/8/8/8/8/3Q4/2B1K3 w - - 0 1", {41 * (6 - 4), 55 * (6 - 4)}},
        // b2 attacked by the pawn on a3, which it attacks in turn: 9 safe squares.
        {"4k3/8/8/8/8/p7/1B6/3K4 w - - 0 1", {41 * (9 - 4) - 445, 55 * (9 - 4) - 316}},
    };
    for (const auto& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        Scores s = termScores(
            b, e, [](Eval&) {}, [&](Eval& x) { x.evalBishops<White>(b); });
        EXPECT_EQ(s.mg, c.expected.mg) << c.fen;
        EXPECT_EQ(s.eg, c.expected.eg) << c.fen;
    }
}

TEST(PieceTerms, TrappedBishop) {
    const struct {
        const char* fen;
        Color us;
        Scores expected; // White's view
    } cases[] = {
        // a7 sees b8 and b6; c7 covers b6, so one safe square (n = -3). Bxb6
        // loses the bishop for a pawn: trapped.
        {"4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", White, {-123 - 1000, -165 - 1552}},
        // b6 undefended: two safe squares, and the bishop takes its way out.
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", White, {-82, -110}},
        // The h7 form, and Black's a2 and h2 forms.
        {"4k3/5p1B/6p1/8/8/8/8/4K3 w - - 0 1", White, {-123 - 1000, -165 - 1552}},
        {"4k3/8/8/8/8/1P6/b1P5/4K3 b - - 0 1", Black, {123 + 1000, 165 + 1552}},
        {"4k3/8/8/8/8/6P1/7b/4K3 b - - 0 1", Black, {82, 110}},
        {"4k3/8/8/8/8/6P1/5P1b/4K3 b - - 0 1", Black, {123 + 1000, 165 + 1552}},
    };
    for (const auto& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        Scores s = termScores(
            b, e, [](Eval&) {},
            [&](Eval& x) {
                if (c.us == White)
                    x.evalBishops<White>(b);
                else
                    x.evalBishops<Black>(b);
            });
        EXPECT_EQ(s.mg, c.expected.mg) << c.fen;
        EXPECT_EQ(s.eg, c.expected.eg) << c.fen;
    }
}

TEST(PieceTerms, RooksSeeThroughOwnRooksAndOnlyTheFrontOneIsOpen) {
    // d1 sees through d2 up to d8: 11 + 15 units; only d2 gets the open file.
    Board b = boardFromFen("7k/8/8/8/8/8/3R4/3RK3 w - - 0 1");
    Eval e;
    Scores s = termScores(
        b, e, [](Eval&) {}, [&](Eval& x) { x.evalRooks<White>(b); });
    EXPECT_EQ(s.mg, 520 + 155);
    EXPECT_EQ(s.eg, 1170 + 109);

    // A pawn anywhere on the file closes it.
    Board closed = boardFromFen("7k/3p4/8/8/8/8/8/R2RK3 w - - 0 1");
    Scores t = termScores(
        closed, e, [](Eval&) {}, [&](Eval& x) { x.evalRooks<White>(closed); });
    // a1 (open): a2..a8, b1, c1 = 9 safe; d1 (closed by d7): b1, c1, d2..d7 = 8.
    EXPECT_EQ(t.mg, 20 * (11 + 10) + 155);
    EXPECT_EQ(t.eg, 45 * (11 + 10) + 109);
}

TEST(PieceTerms, RookMobilitySeesEnemyMinorAttacks) {
    // The black knight on c3 covers a2, a4, b1 and d1 of the a1 rook's ten squares.
    Board b = boardFromFen("4k3/8/8/8/8/2n5/8/R3K3 w - - 0 1");
    Eval e;
    auto earlier = [&](Eval& x) {
        x.evalKnights<White>(b);
        x.evalKnights<Black>(b);
        x.evalBishops<White>(b);
        x.evalBishops<Black>(b);
    };
    Scores s = termScores(b, e, earlier, [&](Eval& x) { x.evalRooks<White>(b); });
    EXPECT_EQ(s.mg, 20 * (6 + 2) + 155);
    EXPECT_EQ(s.eg, 45 * (6 + 2) + 109);
}

TEST(PieceTerms, Queens) {
    // Queen d1 looks through the rook on d2: 16 safe squares, n = 25.
    Board b = boardFromFen("4k3/8/8/8/8/8/3R4/3QK3 w - - 0 1");
    Eval e;
    Scores s = termScores(
        b, e, [&](Eval& x) { x.evalRooks<White>(b); }, [&](Eval& x) { x.evalQueens<White>(b); });
    EXPECT_EQ(s.mg, 600);
    EXPECT_EQ(s.eg, 1125);

    // Queen a1: 17 safe squares, n = 26.
    Board a = boardFromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
    s = termScores(
        a, e, [](Eval&) {}, [&](Eval& x) { x.evalQueens<White>(a); });
    EXPECT_EQ(s.mg, 624);
    EXPECT_EQ(s.eg, 1170);

    // Attacked by the b3 pawn (middle game only): a1, a3..a8, b1, b2..h2 and
    // b3 less c2, which the pawn covers: 15 safe squares.
    Board p = boardFromFen("4k3/8/8/8/8/1p6/Q7/4K3 w - - 0 1");
    s = termScores(
        p, e, [](Eval&) {}, [&](Eval& x) { x.evalQueens<White>(p); });
    EXPECT_EQ(s.mg, 24 * 24 - 389);
    EXPECT_EQ(s.eg, 45 * 24);
}

TEST(KingTerms, ShieldZoneAndPassedDistance) {
    const struct {
        const char* fen;
        const char* note;
        Scores expected;
        bool blackRooks, blackQueens;
    } cases[] = {
        {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", "shield f2 g2 h2", {672, 0}, false, false},
        {"6k1/8/8/8/8/7P/5PP1/6K1 w - - 0 1", "shield with h3", {645, 0}, false, false},
        {"6k1/8/8/8/8/8/5PPP/2r3K1 w - - 0 1", "rook c1 hits f1", {672 - 79, 0}, true, false},
        {"6k1/8/8/8/8/8/5PPP/2q3K1 w - - 0 1",
         "queen c1 hits f1, doubled",
         {672 - 120, 0},
         false,
         true},
        {"6k1/8/8/8/8/8/2P5/6K1 w - - 0 1", "passed c2 four squares away", {0, -114}, false, false},
        {"8/8/8/4P3/3PK3/8/8/7k w - - 0 1", "king e4 with d4 and e5", {2 * 224, 0}, false, false},
    };
    for (const auto& c : cases) {
        Board b = boardFromFen(c.fen);
        Eval e;
        auto earlier = [&](Eval& x) {
            if (c.blackRooks) x.evalRooks<Black>(b);
            if (c.blackQueens) x.evalQueens<Black>(b);
        };
        Scores s = termScores(b, e, earlier, [&](Eval& x) { x.evalKing<White>(b); });
        EXPECT_EQ(s.mg, c.expected.mg) << c.note;
        EXPECT_EQ(s.eg, c.expected.eg) << c.note;
        EXPECT_EQ(e.attacks[White][King], kingAttacks[b.kingSquare[White]]) << c.note;
    }
}

TEST(KingTerms, NoPassedPawnNoDistanceTerm) {
    // Black has no passed pawn (and no pawn at all): its king term adds nothing.
    Board b = boardFromFen("k7/8/8/8/8/8/2P5/6K1 w - - 0 1");
    Eval e;
    Scores s = termScores(
        b, e, [](Eval&) {}, [&](Eval& x) { x.evalKing<Black>(b); });
    EXPECT_EQ(s.mg, 0);
    EXPECT_EQ(s.eg, 0);
}

} // namespace
