// The prober against answers read from the same files by an independent
// prober, and against the rules of chess.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include <thread>

#include "core/notation.h"
#include "syzygy_fixture.h"

namespace quill {
namespace {

using test::randomEndingPosition;

// Each test loads tables of its own, which no other test and no search sees.
class Tablebase : public ::testing::Test {
  protected:
    tablebase::Tablebases tables;
};
class SlowTablebase : public Tablebase {};

// The endings of the folder whose every position can be probed, children
// included.
std::vector<std::string> endingNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test::syzygyFolder()))
        if (entry.path().extension() == ".rtbw" &&
            test::endingIsClosed(entry.path().stem().string()))
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct KnownAnswer {
    const char* fen;
    tablebase::Wdl wdl;
    int dtz;
    std::set<std::string> winningMoves; // coordinate moves
};

TEST_F(Tablebase, KnownAnswers) {
    QUILL_NEED_SYZYGY();
    std::vector<KnownAnswer> answers = {
        {"8/8/8/8/8/3k4/8/3KQ3 w - - 0 1",
         tablebase::WdlWin,
         9,
         {"d1c1", "e1f1", "e1g1", "e1h1", "e1d2", "e1e2", "e1f2", "e1g3", "e1b4", "e1h4", "e1a5",
          "e1e5", "e1e6", "e1e7", "e1e8"}},
        {"8/8/8/8/8/3k4/8/3KR3 b - - 0 1", tablebase::WdlLoss, -28, {}},
        {"8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", tablebase::WdlDraw, 0, {}},
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", tablebase::WdlWin, 3, {"e6d6", "e6f6"}},
        {"k7/8/1K6/r7/8/8/8/3R4 w - - 0 1",
         tablebase::WdlWin,
         1,
         {"b6a5", "d1c1", "d1e1", "d1f1", "d1g1", "d1h1", "d1d2", "d1d3", "d1d4", "d1d6", "d1d7",
          "d1d8"}},
    };
    // Lucena's position, where the 5-piece tables are there.
    if (test::hasTable("KRPvKR"))
        answers.push_back({"1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
                           tablebase::WdlWin,
                           15,
                           {"c1b1", "c1d1", "c1e1", "c1f1", "c1g1", "c1h1", "c1c3", "c1c4", "c1c5",
                            "c1c6", "c1c7", "c1c8"}});
    for (const KnownAnswer& answer : answers) {
        SCOPED_TRACE(answer.fen);
        Board board;
        ASSERT_TRUE(board.fromFen(answer.fen));
        tablebase::Wdl wdl;
        int dtz;
        ASSERT_TRUE(tables.probeWdl(board, wdl));
        ASSERT_TRUE(tables.probeDtz(board, dtz));
        EXPECT_EQ(wdl, answer.wdl);
        EXPECT_EQ(dtz, answer.dtz);

        Move moves[MaxMoves];
        int ranks[MaxMoves], distances[MaxMoves];
        int count = board.genLegal(moves);
        ASSERT_TRUE(tables.rankRootMoves(board, moves, count, true, ranks, distances));
        // The winning moves, and the best ranked of them at the position's
        // distance.
        std::set<std::string> winning;
        int shortest = 1 << 20;
        for (int i = 0; i < count; ++i) {
            if (tablebase::rankResult(ranks[i]) != tablebase::WdlWin) continue;
            winning.insert(formatCoordMove(board, moves[i], false));
            shortest = std::min(shortest, distances[i]);
        }
        EXPECT_EQ(winning, answer.winningMoves);
        const int best = *std::max_element(ranks, ranks + count);
        EXPECT_EQ(tablebase::rankResult(best), answer.wdl);
        for (int i = 0; i < count && answer.wdl == tablebase::WdlWin; ++i) {
            if (ranks[i] != best) continue;
            EXPECT_EQ(distances[i], answer.dtz);
        }
        if (answer.wdl == tablebase::WdlWin) {
            EXPECT_EQ(shortest, answer.dtz);
        }
    }
}

