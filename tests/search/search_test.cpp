// The search end to end on small positions: mates with exact scores and
// mating lines, draws in the tree, limits, root restriction and MultiPV.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "../support/test_support.h"
#include "search/movepicker.h"
#include "search/search.h"
#include "tools/bench.h"

namespace quill {
namespace {

using test::legalMove;
using test::playMove;

struct KeptReport {
    SearchReport report;
    std::vector<Move> pv;
};

struct Searcher {
    std::unique_ptr<Search> search = std::make_unique<Search>();
    TransTable tt;
    std::vector<KeptReport> reports;
    Board root;
    GameKeys keys;

    Searcher() {
        EXPECT_TRUE(tt.resize(1 << 20));
        tt.clear();
        search->setTable(&tt);
        search->setCallback(
            [](SearchReport& r, void* context, Search&) {
                KeptReport k{r, {}};
                if (r.flags & ReportPV) k.pv.assign(r.pv, r.pv + r.pvLength);
                static_cast<Searcher*>(context)->reports.push_back(k);
            },
            this);
    }

    // Sets the position as a new game would: it is the first of the game.
    void setPosition(const char* fen) {
        ASSERT_TRUE(root.fromFen(fen)) << fen;
        keys.clearKeys();
        keys.pushKey(root.key, true);
    }

