// Invariants of make/unmake, gives-check and the generators, checked over
// whole move trees and random playouts from varied positions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/test_support.h"
#include "search/movepicker.h"

using namespace quill;
using quill::test::legalMoves;

namespace {

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
    "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9",
    // King and rook already on their castling destinations, rook between king and target.
    "1r4kr/8/8/8/8/8/8/1R4KR w BHbh - 0 1",
    "4k3/8/8/8/8/8/8/rR1K4 w B - 0 1",
    "1k6/8/8/8/8/8/8/1K2R3 w E - 0 1",
    "r3k2r/8/8/8/8/8/8/R4RK1 w Aka - 0 1",
    "8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1",
    "3k4/8/8/2Pp3r/8/8/8/K7 w - d6 0 1",
    "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
    "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1",
    // In check: by a slider that a double push uncovered, by the pushed pawn,
    // and twice.
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    "8/8/8/4k3/1Pp5/8/8/Q3K3 b - b3 0 1",
    "4k3/8/8/8/1b6/8/8/r3K2R w K - 0 1",
    "r3k2r/8/8/8/8/8/3p4/R3K2R w KQkq - 0 1",
};

// Every field of the board; the evasion mask only where it means something.
::testing::AssertionResult sameBoard(const Board& a, const Board& b) {
    if (a.key != b.key) return ::testing::AssertionFailure() << "key";
    if (a.pawnKey != b.pawnKey) return ::testing::AssertionFailure() << "pawnKey";
    for (int w = 0; w < 13; ++w)
        if (a.words[w] != b.words[w]) return ::testing::AssertionFailure() << "word " << w;
    if (a.inCheck != b.inCheck) return ::testing::AssertionFailure() << "inCheck";
    if (a.inCheck && a.evasionMask != b.evasionMask)
        return ::testing::AssertionFailure() << "evasionMask";
    if (std::memcmp(a.squares, b.squares, sizeof a.squares))
        return ::testing::AssertionFailure() << "squares";
    if (a.psqMid != b.psqMid || a.psqEnd != b.psqEnd) return ::testing::AssertionFailure() << "psq";
    if (a.nonPawnMaterial[0] != b.nonPawnMaterial[0] ||
        a.nonPawnMaterial[1] != b.nonPawnMaterial[1])
        return ::testing::AssertionFailure() << "nonPawnMaterial";
    if (a.kingSquare[0] != b.kingSquare[0] || a.kingSquare[1] != b.kingSquare[1])
        return ::testing::AssertionFailure() << "kingSquare";
    if (a.sideToMove != b.sideToMove || a.epSquare != b.epSquare ||
        a.halfmoveClock != b.halfmoveClock)
        return ::testing::AssertionFailure() << "side, ep or clock";
    if (a.castleRights[0] != b.castleRights[0] || a.castleRights[1] != b.castleRights[1])
        return ::testing::AssertionFailure() << "castleRights";
    return ::testing::AssertionSuccess();
}

// The position after a move against a recomputation of the same placement.
void checkAfterMove(const Board& b, bool givesCheck, Move m, const Board& before) {
    Board r = b;
    r.recompute();
    ASSERT_TRUE(sameBoard(b, r)) << before.fen() << " move " << m;
    ASSERT_EQ(givesCheck, r.inCheck != 0) << before.fen() << " move " << m;
    ASSERT_EQ(b.chess960, before.chess960);
    ASSERT_EQ(b.moveNumber, before.moveNumber);
}

// Every value that the validity test (or, with `killer`, the killer test)
// accepts, by brute force over squares, promotion fields and flags.
std::set<Move> validByBruteForce(const Board& b, bool killer = false) {
    Bitboard pinned = b.pinnedPieces(b.sideToMove, b.kingSquare[b.sideToMove]);
    std::set<Move> valid;
    static const Move Flags[] = {0, MoveCapture, MoveEnPassant, MoveCastling};
    static const Move Promos[] = {0, 2, 3, 4, 5};
    for (Move from = 0; from < 64; ++from)
        for (Move to = 0; to < 64; ++to)
            for (Move f : Flags)
                for (Move p : Promos) {
                    Move m = from | to << 6 | p << 12 | f;
                    bool ok = killer ? (b.inCheck ? b.isValidKillerInCheck(m, pinned)
                                                  : b.isValidKiller(m, pinned))
                                     : b.isValidMove(m);
                    if (ok) valid.insert(m);
                }
    return valid;
}