// The fifty-move rule from the halfmove clock: a win nine plies from zeroing
// still comes in time at 91, no longer at 92 (where the shortest win beyond
// the rule still ranks first).
TEST_F(Tablebase, RootRanksCountTheHalfmoveClock) {
    QUILL_NEED_SYZYGY();
    const struct {
        const char* fen;
        std::set<std::string> best;
        tablebase::Wdl result;
    } cases[] = {
        {"8/8/8/8/8/3k4/8/3KQ3 w - - 91 1", {"e1e5"}, tablebase::WdlWin},
        {"8/8/8/8/8/3k4/8/3KQ3 w - - 92 1", {"e1e5"}, tablebase::WdlCursedWin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        Board board;
        ASSERT_TRUE(board.fromFen(c.fen));
        Move moves[MaxMoves];
        int ranks[MaxMoves], distances[MaxMoves];
        int count = board.genLegal(moves);
        ASSERT_TRUE(tables.rankRootMoves(board, moves, count, true, ranks, distances));
        int best = *std::max_element(ranks, ranks + count);
        std::set<std::string> kept;
        for (int i = 0; i < count; ++i)
            if (ranks[i] == best) kept.insert(formatCoordMove(board, moves[i], false));
        EXPECT_EQ(kept, c.best);
        EXPECT_EQ(tablebase::rankResult(best), c.result);
    }
}

// The files hold no en-passant rights: a capture en passant that wins or
// saves the game must be found by the probe itself (answers read with
// Debian's fathom).
TEST_F(Tablebase, EnPassantCaptures) {
    QUILL_NEED_SYZYGY();
    const struct {
        const char* fen;
        tablebase::Wdl wdl;
        int dtz;
    } cases[] = {
        // Without the right: a draw, a draw, a loss in 5, a win.
        {"8/8/8/8/3pP3/8/8/K6k b - e3 0 1", tablebase::WdlWin, 1},
        {"K7/8/8/6k1/1pP5/8/8/8 b - c3 0 1", tablebase::WdlWin, 1},
        {"8/8/8/8/1pP4k/8/8/K7 b - c3 0 1", tablebase::WdlDraw, 0},
        {"7K/8/8/8/4Pp2/8/8/k7 b - e3 0 2", tablebase::WdlWin, 1},
    };
    for (const auto& c : cases) {
        Board board;
        ASSERT_TRUE(board.fromFen(c.fen)) << c.fen;
        tablebase::Wdl wdl;
        int dtz;
        ASSERT_TRUE(tables.probeWdl(board, wdl) && tables.probeDtz(board, dtz)) << c.fen;
        EXPECT_EQ(wdl, c.wdl) << c.fen;
        EXPECT_EQ(dtz, c.dtz) << c.fen;
    }
}

// The result of a position from its moves: the best over them of the
// negated result after each (without the fifty-move rule: cursed wins are
// wins), mates and stalemates at the leaves. And a won position's distance
// to zeroing n > 1 is one more than the shortest loss it can move into;
// tables that store distances in moves rather than plies read up to one ply
// long, so there parent and child may each be one off.
void checkAgainstChildren(const tablebase::Tablebases& tables, const Board& position,
                          int& checked) {
    Board board = position;
    tablebase::Wdl wdl;
    int dtz;
    ASSERT_TRUE(tables.probeWdl(board, wdl)) << board.fen();
    ASSERT_TRUE(tables.probeDtz(board, dtz)) << board.fen();
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    Move moves[MaxMoves];
    int count = board.genLegal(moves);
    int best = -2, shortestLoss = 1 << 20;
    bool zeroingWin = false;
    for (int i = 0; i < count; ++i) {
        Move m = moves[i] & MoveMask;
        bool zeroing = isCapture(m) || pieceType(board.pieceOn(moveFrom(m))) == Pawn;
        UndoInfo undo;
        board.play(m, undo);
        int value = 0, childDtz = 0;
        if (popCount(board.occupancy()) > 2) {
            tablebase::Wdl child;
            ASSERT_TRUE(tables.probeWdl(board, child)) << board.fen();
            value = -sign(child);
            if (!zeroing) {
                ASSERT_TRUE(tables.probeDtz(board, childDtz)) << board.fen();
            }
        }
        board.unmakeMove(undo);
        best = std::max(best, value);
        if (value > 0 && zeroing) zeroingWin = true;
        if (value > 0 && !zeroing) shortestLoss = std::min(shortestLoss, -childDtz);
    }
    int expected = count == 0 ? (board.inCheck ? -1 : 0) : best;
    ASSERT_EQ(sign(wdl), expected) << board.fen();
    ASSERT_EQ(sign(dtz), expected) << board.fen();
    if (dtz > 1 && !zeroingWin) {
        // A cursed win counts 100 more; its child may be a plain loss.
        int distance = dtz > 100 && shortestLoss <= 100 ? dtz - 100 : dtz;
        ASSERT_LE(std::abs(distance - (shortestLoss + 1)), 1) << board.fen();
    }
    ++checked;
}

void checkRandomPositions(const tablebase::Tablebases& tables, int perEnding, uint64_t seed) {
    std::mt19937_64 rng(seed);
    for (const std::string& name : endingNames()) {
        SCOPED_TRACE(name);
        int checked = 0;
        for (int i = 0; i < perEnding; ++i) {
            checkAgainstChildren(tables, randomEndingPosition(name, rng), checked);
            if (::testing::Test::HasFatalFailure()) return;
        }
        EXPECT_EQ(checked, perEnding);
    }
}

TEST_F(Tablebase, AgreesWithTheRulesOfChess) {
    QUILL_NEED_SYZYGY();
    checkRandomPositions(tables, 150, 1);
}

// Search threads open the files on their first probes, all at once: each
// file is opened once and every thread gets the answers one thread gets.
TEST_F(Tablebase, ThreadsOpenTheFilesTogether) {
    QUILL_NEED_SYZYGY();
    std::vector<Board> positions;
    std::mt19937_64 rng(3);
    for (const std::string& name : endingNames())
        for (int i = 0; i < 8; ++i) positions.push_back(randomEndingPosition(name, rng));
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            // Each thread in its own order, so that first probes collide.
            for (size_t k = 0; k < positions.size(); ++k) {
                const Board& board = positions[(k * (2 * t + 1)) % positions.size()];
                tablebase::Wdl wdl = tablebase::WdlDraw;
                int dtz = 0;
                bool found = tables.probeWdl(board, wdl) && tables.probeDtz(board, dtz);
                seen[t].push_back(found ? int(wdl) * 10000 + dtz : 99999);
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < seen.size(); ++t)
        for (size_t k = 0; k < positions.size(); ++k) {
            const Board& board = positions[(k * (2 * t + 1)) % positions.size()];
            tablebase::Wdl wdl;
            int dtz;
            ASSERT_TRUE(tables.probeWdl(board, wdl) && tables.probeDtz(board, dtz));
            EXPECT_EQ(seen[t][k], int(wdl) * 10000 + dtz) << board.fen();
        }
}

TEST_F(SlowTablebase, AgreesWithTheRulesOfChessOnManyPositions) {
    QUILL_NEED_SYZYGY();
    checkRandomPositions(tables, 4000, 2);
}

} // namespace
} // namespace quill