    int run(const char* fen, SearchLimits limits) {
        setPosition(fen);
        return go(limits);
    }
    int go(const SearchLimits& limits) {
        reports.clear();
        return search->iterate(root, keys, limits, false);
    }
    static SearchLimits toDepth(int depth) {
        SearchLimits l;
        l.depth = int8_t(depth);
        return l;
    }
    // The principal-variation reports of the deepest iteration.
    std::vector<KeptReport> lastLines() const {
        int deepest = 0;
        for (const KeptReport& k : reports)
            if (k.report.flags & ReportPV) deepest = std::max<int>(deepest, k.report.depth);
        std::vector<KeptReport> out;
        for (const KeptReport& k : reports)
            if ((k.report.flags & ReportPV) && k.report.depth == deepest) out.push_back(k);
        return out;
    }
    const SearchReport* result() const {
        for (const KeptReport& k : reports)
            if (k.report.flags & ReportBestMove) return &k.report;
        return nullptr;
    }
};

bool isCheckmate(const Board& board) {
    MoveGen gen(board);
    return board.inCheck && gen.next() == 0;
}

TEST(Search, MatesAreFoundWithExactScoresAndMatingLines) {
    struct Case {
        const char* fen;
        int moves;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2},
        {"2k5/8/1K6/8/8/8/8/7R w - - 0 1", 2},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Searcher s;
        int score = s.run(c.fen, Searcher::toDepth(2 * c.moves + 2));
        EXPECT_EQ(score, ScoreInfinity - (2 * c.moves - 1));
        std::vector<KeptReport> lines = s.lastLines();
        ASSERT_FALSE(lines.empty());
        const KeptReport& best = lines.back();
        EXPECT_EQ(best.report.score, score);
        ASSERT_EQ(best.pv.size(), size_t(2 * c.moves - 1));
        Board b = s.root;
        for (Move m : best.pv) playMove(b, m);
        EXPECT_TRUE(isCheckmate(b));
        ASSERT_NE(s.result(), nullptr);
        EXPECT_EQ(s.result()->bestMove, best.pv[0]);
    }
}

TEST(Search, NoMovesAtTheRoot) {
    for (const char* fen : {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", "k7/8/1Q6/8/8/8/8/7K b - - 0 1"}) {
        SCOPED_TRACE(fen);
        Searcher s;
        EXPECT_EQ(s.run(fen, Searcher::toDepth(4)), ScoreNone);
        ASSERT_NE(s.result(), nullptr);
        EXPECT_EQ(s.result()->flags, uint32_t(ReportBestMove));
        EXPECT_EQ(s.result()->bestMove, 0u);
    }
}

TEST(Search, DrawsInTheTreeScoreZero) {
    // a7 stalemates the black king; restricted to it the root scores 0.
    {
        Searcher s;
        s.setPosition("k7/8/PK6/8/8/8/8/8 w - - 0 1");
        SearchLimits l = Searcher::toDepth(4);
        l.searchMoves = {legalMove(s.root, "a6a7")};
        EXPECT_EQ(s.go(l), 0);
    }
    // Fifty-move rule: every reversible move ends the game, mate or not...
    {
        Searcher s;
        EXPECT_EQ(s.run("8/8/8/8/8/2k5/8/K6R w - - 99 80", Searcher::toDepth(5)), 0);
    }
    // ...but a mate on the hundredth half-move is still a mate.
    {
        Searcher s;
        EXPECT_EQ(s.run("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", Searcher::toDepth(4)),
                  ScoreInfinity - 1);
    }
    // Knights out and back: the game position before the root comes again.
    {
        Searcher s;
        s.setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        for (const char* text : {"g1f3", "g8f6", "f3g1"}) {
            playMove(s.root, legalMove(s.root, text));
            s.keys.pushKey(s.root.key, false);
        }
        SearchLimits l = Searcher::toDepth(4);
        l.searchMoves = {legalMove(s.root, "f6g8")};
        EXPECT_EQ(s.go(l), 0);
        ASSERT_FALSE(s.lastLines().empty());
        EXPECT_EQ(s.lastLines().back().pv.size(), 1u); // the line ends in the repetition
        // Without the game before the root the same move is searched on.
        s.keys.clearKeys();
        s.keys.pushKey(s.root.key, true);
        s.go(l);
        ASSERT_FALSE(s.lastLines().empty());
        EXPECT_GT(s.lastLines().back().pv.size(), 1u);
    }
}

TEST(Search, NullMoveSwitchChangesTheTree) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    Searcher on, off;
    off.search->setNullMove(false);
    on.run(fen, Searcher::toDepth(7));
    off.run(fen, Searcher::toDepth(7));
    EXPECT_NE(on.search->result().nodes, off.search->result().nodes);
    // The same search again on fresh tables repeats itself exactly.
    Searcher again;
    again.run(fen, Searcher::toDepth(7));
    EXPECT_EQ(again.search->result().nodes, on.search->result().nodes);
}

TEST(Search, NodeLimitStopsWithinOneCheckInterval) {
    Searcher s;
    SearchLimits l;
    l.nodes = 5000;
    s.run("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", l);
    uint64_t n = s.search->result().nodes;
    EXPECT_GE(n, 5000u);
    EXPECT_LT(n, 5000u + 1024u);
    ASSERT_NE(s.result(), nullptr);
    EXPECT_NE(s.result()->bestMove, 0u);
}

TEST(Search, DepthLimitAndIterationReports) {
    Searcher s;
    s.run("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", Searcher::toDepth(5));
    std::vector<int> depths;
    for (const KeptReport& k : s.reports)
        if (k.report.flags == (ReportDepth | ReportTime)) depths.push_back(k.report.depth);
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_FALSE(s.lastLines().empty());
    EXPECT_EQ(s.lastLines().back().report.depth, 5);
    ASSERT_NE(s.result(), nullptr);
    EXPECT_EQ(s.result()->bestMove, s.lastLines().back().pv[0]);
}

TEST(Search, SearchMovesRestrictTheRoot) {
    Searcher s;
    s.setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    SearchLimits l = Searcher::toDepth(5);
    Move a3 = legalMove(s.root, "a2a3"), h4 = legalMove(s.root, "h2h4");
    l.searchMoves = {a3, h4};
    s.go(l);
    EXPECT_EQ(s.search->rootMoves().count, 2u);
    for (const KeptReport& k : s.reports) {
        if (k.report.flags & ReportPV) {
            EXPECT_TRUE(k.pv[0] == a3 || k.pv[0] == h4);
        }
    }
    ASSERT_NE(s.result(), nullptr);
    EXPECT_TRUE(s.result()->bestMove == a3 || s.result()->bestMove == h4);
}

TEST(Search, MultiPvGivesDistinctLinesInScoreOrder) {
    Searcher s;
    SearchLimits l = Searcher::toDepth(5);
    l.multiPV = 3;
    s.run("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", l);
    std::vector<KeptReport> lines = s.lastLines();
    ASSERT_EQ(lines.size() % 3, 0u);
    ASSERT_GE(lines.size(), 3u);
    // The last block of three is the final state of the iteration.
    const KeptReport* last = &lines[lines.size() - 3];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(last[i].report.pvIndex, i);
        EXPECT_EQ(last[i].report.bound, BoundExact);
        ASSERT_FALSE(last[i].pv.empty());
    }
    EXPECT_NE(last[0].pv[0], last[1].pv[0]);
    EXPECT_NE(last[1].pv[0], last[2].pv[0]);
    EXPECT_NE(last[0].pv[0], last[2].pv[0]);
    EXPECT_GE(last[0].report.score, last[1].report.score);
    EXPECT_GE(last[1].report.score, last[2].report.score);
}