void walk(Board& b, int depth) {
    Board before = b;
    MoveGen gen(b);
    Bitboard pinned = b.pinnedPieces(b.sideToMove, b.kingSquare[b.sideToMove]);
    std::set<Move> seen;
    int count = b.countLegalMoves();
    while (Move m = gen.next()) {
        ASSERT_TRUE(seen.insert(m).second) << "twice: " << m << " in " << b.fen();
        ASSERT_TRUE(b.inCheck ? b.isValidMoveInCheck(m, pinned) : b.isValidMove(m, pinned))
            << m << " in " << b.fen();
        bool check = b.givesCheck(m, gen.discoverers());
        UndoInfo undo;
        b.makeMove(m, undo, check);
        checkAfterMove(b, check, m, before);
        if (::testing::Test::HasFatalFailure()) return;
        if (depth > 1) walk(b, depth - 1);
        b.unmakeMove(undo);
        ASSERT_TRUE(sameBoard(b, before)) << "unmake of " << m << " in " << before.fen();
    }
    // The counter that perft uses on its last ply agrees with the generator.
    ASSERT_EQ(count, int(seen.size())) << b.fen();
}

} // namespace

TEST(MoveInvariants, TreeWalk) {
    for (const char* fen : Positions) {
        Board b;
        ASSERT_TRUE(b.fromFen(fen)) << fen;
        walk(b, 3);
        if (HasFatalFailure()) return;
    }
}

// The generator's moves are exactly the values the validity test accepts:
// two independent descriptions of the legal moves must agree.
TEST(MoveInvariants, GeneratorMatchesValidityTest) {
    for (const char* fen : Positions) {
        Board root;
        ASSERT_TRUE(root.fromFen(fen));
        std::vector<Board> boards{root};
        for (Move m : legalMoves(root)) {
            Board child = root;
            UndoInfo undo;
            child.play(m, undo);
            boards.push_back(child);
            if (boards.size() > 6) break;
        }
        for (const Board& b : boards) {
            auto generated = legalMoves(b);
            std::set<Move> generatedSet(generated.begin(), generated.end());
            EXPECT_EQ(generatedSet, validByBruteForce(b)) << b.fen();
            // Killers: the legal moves without capture, promotion or castling.
            std::set<Move> quiet;
            for (Move m : generated)
                if (!(m & (MoveCapture | MoveEnPassant | MoveCastling)) && !movePromo(m))
                    quiet.insert(m);
            EXPECT_EQ(quiet, validByBruteForce(b, true)) << b.fen();
        }
    }
}

TEST(MoveInvariants, RandomPlayouts) {
    std::mt19937 rng(12345);
    for (const char* fen : Positions) {
        for (int game = 0; game < 4; ++game) {
            Board b;
            ASSERT_TRUE(b.fromFen(fen));
            std::vector<std::pair<Board, UndoInfo>> trail;
            for (int ply = 0; ply < 160; ++ply) {
                auto moves = legalMoves(b);
                Board before = b;
                UndoInfo undo;
                if (!b.inCheck && rng() % 10 == 0) {
                    b.makeNullMove(undo);
                    Board r = b;
                    r.recompute();
                    ASSERT_TRUE(sameBoard(b, r)) << "null move in " << before.fen();
                } else {
                    if (moves.empty()) break;
                    Move m = moves[rng() % moves.size()];
                    Bitboard disc =
                        b.discoveredCandidates(b.sideToMove, b.kingSquare[~b.sideToMove]);
                    bool check = b.givesCheck(m, disc);
                    b.makeMove(m, undo, check);
                    checkAfterMove(b, check, m, before);
                    if (HasFatalFailure()) return;
                }
                trail.emplace_back(before, undo);
            }
            // Take everything back in order.
            while (!trail.empty()) {
                b.unmakeMove(trail.back().second);
                ASSERT_TRUE(sameBoard(b, trail.back().first)) << trail.back().first.fen();
                trail.pop_back();
            }
        }
    }
}

// Every position of both suites (the standard one three plies deep, the
// Chess960 one two): the same invariants, and the last-ply counter against
// the generator at every node.
TEST(SlowMoveInvariants, SuiteTreeWalks) {
    for (const char* name : {"perftsuite.epd", "chess960.epd"}) {
        std::ifstream in(std::string(QUILL_TEST_DATA) + "/" + name);
        std::string line;
        int positions = 0;
        while (std::getline(in, line)) {
            Board b;
            ASSERT_TRUE(b.fromFen(line.substr(0, line.find(';')))) << line;
            walk(b, std::string(name) == "perftsuite.epd" ? 3 : 2);
            if (HasFatalFailure()) return;
            ++positions;
        }
        EXPECT_GT(positions, 100) << name;
    }
}
