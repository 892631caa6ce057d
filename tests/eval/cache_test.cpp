/*
 * Checks the two tables of the evaluation, the score cache and the pawn hash: how a size in bytes
 * becomes a number of entries, how a key picks its slot, and that neither clearing nor size can
 * change a score. The tests set sizes through Eval and then read or write the slots directly. A
 * fresh Eval already works with a single entry in each table, so tests that need more must resize
 * first.
 */
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval_helpers.h"

using namespace quill;

namespace {

TEST(EvalCaches, ResizeRules) {
    Eval e;
    // Nothing allocated: one inline entry each.
    EXPECT_TRUE(e.evalCache.isInline());
    EXPECT_TRUE(e.pawnHash.isInline());
    // Entries take 16 bytes in the score cache and 32 in the pawn hash, and the count is rounded
    // up to a power of two, at least 1. So 33 bytes need 3 score entries, which become 4, and 2
    // pawn entries; 300 KB need 19200 and 9600, which become 32768 and 16384.
    const struct {
        uint64_t bytes;
        uint32_t evalEntries, pawnEntries;
    } rows[] = {
        {0, 1, 1},
        {16, 1, 1},
        {17, 2, 1},
        {32, 2, 1},
        {33, 4, 2},
        {256 * 1024, 16384, 8192},
        {300 * 1024, 32768, 16384}, // rounded up, not down
        {512 * 1024, 32768, 16384},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(e.setEvalCacheSize(row.bytes));
        EXPECT_TRUE(e.setPawnHashSize(row.bytes));
        EXPECT_EQ(e.evalCache.size(), row.evalEntries) << row.bytes;
        EXPECT_EQ(e.pawnHash.size(), row.pawnEntries) << row.bytes;
        EXPECT_EQ(e.evalCache.isInline(), row.evalEntries == 1) << row.bytes;
        EXPECT_EQ(e.pawnHash.isInline(), row.pawnEntries == 1) << row.bytes;
        // Slots are aligned to the entry size.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&e.evalCache.slot(0)) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&e.pawnHash.slot(0)) % 32, 0u);
    }
}

TEST(EvalCaches, OversizedRequestFailsAndKeepsTheTable) {
    Eval e;
    ASSERT_TRUE(e.setEvalCacheSize(DefaultEvalCacheBytes));
    ASSERT_TRUE(e.setPawnHashSize(DefaultPawnHashBytes));
    // More than 2^31 entries cannot be had.
    EXPECT_FALSE(e.setEvalCacheSize((uint64_t(1) << 31) * 16 + 1));
    // One byte beyond 2^31 entries would round up to 2^32, which a 32-bit count cannot hold.
    EXPECT_FALSE(e.setPawnHashSize((uint64_t(1) << 31) * 32 + 1));
    EXPECT_EQ(e.evalCache.size(), DefaultEvalCacheBytes / sizeof(EvalCacheEntry));
    EXPECT_EQ(e.pawnHash.size(), 16384u);
}

TEST(EvalCaches, SlotIndexIsTheLowKeyBits) {
    Eval e;
    ASSERT_TRUE(e.setEvalCacheSize(64)); // 4 entries
    EXPECT_EQ(&e.evalCache.slot(0x1234567800000002ull), &e.evalCache.slot(2));
    // Four entries leave two index bits: 7 is binary 111, and its low two bits give slot 3.
    EXPECT_EQ(&e.evalCache.slot(0xFFFFFFFF00000007ull), &e.evalCache.slot(3));
    EXPECT_NE(&e.evalCache.slot(1), &e.evalCache.slot(2));
}

TEST(EvalCaches, ClearZeroesEveryEntry) {
    Eval e;
    ASSERT_TRUE(e.setEvalCacheSize(1024));
    ASSERT_TRUE(e.setPawnHashSize(1024));
    // Each key and score is made nonzero first, so an entry that clearing missed would show.
    for (uint32_t i = 0; i < e.evalCache.size(); ++i) e.evalCache.slot(i) = {0x1111u + i, 77, 0};
    for (uint32_t i = 0; i < e.pawnHash.size(); ++i)
        e.pawnHash.slot(i) = {0x2222u + i, {1, 2}, 3, 4};
    e.clearCaches();
    for (uint32_t i = 0; i < e.evalCache.size(); ++i) {
        EXPECT_EQ(e.evalCache.slot(i).key, 0u);
        EXPECT_EQ(e.evalCache.slot(i).score, 0);
    }
    for (uint32_t i = 0; i < e.pawnHash.size(); ++i) {
        const PawnEntry& p = e.pawnHash.slot(i);
        // The OR is zero only if every field is zero.
        EXPECT_EQ(p.key | p.passed[0] | p.passed[1] | uint64_t(p.mg) | uint64_t(p.eg), 0u);
    }
}

TEST(EvalCaches, EveryTableSizeGivesTheSameScores) {
    const char* fens[] = {
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    // The small one keeps its single entries, so each position pushes out the one before.
    Eval small, large;
    ASSERT_TRUE(large.setEvalCacheSize(DefaultEvalCacheBytes));
    ASSERT_TRUE(large.setPawnHashSize(DefaultPawnHashBytes));
    large.clearCaches();
    // In the second round the large tables can answer from the first, while the small cache has to
    // compute again, so stored scores are compared with fresh ones.
    for (int round = 0; round < 2; ++round)
        for (const char* fen : fens) {
            Board b = quill::test::boardFromFen(fen);
            EXPECT_EQ(small.evaluate(b), large.evaluate(b)) << fen;
        }
}

} // namespace
