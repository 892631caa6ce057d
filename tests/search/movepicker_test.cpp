// The pseudo-legal generators' order and classes, and MoveGen's stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../support/test_support.h"
#include "search/movepicker.h"

using namespace quill;
using quill::test::boardFromFen;
using quill::test::sq;

namespace {

std::string text(Move m) {
    std::string s;
    s += char('a' + fileOf(moveFrom(m)));
    s += char('8' - rowOf(moveFrom(m)));
    s += char('a' + fileOf(moveTo(m)));
    s += char('8' - rowOf(moveTo(m)));
    if (movePromo(m)) s += " pnbrq"[movePromo(m)];
    if (m & MoveCapture) s += 'x';
    if (m & MoveEnPassant) s += 'e';
    if (m & MoveCastling) s += 'c';
    return s;
}

std::string join(const Move* list, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += text(list[i]);
    }
    return s;
}

std::vector<Move> drain(MoveGen& gen) {
    std::vector<Move> out;
    while (Move m = gen.next()) out.push_back(m);
    return out;
}

std::vector<Move> drain(const Board& b, PickMode mode, Move hash = 0, Move k1 = 0, Move k2 = 0,
                        const HistoryTable* history = nullptr) {
    Move hints[3] = {hash, k1, k2};
    MoveGen gen(b, hints, history, mode);
    return drain(gen);
}

std::string joinMoves(const std::vector<Move>& moves) {
    return join(moves.data(), int(moves.size()));
}

std::set<Move> legalSet(const Board& b) {
    MoveGen gen(b);
    auto v = drain(gen);
    return {v.begin(), v.end()};
}

} // namespace

TEST(Generators, StartPositionOrder) {
    Board b;
    b.reset();
    Move list[MaxMoves];
    EXPECT_EQ(join(list, b.genQuiets(list)),
              "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 "
              "b1a3 b1c3 g1f3 g1h3");
    EXPECT_EQ(b.genCaptures(list), 0);
}

TEST(Generators, PromotionsAndEnPassant) {
    Board b = boardFromFen("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    Move list[MaxMoves];
    EXPECT_EQ(join(list, b.genCaptures(list)),
              "b7a8qx b7a8nx b7a8bx b7a8rx b7b8q b7b8n b7b8b b7b8r");
    EXPECT_EQ(join(list, b.genQuiescenceCaptures(list)), "b7a8qx b7b8q");
    Board ep = boardFromFen("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(join(list, ep.genCaptures(list)), "c5d6e e5d6e");
}

TEST(Generators, Evasions) {
    Move list[MaxMoves];
    // Double check (rook e8 and bishop a5): king moves only, in square order.
    Board dbl = boardFromFen("4r2k/8/8/b7/8/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(dbl.inCheck);
    EXPECT_EQ(dbl.evasionMask, 0u);
    EXPECT_EQ(join(list, dbl.genEvasions(list)), "e1d2 e1e2 e1f2 e1d1 e1f1");
    // Knight check: the mask is the knight; no blocks.
    Board kn = boardFromFen("4k3/8/8/8/8/3n4/8/R3K3 w - - 0 1");
    ASSERT_TRUE(kn.inCheck);
    EXPECT_EQ(kn.evasionMask, squareBit[sq("d3")]);
    EXPECT_EQ(join(list, kn.genEvasions(list)), "e1d2 e1e2 e1f2 e1d1 e1f1");
    // Rook check along the file: blocks and captures, then king moves.
    Board rk = boardFromFen("4r1k1/8/8/8/8/8/1B6/R3K3 w - - 0 1");
    EXPECT_EQ(join(list, rk.genEvasions(list)), "b2e5 e1d2 e1e2 e1f2 e1d1 e1f1");
}

TEST(Generators, QuietChecks) {
    Move list[MaxMoves];
    // The knight on e4 discovers the rook: all its quiet moves check.
    Board b = boardFromFen("4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1");
    Bitboard disc = b.discoveredCandidates(White, b.kingSquare[Black]);
    int n = b.genQuietChecks(list, disc);
    EXPECT_EQ(n, 8);
    // Each generated move really checks, and every quiet checking move is generated.
    Board c = boardFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (Board* pos : {&b, &c}) {
        disc = pos->discoveredCandidates(pos->sideToMove, pos->kingSquare[~pos->sideToMove]);
        n = pos->genQuietChecks(list, disc);
        std::set<Move> generated;
        Bitboard pinned = pos->pinnedPieces(pos->sideToMove, pos->kingSquare[pos->sideToMove]);
        for (int i = 0; i < n; ++i)
            if (isCastling(list[i]) || pos->isLegal(list[i], pinned)) generated.insert(list[i]);
        std::set<Move> expected;
        for (Move m : legalSet(*pos)) {
            if (m & 0x37000) continue; // captures and promotions
            Board after = *pos;
            UndoInfo u;
            after.makeMove(m, u, pos->givesCheck(m, disc));
            after.recompute();
            if (after.inCheck) expected.insert(m);
        }
        EXPECT_EQ(generated, expected) << pos->fen();
    }
}

TEST(MoveGenStages, StartPositionAllModes) {
    Board b;
    b.reset();
    auto legal = legalSet(b);
    EXPECT_EQ(legal.size(), 20u);
    auto search = drain(b, PickSearch);
    EXPECT_EQ(std::set<Move>(search.begin(), search.end()), legal);
    EXPECT_EQ(search.size(), 20u);
    // Equal history scores: descending move bits.
    EXPECT_TRUE(std::is_sorted(search.rbegin(), search.rend()));
}

TEST(MoveGenStages, HashMoveAndKillers) {
    Board b;
    b.reset();
    Move e4 = makeMove(SqE2, SqE4), d4 = makeMove(SqD2, SqD4), nf3 = makeMove(SqG1, SqF3);
    // Hash move equal to a killer comes once.
    auto moves = drain(b, PickSearch, e4, e4, d4);
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[0], e4);
    EXPECT_EQ(moves[1], d4);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), e4), 1);
    EXPECT_EQ(moves.size(), 20u);
    // Invalid hints are skipped and do not count as played.
    Move bogus = makeMove(SqE2, SqE5);
    moves = drain(b, PickSearch, bogus, makeMove(SqE7, SqE5), nf3);
    EXPECT_EQ(moves[0], nf3);
    EXPECT_EQ(moves.size(), 20u);
    // A capture is never a killer.
    Board c = boardFromFen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    Move exd5 = makeMove(sq("e4"), sq("d5"), MoveCapture);
    moves = drain(c, PickSearch, 0, exd5, 0);
    EXPECT_EQ(moves[0], exd5); // from the capture stage
    EXPECT_EQ(std::count(moves.begin(), moves.end(), exd5), 1);
    // Hash move with ordering bits on it comes out masked.
    moves = drain(b, PickSearch, nf3 | 123u << 18);
    EXPECT_EQ(moves[0], nf3);
}

