// A search of its own: its one reaction to a table that cannot be had, and
// a search with helpers beside the calling thread.
#include <gtest/gtest.h>

#include <cstdint>

#include "search/private_search.h"
#include "search/search.h"

namespace quill {
namespace {

// The start position from fresh tables, to `depth`.
int searchStart(PrivateSearch& own, int depth) {
    Board board;
    board.reset();
    SearchLimits limits;
    limits.depth = int8_t(depth);
    own.clear();
    return own.run(board, limits);
}

TEST(PrivateSearch, WithoutItsTableNothingIsSearched) {
    // Far beyond any machine's memory.
    PrivateSearch own(uint64_t(INT32_MAX) << 20);
    EXPECT_FALSE(own.ready());
    EXPECT_EQ(searchStart(own, 3), ScoreNone);
    EXPECT_EQ(own.search().result().bestMove, 0u);
    EXPECT_EQ(own.search().totalNodes(), 0u);
}

TEST(PrivateSearch, SearchesWithItsHelpers) {
    PrivateSearch own(1 << 20, 3);
    ASSERT_TRUE(own.ready());
    const int score = searchStart(own, 6);
    EXPECT_NE(score, ScoreNone);
    EXPECT_EQ(own.search().result().score, score);
    EXPECT_NE(own.search().result().bestMove, 0u);
    EXPECT_GT(own.search().totalNodes(), own.search().result().nodes) << "the helpers searched";
}

} // namespace
} // namespace quill
