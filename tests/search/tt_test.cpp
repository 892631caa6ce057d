// Transposition table: sizes, bounds, mate distances, replacement.
#include <gtest/gtest.h>

#include "search/tt.h"

namespace quill {
namespace {

// Four keys that share bucket 0 of a 4-entry table and differ in full.
constexpr uint64_t key(int i) { return (uint64_t(0x9E3779B9u) * uint64_t(i + 1)) << 32; }

struct Probe {
    int score;
    Move move;
};

Probe probeAt(const TransTable& tt, uint64_t k, int ply, int depth, int alpha, int beta) {
    Move m = 12345;
    TTEntryCopy copy;
    int s = tt.probe(k, int16_t(ply), int8_t(depth), alpha, beta, m, copy);
    return {s, m};
}

TEST(TransTable, SizesArePowersOfTwoAndSameSizeKeepsContents) {
    TransTable tt;
    EXPECT_EQ(tt.size(), 4u);
    ASSERT_TRUE(tt.resize(1 << 20));
    EXPECT_EQ(tt.size(), 65536u);
    ASSERT_TRUE(tt.resize(3u << 20));
    EXPECT_EQ(tt.size(), 262144u);
    tt.clear();
    tt.store(key(7), 1, 0x123, 40, BoundExact, 5, 0);
    ASSERT_TRUE(tt.resize(4u << 20)); // same entry count
    EXPECT_EQ(probeAt(tt, key(7), 0, 5, -100, 100).score, 40);
    ASSERT_TRUE(tt.resize(64)); // back to the inline bucket, zeroed
    EXPECT_EQ(tt.size(), 4u);
    EXPECT_EQ(probeAt(tt, key(7), 0, 0, -100, 100).move, 0u);
    EXPECT_FALSE(tt.resize(uint64_t(1) << 44)); // more than 2^36 entries
    EXPECT_EQ(tt.size(), 4u);
}

// Storage the system refuses (a terabyte, where it does) leaves the table
// as it was, entries and all; where it is granted it is the table's size.
TEST(TransTable, RefusedStorageKeepsTheOldTable) {
    TransTable tt;
    ASSERT_TRUE(tt.resize(1 << 20));
    tt.clear();
    tt.store(key(5), 1, 0x555, 30, BoundExact, 4, 0);
    if (tt.resize(uint64_t(1) << 40)) {
        EXPECT_EQ(tt.size(), uint64_t(1) << 36);
        return;
    }
    EXPECT_EQ(tt.size(), 65536u);
    EXPECT_EQ(probeAt(tt, key(5), 0, 4, -100, 100).move, 0x555u);
}

// The bucket is the key's low 32 bits masked for tables of up to 2^32
// entries, and takes higher key bits only above that.
TEST(TransTable, BucketIndexAboveFourGigaEntries) {
    const uint64_t k = 0x0000000BFFFFFFF7ull;
    EXPECT_EQ(TransTable::bucketIndex(k, 4), 0u);
    EXPECT_EQ(TransTable::bucketIndex(k, 65536), 0xFFF4u);
    EXPECT_EQ(TransTable::bucketIndex(k, uint64_t(1) << 32), 0xFFFFFFF4u);
    EXPECT_EQ(TransTable::bucketIndex(k, uint64_t(1) << 33), 0x1FFFFFFF4u);
    EXPECT_EQ(TransTable::bucketIndex(k, uint64_t(1) << 36), 0xBFFFFFFF4u);
}

TEST(TransTable, BoundsDepthAndClear) {
    TransTable tt;
    tt.store(key(1), 0, 0x111, 50, BoundLower, 6, 0);
    tt.store(key(2), 0, 0x222, 50, BoundUpper, 6, 0);
    EXPECT_EQ(probeAt(tt, key(1), 0, 6, 0, 51).score, ScoreNone);
    EXPECT_EQ(probeAt(tt, key(1), 0, 6, 0, 50).score, 50);
    EXPECT_EQ(probeAt(tt, key(2), 0, 6, 49, 100).score, ScoreNone);
    EXPECT_EQ(probeAt(tt, key(2), 0, 6, 50, 100).score, 50);
    // Too shallow: no score, but the move comes back.
    Probe shallow = probeAt(tt, key(1), 0, 7, 0, 1);
    EXPECT_EQ(shallow.score, ScoreNone);
    EXPECT_EQ(shallow.move, 0x111u);
    // Unknown key: move 0.
    EXPECT_EQ(probeAt(tt, key(3), 0, 0, 0, 1).move, 0u);

    // probeBound re-reads the copy against one value.
    Move m;
    TTEntryCopy copy;
    tt.probe(key(1), 0, 20, 0, 1, m, copy);
    EXPECT_EQ(TransTable::probeBound(key(1), 0, 49, copy), 50);
    EXPECT_EQ(TransTable::probeBound(key(1), 0, 51, copy), ScoreNone);
    EXPECT_EQ(TransTable::probeBound(key(2), 0, 49, copy), ScoreNone); // other key

    tt.clear();
    for (int i = 1; i <= 2; ++i) {
        Probe p = probeAt(tt, key(i), 0, -128, -32000, 32000);
        EXPECT_EQ(p.score, ScoreNone);
        EXPECT_EQ(p.move, 0u);
    }
}

// A fresh table needs no clearing pass, but every clear after a store must
// still empty it, in the allocated table as in the inline bucket.
TEST(TransTable, ClearAfterStoresEmptiesAnAllocatedTable) {
    TransTable tt;
    ASSERT_TRUE(tt.resize(1 << 20));
    EXPECT_EQ(probeAt(tt, key(5), 0, -128, -32000, 32000).move, 0u);
    for (int round = 0; round < 2; ++round) {
        tt.store(key(5), 1, 0x555, 10, BoundExact, 3, 0);
        tt.store(key(6) + 0x1230, 1, 0x666, 10, BoundExact, 3, 0);
        ASSERT_EQ(probeAt(tt, key(5), 0, 3, -100, 100).score, 10);
        tt.clear();
        EXPECT_EQ(probeAt(tt, key(5), 0, -128, -32000, 32000).move, 0u) << round;
        EXPECT_EQ(probeAt(tt, key(6) + 0x1230, 0, -128, -32000, 32000).move, 0u) << round;
    }
}

// A table large enough to be zeroed by several threads, made ready in the
// background: once waited for, every part of it is empty, and a table
// resized again while its memory was still coming in works at its new size.
TEST(TransTable, ClearAndResizeInTheBackground) {
    TransTable tt;
    constexpr uint64_t Bytes = uint64_t(256) << 20; // four threads of 64 MB
    ASSERT_TRUE(tt.resize(Bytes, Completion::Background));
    tt.waitUntilReady();
    const uint64_t entries = tt.size();
    ASSERT_EQ(entries, Bytes / 16);
    // One entry in every sixteenth of the table: each thread's share has some.
    auto spread = [&](int i) { return key(i) | (entries / 16 * uint64_t(i)); };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 16; ++i) tt.store(spread(i), 1, Move(0x100 + i), 5, BoundExact, 3, 0);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(probeAt(tt, spread(i), 0, 3, -99, 99).score, 5) << i;
        tt.clear(Completion::Background);
        tt.waitUntilReady();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(probeAt(tt, spread(i), 0, -128, -99, 99).move, 0u) << round << " " << i;
    }
    // The memory of a new size is given back while it still comes in.
    ASSERT_TRUE(tt.resize(2 * Bytes, Completion::Background));
    ASSERT_TRUE(tt.resize(1 << 20, Completion::Background));
    tt.waitUntilReady();
    EXPECT_EQ(tt.size(), 65536u);
    tt.store(key(3), 1, 0x333, 7, BoundExact, 2, 0);
    EXPECT_EQ(probeAt(tt, key(3), 0, 2, -99, 99).score, 7);
}