TEST(MoveGenStages, CaptureOrderAndBadCaptures) {
    // Rook takes a defended pawn (bad), pawn takes knight (good), a quiet promotion.
    Board b = boardFromFen("4k3/P7/2p5/1n1p4/2P5/8/8/3RK3 w - - 0 1");
    auto moves = drain(b, PickSearch);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(text(moves[0]), "c4b5x");
    EXPECT_EQ(text(moves[1]), "c4d5x");
    // Promotions after all captures, queen first.
    EXPECT_EQ(text(moves[2]), "a7a8q");
    // The bad capture comes last, after every quiet move.
    EXPECT_EQ(text(moves.back()), "d1d5x");
    EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), legalSet(b));
    EXPECT_EQ(moves.size(), legalSet(b).size());
    // Quiescence: good captures and the queen promotion only.
    EXPECT_EQ(joinMoves(drain(b, PickQuiescence)), "c4b5x c4d5x a7a8q");
}

TEST(MoveGenStages, QuietOrderFollowsHistory) {
    Board b;
    b.reset();
    HistoryTable h;
    clearHistory(h);
    h.entry[White][Knight][SqC3] = 300;
    h.entry[White][Pawn][SqH3] = -300;
    auto moves = drain(b, PickSearch, 0, 0, 0, &h);
    EXPECT_EQ(moves.front(), makeMove(SqB1, SqC3));
    EXPECT_EQ(moves.back(), makeMove(SqH2, SqH3));

    // A long list under a table with many equal entries: descending history,
    // equal entries by descending move bits.
    Board m = boardFromFen("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 1");
    std::mt19937 rng(7);
    for (auto& side : h.entry)
        for (auto& type : side)
            for (auto& e : type) e = int16_t((int(rng() % 9) - 4) * 100);
    std::vector<std::pair<int, Move>> quiets;
    for (Move x : drain(m, PickSearch, 0, 0, 0, &h))
        if (isQuiet(x))
            quiets.push_back({h.at(White, pieceType(m.pieceOn(moveFrom(x))), moveTo(x)), x});
    EXPECT_GT(quiets.size(), 25u);
    EXPECT_TRUE(std::is_sorted(quiets.rbegin(), quiets.rend()));
}

TEST(MoveGenStages, InCheckAllModesGiveAllEvasions) {
    Board b = boardFromFen("4k3/8/8/8/8/3n4/4P3/R3K3 w Q - 0 1");
    ASSERT_TRUE(b.inCheck);
    auto legal = legalSet(b);
    for (PickMode mode : {PickSearch, PickQuiescence, PickQuiescenceChecks}) {
        auto moves = drain(b, mode);
        EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), legal) << mode;
        EXPECT_EQ(moves.size(), legal.size());
    }
}

