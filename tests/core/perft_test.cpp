// Perft counts: the built-in self-test table, the published deep counts and
// the standard and Chess960 suites of tests/data.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "tools/perft.h"

using namespace quill;

namespace {

struct SuiteEntry {
    std::string fen;
    std::vector<uint64_t> counts; // counts[d - 1] for depth d
};

// Reads one position per line: the FEN up to the first semicolon, then fields split by semicolons.
// From "fen;D1 20;D2 400" it takes the counts {20, 400}. A file that can't be opened gives an
// empty list, not an error.
std::vector<SuiteEntry> loadSuite(const char* name) {
    std::vector<SuiteEntry> entries;
    std::ifstream in(std::string(QUILL_TEST_DATA) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        SuiteEntry e;
        e.fen = line.substr(0, semi);
        while (semi != std::string::npos) {
            size_t nextSemi = line.find(';', semi + 1);
            std::string field = line.substr(
                semi + 1, nextSemi == std::string::npos ? std::string::npos : nextSemi - semi - 1);
            size_t space = field.find(' ');
            // Only the text after the first space is read as a number. The label before it is
            // ignored, so a count's depth comes from its place in the line and the fields must run
            // from depth 1 without gaps.
            if (space != std::string::npos)
                e.counts.push_back(std::stoull(field.substr(space + 1)));
            // After the last field this is npos, which ends the loop.
            semi = nextSemi;
        }
        entries.push_back(e);
    }
    return entries;
}

// Runs every entry of a suite to the given depth (or its deepest count).
void runSuite(const char* name, int depth, size_t expectedEntries) {
    auto suite = loadSuite(name);
    // Stops here if the file is missing or cut short; otherwise the loop below would pass with
    // little or nothing checked.
    ASSERT_EQ(suite.size(), expectedEntries) << name;
    for (const auto& e : suite) {
        Board b;
        ASSERT_TRUE(b.fromFen(e.fen)) << e.fen;
        std::string before = b.fen();
        // With depth 5 and an entry of three counts, d is 3 and the result is compared with
        // counts[2].
        int d = std::min<int>(depth, int(e.counts.size()));
        EXPECT_EQ(perft(b, d), e.counts[d - 1]) << e.fen << " depth " << d;
        EXPECT_EQ(b.fen(), before);
    }
}

// EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so works only in
// void functions.
uint64_t perftOf(const char* fen, int depth) {
    Board b;
    EXPECT_TRUE(b.fromFen(fen)) << fen;
    return perft(b, depth);
}

} // namespace

TEST(Perft, SelfTestTable) {
    int n = 0;
    // The table ends at the entry whose fen is null; the count in n then shows that no entry was
    // lost.
    for (const PerftCase* c = perftSelfTest; c->fen; ++c, ++n)
        EXPECT_EQ(perftOf(c->fen, c->depth), c->count) << c->fen;
    EXPECT_EQ(n, 26);
}

// The count that a stop can end: the same count when nothing stops it (below
// and above the depth it starts to look at the flag), none once stopped.
TEST(Perft, StoppableCount) {
    Board b;
    b.reset();
    const std::string fen = b.fen();
    std::atomic<bool> stop{false};
    for (int depth : {1, 3, 5}) {
        bool complete = false;
        EXPECT_EQ(perft(b, depth, stop, complete), perft(b, depth)) << depth;
        EXPECT_TRUE(complete) << depth;
    }
    // The flag is set before the call, and complete starts as true, so the check below passes only
    // if perft itself clears it.
    stop = true;
    bool complete = true;
    EXPECT_EQ(perft(b, 6, stop, complete), 0u);
    EXPECT_FALSE(complete);
    EXPECT_EQ(b.fen(), fen);
}

TEST(Perft, StandardSuiteShallow) { runSuite("perftsuite.epd", 3, 126); }
TEST(Perft, Chess960SuiteShallow) { runSuite("chess960.epd", 2, 960); }

TEST(Perft, Chess960Published) {
    EXPECT_EQ(perftOf("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 4),
              326672u);
    EXPECT_EQ(perftOf("2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 4),
              667366u);
    EXPECT_EQ(perftOf("b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", 4), 273318u);
}

// The Slow prefix lets a gtest filter leave these long counts out of a quick run.
TEST(SlowPerft, PublishedDeepCounts) {
    EXPECT_EQ(perftOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6), 119060324u);
    EXPECT_EQ(perftOf("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5),
              193690690u);
    EXPECT_EQ(perftOf("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6), 11030083u);
    EXPECT_EQ(perftOf("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5),
              15833292u);
    EXPECT_EQ(perftOf("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5), 89941194u);
    EXPECT_EQ(
        perftOf("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5),
        164075551u);
}

TEST(SlowPerft, StandardSuiteDepth5) { runSuite("perftsuite.epd", 5, 126); }
TEST(SlowPerft, Chess960SuiteDepth4) { runSuite("chess960.epd", 4, 960); }