TEST(Search, TimedSearchEndsWithAMove) {
    Searcher s;
    SearchLimits l;
    l.softTime = 30;
    l.hardTime = 60;
    l.fixedTime = true;
    auto start = std::chrono::steady_clock::now();
    s.run("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", l);
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_NE(s.result(), nullptr);
    EXPECT_NE(s.result()->bestMove, 0u);
    // The clock ended it, not the depth: either a stop inside an iteration
    // or, on a slow machine, an iteration that ended after the fixed time
    // (the engine reads a millisecond clock).
    EXPECT_GE(elapsed, std::chrono::milliseconds(29));
}

// The clock is read every 1024 nodes while they are fast and after fewer
// when they are slow, so that no more than about a millisecond passes
// between two reads whatever a node costs.
TEST(Search, ClockStrideFollowsThePaceOfTheNodes) {
    struct Case {
        uint32_t stride;
        uint64_t gapUs;
        uint32_t next;
    } cases[] = {
        {FirstClockStride, 20, 2 * FirstClockStride}, // fast nodes: longer, step by step
        {512, 300, 1024},
        {ClockCheckInterval, 100, ClockCheckInterval}, // never beyond the interval
        {256, 700, 256},                               // about right: kept
        {256, ClockReadGapUs, 256},
        {1024, 1500, 512},     // slower: what fits into the gap, at once
        {1024, 400000, 2},     // pages supplied one by one: 0.4 ms a node
        {1024, 2000000000, 1}, // a whole stride asleep: every node
        {1, 5000, 1},          // never below one node
        {4, 1000000, 1},
        {ClockCheckInterval, 0, ClockCheckInterval},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextClockStride(c.stride, c.gapUs), c.next)
            << c.stride << " nodes in " << c.gapUs;
}

TEST(Search, AlmostNoTimeSearchesDepthOne) {
    Searcher s;
    SearchLimits l;
    l.softTime = -1;
    s.run("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", l);
    ASSERT_NE(s.result(), nullptr);
    EXPECT_NE(s.result()->bestMove, 0u);
    for (const KeptReport& k : s.reports) {
        if (k.report.flags & ReportPV) {
            EXPECT_EQ(k.report.depth, 1);
        }
    }
}

TEST(Search, ShortTimedSearchSendsOnlyTheLastLineAndTheMove) {
    Searcher s;
    SearchLimits l = Searcher::toDepth(4);
    l.softTime = 60000; // far more than depth 4 needs: the search ends within a second
    l.hardTime = 60000;
    s.run("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", l);
    ASSERT_EQ(s.reports.size(), 2u);
    EXPECT_TRUE(s.reports[0].report.flags & ReportPV);
    EXPECT_EQ(s.reports[0].report.depth, 4);
    EXPECT_EQ(s.reports[1].report.flags & ReportBestMove, uint32_t(ReportBestMove));
    EXPECT_EQ(s.reports[1].report.bestMove, s.reports[0].pv[0]);
}