TEST(MoveGenStages, QuiescenceCastlingAndChecks) {
    Board b = boardFromFen("5k2/8/8/8/8/8/3r4/4K2R w K - 0 1");
    auto qs = drain(b, PickQuiescence);
    ASSERT_EQ(qs.size(), 2u);
    EXPECT_EQ(text(qs[0]), "e1d2x");
    EXPECT_EQ(text(qs[1]), "e1g1c");
    // With checks: the quiet checks after the captures, castling included (rook f1 faces f8).
    auto qc = drain(b, PickQuiescenceChecks);
    EXPECT_EQ(text(qc[0]), "e1d2x");
    std::set<std::string> rest;
    for (size_t i = 1; i < qc.size(); ++i) rest.insert(text(qc[i]));
    EXPECT_EQ(rest, (std::set<std::string>{"h1h8", "h1f1", "e1g1c"}));
}

TEST(MoveGenStages, NoLegalMoves) {
    for (const char* fen : {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "k7/1R6/1K6/8/8/8/8/8 b - - 0 1"}) {
        Board b = boardFromFen(fen);
        for (PickMode mode : {PickSearch, PickLegal, PickQuiescence, PickQuiescenceChecks}) {
            Move hints[3] = {0, 0, 0};
            MoveGen gen(b, hints, nullptr, mode);
            EXPECT_EQ(gen.next(), 0u) << fen << " mode " << mode;
            EXPECT_EQ(gen.next(), 0u);
        }
    }
}

// Over varied positions: mode 0 yields every legal move once; mode 2 the
// captures and queen promotions that do not lose material; mode 3 adds the
// quiet checks.
TEST(MoveGenStages, ModesYieldTheirClasses) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    };
    for (const char* fen : fens) {
        Board b = boardFromFen(fen);
        auto legal = legalSet(b);
        auto all = drain(b, PickSearch, *legal.begin(), *legal.rbegin(), 0);
        EXPECT_EQ(all.size(), legal.size()) << fen;
        EXPECT_EQ(std::set<Move>(all.begin(), all.end()), legal) << fen;

        Bitboard disc = b.discoveredCandidates(b.sideToMove, b.kingSquare[~b.sideToMove]);
        std::set<Move> qsExpected, qcExpected;
        for (Move m : legal) {
            PieceType promo = movePromo(m);
            bool tactical = promo == Queen || (isCapture(m) && promo == NoPiece);
            if (tactical && b.see(m) >= 0) {
                qsExpected.insert(m);
                qcExpected.insert(m);
            }
            if (isCastling(m)) qsExpected.insert(m);
            if (!(m & 0x37000) && b.givesCheck(m, disc)) qcExpected.insert(m);
        }
        auto qs = drain(b, PickQuiescence);
        EXPECT_EQ(std::set<Move>(qs.begin(), qs.end()), qsExpected) << fen;
        auto qc = drain(b, PickQuiescenceChecks);
        EXPECT_EQ(std::set<Move>(qc.begin(), qc.end()), qcExpected) << fen;
    }
}

// Whatever the hints hold, no move comes out twice: each legal move of the
// position in turn as hash move and as either killer, quiet promotions
// (which the capture stage hands out too) and in-check positions included.
TEST(MoveGenStages, NoMoveTwiceWithAnyHints) {
    const char* fens[] = {
        "8/PPP5/4k3/8/8/8/4Kppp/8 w - - 1 1",
        "8/PPP5/4k3/8/8/8/4Kppp/8 b - - 1 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "3r3k/1P6/8/8/8/8/8/3K4 w - - 0 1",
        "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1",
    };
    for (const char* fen : fens) {
        Board b = boardFromFen(fen);
        auto legal = legalSet(b);
        std::vector<Move> hints(legal.begin(), legal.end());
        hints.push_back(0);
        for (Move h : hints)
            for (PickMode mode : {PickSearch, PickQuiescence, PickQuiescenceChecks}) {
                for (auto [hash, k1, k2] : {std::tuple{h, h, 0u}, std::tuple{0u, h, h},
                                            std::tuple{0u, 0u, h}, std::tuple{hints[0], h, 0u}}) {
                    auto moves = drain(b, mode, hash, k1, k2);
                    std::set<Move> seen(moves.begin(), moves.end());
                    EXPECT_EQ(seen.size(), moves.size())
                        << fen << " mode " << mode << " hints " << text(hash) << " " << text(k1)
                        << " " << text(k2) << ": " << joinMoves(moves);
                    for (Move m : moves) EXPECT_TRUE(legal.count(m)) << fen << " " << text(m);
                    if (mode == PickSearch) {
                        EXPECT_EQ(seen, legal) << fen;
                    }
                }
            }
    }
}
