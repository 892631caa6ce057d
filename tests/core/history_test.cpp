#include <gtest/gtest.h>

#include "search/history.h"

using namespace quill;

TEST(History, UpdateAndRescale) {
    Board b;
    b.reset();
    HistoryTable h;
    clearHistory(h);
    Move nf3 = makeMove(SqG1, SqF3), e4 = makeMove(SqE2, SqE4);
    updateHistory(h, b, nf3, 5);
    EXPECT_EQ(h.at(White, Knight, SqF3), 25);
    updateHistory(h, b, e4, -5);
    EXPECT_EQ(h.at(White, Pawn, SqE4), -25);

    // 2040 + 9 leaves the range: the entry is halved to 1024 and the whole
    // table of that colour is halved, truncating towards zero.
    h.entry[White][Knight][SqF3] = 2040;
    h.entry[White][Pawn][SqE4] = -7;
    h.entry[White][Rook][SqA8] = 5;
    h.entry[Black][Rook][SqA8] = 5;
    updateHistory(h, b, nf3, 3);
    EXPECT_EQ(h.at(White, Knight, SqF3), 1024);
    EXPECT_EQ(h.at(White, Pawn, SqE4), -3);
    EXPECT_EQ(h.at(White, Rook, SqA8), 2);
    EXPECT_EQ(h.at(Black, Rook, SqA8), 5);

    // A very large bonus halves until it fits.
    updateHistory(h, b, e4, 100);
    EXPECT_LE(h.at(White, Pawn, SqE4), HistoryLimit);
    EXPECT_GT(h.at(White, Pawn, SqE4), HistoryLimit / 2);
}

TEST(History, KillersAndFrames) {
    PlyFrame stack[StackFrames] = {};
    Move a = makeMove(SqG1, SqF3), c = makeMove(SqB1, SqC3);
    recordKiller(stack[3], a);
    recordKiller(stack[3], c);
    EXPECT_EQ(stack[3].killer1, c);
    EXPECT_EQ(stack[3].killer2, a);
    recordKiller(stack[3], c); // already first: nothing changes
    EXPECT_EQ(stack[3].killer1, c);
    EXPECT_EQ(stack[3].killer2, a);
    recordKiller(stack[3], a); // the second killer comes back to the front
    EXPECT_EQ(stack[3].killer1, a);
    EXPECT_EQ(stack[3].killer2, c);

    stack[1].currentMove = a;
    stack[3].hashMove = a;
    stack[1].killer1 = a;
    clearFrames(stack, 1);
    EXPECT_EQ(stack[1].currentMove, 0u);
    EXPECT_EQ(stack[1].killer1, a); // a node's own killers stay
    EXPECT_EQ(stack[3].hashMove, 0u);
    EXPECT_EQ(stack[3].killer1, 0u);
    EXPECT_EQ(stack[3].killer2, 0u);
    stack[StackFrames - 1].currentMove = a;
    clearFrames(stack, StackFrames - 1); // no frame beyond the stack is touched
    EXPECT_EQ(stack[StackFrames - 1].currentMove, 0u);
}