TEST(Search, PonderSearchWaitsForTheHitBeforeItsMove) {
    struct Watch {
        std::atomic<int> results{0};
    } watch;
    auto search = std::make_unique<Search>();
    TransTable tt;
    search->setTable(&tt);
    search->setCallback(
        [](SearchReport& r, void* context, Search&) {
            if (r.flags & ReportBestMove) static_cast<Watch*>(context)->results.fetch_add(1);
        },
        &watch);
    Board root;
    root.reset();
    GameKeys keys;
    keys.setFirst(root.key);
    SearchLimits l = Searcher::toDepth(2);
    l.ponder = true;
    l.softTime = 1;
    std::thread worker([&] { search->iterate(root, keys, l, false); });
    search->waitUntilStarted();
    sleepMs(50); // depth 2 is long done: the search now waits
    EXPECT_EQ(watch.results.load(), 0);
    search->ponderHit();
    worker.join();
    EXPECT_EQ(watch.results.load(), 1);
}

// Every step of 100 Elo up to full strength buys a larger budget and at
// least as much of the clock; a setting between two rows lies between
// them, and full strength is reached before the top of the range and kept
// beyond it.
TEST(StrengthLimit, BudgetGrowsWithTheSetting) {
    uint32_t elo = 800;
    for (; strengthLimitFor(elo + 100).nodes != 0; elo += 100) {
        StrengthLimit lower = strengthLimitFor(elo), higher = strengthLimitFor(elo + 100);
        EXPECT_GT(lower.nodes, 0u) << elo;
        EXPECT_GT(higher.nodes, lower.nodes + lower.nodes / 10) << elo;
        EXPECT_GE(higher.timePercent, lower.timePercent) << elo;
        EXPECT_LE(higher.timePercent, 100u) << elo;
        StrengthLimit between = strengthLimitFor(elo + 50);
        EXPECT_GT(between.nodes, lower.nodes) << elo;
        EXPECT_LT(between.nodes, higher.nodes) << elo;
    }
    EXPECT_GE(elo, 2200u);
    EXPECT_LT(elo, 2500u);
    for (uint32_t full = elo + 100; full <= 4000; full += 100) {
        EXPECT_EQ(strengthLimitFor(full).nodes, 0u) << full;
        EXPECT_EQ(strengthLimitFor(full).timePercent, 100u) << full;
    }
    EXPECT_EQ(strengthLimitFor(0).nodes, strengthLimitFor(800).nodes);
}

// A limited search ends where its budget is spent, whatever depth it was
// given, and the same search twice plays the same move at the same cost;
// limiting switched off or at 2500 leaves the search as it was.
TEST(StrengthLimit, SearchEndsAtItsNodeBudget) {
    const char* fen = "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 5";
    for (uint32_t elo : {1400u, 1900u, 2100u}) {
        uint64_t budget = strengthLimitFor(elo).nodes;
        Move first = 0;
        for (int run = 0; run < 2; ++run) {
            Searcher s;
            s.search->setLimitStrength(true);
            s.search->setElo(elo);
            s.run(fen, Searcher::toDepth(60));
            EXPECT_EQ(s.search->result().nodes, budget) << elo;
            EXPECT_TRUE(s.search->result().bestMove != 0) << elo;
            if (run == 0) first = s.search->result().bestMove;
            EXPECT_EQ(s.search->result().bestMove, first) << elo;
        }
    }
    Searcher plain, top, off;
    top.search->setLimitStrength(true);
    off.search->setElo(800);
    plain.run(fen, Searcher::toDepth(7));
    top.run(fen, Searcher::toDepth(7));
    off.run(fen, Searcher::toDepth(7));
    EXPECT_EQ(top.search->result().nodes, plain.search->result().nodes);
    EXPECT_EQ(off.search->result().nodes, plain.search->result().nodes);
}