TEST(TransTable, MateScoresAreStoredRelativeToThePosition) {
    TransTable tt;
    tt.store(key(1), 0, 0, 32000, BoundExact, 1, 10);
    tt.store(key(2), 0, 0, -32000, BoundExact, 1, 10);
    tt.store(key(3), 0, 0, 31510, BoundExact, 1, 10);
    tt.store(key(4), 0, 0, 31511, BoundExact, 1, 10);
    TTEntryCopy copy;
    Move m;
    tt.probe(key(1), 4, 0, 0, 0, m, copy);
    EXPECT_EQ(copy.score(), 32010);
    EXPECT_EQ(probeAt(tt, key(1), 4, 0, 0, 0).score, 32006);
    tt.probe(key(2), 4, 0, 0, 0, m, copy);
    EXPECT_EQ(copy.score(), -32010);
    EXPECT_EQ(probeAt(tt, key(2), 4, 0, 0, 0).score, -32006);
    EXPECT_EQ(probeAt(tt, key(3), 4, 0, 0, 0).score, 31510); // not a mate score
    EXPECT_EQ(probeAt(tt, key(4), 4, 0, 0, 0).score, 31511 + 10 - 4);
}

TEST(TransTable, RestoreWithoutMoveKeepsTheMoveAndReplacesTheRest) {
    TransTable tt;
    tt.store(key(1), 3, 0x777, 10, BoundExact, 9, 0);
    tt.store(key(1), 4, 0, -20, BoundUpper, 2, 0);
    TTEntryCopy copy;
    Move m;
    tt.probe(key(1), 0, 0, 0, 0, m, copy);
    EXPECT_EQ(m, 0x777u);
    EXPECT_EQ(copy.score(), -20);
    EXPECT_EQ(copy.depth(), 2);
    EXPECT_EQ(copy.bound(), BoundUpper);
    EXPECT_EQ(copy.ageBits(), uint32_t(4 * 4) << 24);
}

TEST(TransTable, ReplacementOrder) {
    struct Case {
        const char* what;
        int depths[4];
        Bound bounds[4];
        uint8_t ages[4];
        int replaced;
    };
    const Case cases[] = {
        {"shallowest of the current search",
         {5, 3, 7, 4},
         {BoundLower, BoundLower, BoundLower, BoundLower},
         {1, 1, 1, 1},
         1},
        {"equal depth: the inexact one",
         {4, 4, 6, 6},
         {BoundExact, BoundUpper, BoundExact, BoundExact},
         {1, 1, 1, 1},
         1},
        {"equal values: the earlier one",
         {4, 4, 6, 6},
         {BoundUpper, BoundUpper, BoundExact, BoundExact},
         {1, 1, 1, 1},
         0},
        {"older search before anything",
         {20, 1, 1, 1},
         {BoundExact, BoundUpper, BoundUpper, BoundUpper},
         {0, 1, 1, 1},
         0},
        {"age compared in six bits",
         {1, 9, 9, 9},
         {BoundUpper, BoundUpper, BoundUpper, BoundUpper},
         {1, 65, 1, 1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransTable tt;
        for (int i = 0; i < 4; ++i)
            tt.store(key(i), c.ages[i], 0x100 + i, 0, c.bounds[i], int8_t(c.depths[i]), 0);
        tt.store(key(9), 1, 0x999, 0, BoundExact, 5, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(probeAt(tt, key(i), 0, -128, 0, 0).move,
                      i == c.replaced ? 0u : Move(0x100 + i))
                << i;
        EXPECT_EQ(probeAt(tt, key(9), 0, 5, 0, 0).move, 0x999u);
    }
}

} // namespace
} // namespace quill