// A budget smaller than depth 1 ends the search inside it, still with a
// legal move (48 moves and many captures: depth 1 costs more than the
// weakest budget).
TEST(StrengthLimit, BudgetBindsInsideDepthOne) {
    Searcher s;
    s.search->setLimitStrength(true);
    s.search->setElo(800);
    s.run("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
          Searcher::toDepth(60));
    EXPECT_EQ(s.search->result().nodes, strengthLimitFor(800).nodes);
    for (const KeptReport& k : s.reports) {
        if (k.report.flags & ReportPV) {
            EXPECT_EQ(k.report.depth, 1);
        }
    }
    MoveGen gen(s.root);
    bool legal = false;
    while (Move m = gen.next()) legal |= m == s.search->result().bestMove;
    EXPECT_TRUE(legal);
    // No root move was searched to its end, yet the move comes with a line
    // that starts with it: an interface shows no depth or score without one.
    bool line = false;
    for (const KeptReport& k : s.reports) {
        if (k.report.flags & ReportBestMove) break;
        if ((k.report.flags & ReportPV) && k.report.pvIndex == 0 && k.report.pvLength > 0)
            line = true;
    }
    EXPECT_TRUE(line);
}

// The pause of a limited level is a fifth to three fifths of the plan,
// spread over that range by the position.
TEST(StrengthLimit, PauseIsAShareOfThePlanChosenByThePosition) {
    std::set<uint32_t> pauses;
    for (uint64_t i = 1; i <= 200; ++i) {
        uint32_t pause = thinkingPause(1000, i * 0x9E3779B97F4A7C15ull);
        EXPECT_GE(pause, 200u);
        EXPECT_LE(pause, 600u);
        pauses.insert(pause);
    }
    EXPECT_GT(pauses.size(), 100u);
    EXPECT_EQ(thinkingPause(0, 12345), 0u);
    EXPECT_EQ(thinkingPause(-1, 12345), 0u);
}

// A clock's planned time shrinks to the level's share; a fixed time per
// move, a search without a clock and full strength keep theirs.
TEST(StrengthLimit, ClockShareOfTheLevel) {
    struct Case {
        bool on;
        uint32_t elo;
        int32_t softTime, hardTime;
        bool fixedTime;
        int32_t softAfter, hardAfter;
    };
    const uint32_t share800 = strengthLimitFor(800).timePercent;
    ASSERT_LT(share800, 100u);
    const Case cases[] = {
        {true, 800, 1000, 4000, false, int32_t(10 * share800), int32_t(40 * share800)},
        {true, 800, 1000, 1000, true, 1000, 1000},
        {true, 800, 0, 0, false, 0, 0},
        {true, 800, -1, -1, false, -1, -1},
        {true, 800, 5, 5, false, 1, 1},
        {true, 2500, 1000, 4000, false, 1000, 4000},
        {false, 800, 1000, 4000, false, 1000, 4000},
    };
    for (const Case& c : cases) {
        SearchLimits limits;
        limits.softTime = c.softTime;
        limits.hardTime = c.hardTime;
        limits.fixedTime = c.fixedTime;
        const uint64_t budget = applyStrengthLimit(limits, c.on, c.elo);
        EXPECT_EQ(budget, c.on ? strengthLimitFor(c.elo).nodes : 0u) << c.elo;
        EXPECT_EQ(limits.softTime, c.softAfter) << c.elo << " " << c.softTime;
        EXPECT_EQ(limits.hardTime, c.hardAfter) << c.elo << " " << c.softTime;
    }
}

TEST(Bench, SameNodeCountTwiceInOneProcess) {
    BenchResult a = runBench({.depth = 7}), b = runBench({.depth = 7});
    EXPECT_GT(a.nodes, 0u);
    EXPECT_EQ(a.nodes, b.nodes);
}

TEST(SlowBench, FullBenchIsDeterministic) {
    BenchResult a = runBench(), b = runBench();
    EXPECT_EQ(a.nodes, b.nodes);
}

} // namespace
} // namespace quill
