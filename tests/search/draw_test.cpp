// Draw by rule and the repetition list.
#include <gtest/gtest.h>

#include <string>

#include "../support/test_support.h"
#include "search/draw.h"

namespace quill {
namespace {

TEST(DrawByRule, MaterialAndFiftyMoves) {
    struct Case {
        const char* fen;
        int expected;
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", DrawMaterial},
        {"8/8/4k3/8/8/3K4/3N4/8 w - - 0 1", DrawMaterial},
        {"8/8/4k3/8/8/3K4/3b4/8 w - - 0 1", DrawMaterial},
        {"8/8/4k3/8/8/3K4/3NN3/8 w - - 0 1", DrawNone},
        {"8/8/4k3/4n3/8/3K4/3N4/8 w - - 0 1", DrawNone},
        // Bishops of both sides, all on dark squares (e5, d2), are a dead
        // draw; on squares of both colours (d5, d2) they are not.
        {"8/8/4k3/4b3/8/3K4/3B4/8 w - - 0 1", DrawMaterial},
        {"8/8/4k3/3b4/8/3K4/3B4/8 w - - 0 1", DrawNone},
        {"8/8/4k3/8/8/3K4/2B1B3/8 w - - 0 1", DrawMaterial}, // c2 and e2: one colour
        {"8/8/4k3/8/8/3K4/2BB4/8 w - - 0 1", DrawNone},      // c2 and d2
        {"8/8/4k3/8/8/3K4/3P4/8 w - - 0 1", DrawNone},
        {"8/8/4k3/8/8/3K4/3R4/8 w - - 100 80", DrawFiftyMoves},
        // Mate and stalemate with the clock at 100 are not fifty-move draws.
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", DrawNone},
        {"k7/8/1Q6/8/8/8/8/7K b - - 100 80", DrawNone},
    };
    for (const Case& c : cases) {
        Board b;
        ASSERT_TRUE(b.fromFen(c.fen)) << c.fen;
        EXPECT_EQ(drawByRule(b), c.expected) << c.fen;
    }
}

TEST(GameKeys, RepetitionsBackToTheLastIrreversibleEntry) {
    GameKeys g;
    g.clearKeys();
    g.pushKey(100, true);
    g.pushKey(101, false);
    g.pushKey(102, false);
    g.pushKey(103, false);
    EXPECT_FALSE(g.isRepetition(103));
    g.pushKey(100, false); // four plies later: the first position again
    EXPECT_TRUE(g.isRepetition(100));
    g.popKey();
    g.pushKey(101, false); // three plies later: other side to move
    EXPECT_FALSE(g.isRepetition(101));
    g.popKey();

    // A barrier (capture, pawn move, null move) hides everything before it.
    g.pushKey(200, true);
    g.pushKey(201, false);
    g.pushKey(102, false);
    EXPECT_FALSE(g.isRepetition(102));
    g.pushKey(201, false);
    g.pushKey(200, false);
    EXPECT_TRUE(g.isRepetition(200)); // the barrier entry itself is compared
    for (int i = 0; i < 5; ++i) g.popKey();
    EXPECT_EQ(g.count, 4);
    EXPECT_EQ(g.barrierCount, 1);
}

TEST(GameKeys, GamePushesAreBounded) {
    GameKeys g;
    g.clearKeys();
    g.pushGameKey(1, true);
    for (uint64_t k = 2; k < 1000; ++k) g.pushGameKey(k, false);
    EXPECT_EQ(g.count, GameKeys::GameLimit);
    EXPECT_EQ(g.keys[g.count - 1], 999u);
    EXPECT_EQ(g.barrierCount, 0);
    g.pushGameKey(998, false); // two plies back, still in the list
    EXPECT_TRUE(g.isRepetition(998));
}

// A game's list for a search of its position: the positions since the last
// irreversible move, the first of them a barrier, the current one last.
TEST(GameKeys, SetFromAGame) {
    Game game;
    GameKeys g;
    auto play = [&](const char* coord) {
        ASSERT_TRUE(game.play(test::legalMove(game.board(), coord))) << coord;
    };
    g.setGame(game);
    EXPECT_EQ(g.count, 1);
    EXPECT_EQ(g.keys[0], game.board().key);
    EXPECT_EQ(g.barrierCount, 1) << "a game's first position is a barrier";
    // The knights out and back: the start position again, four plies later.
    for (const char* coord : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(coord);
    g.setGame(game);
    EXPECT_EQ(g.count, 5);
    EXPECT_EQ(g.keys[g.count - 1], game.board().key);
    EXPECT_TRUE(g.isRepetition(game.board().key));
    // A pawn move starts the list again, at the position it made.
    play("e2e4");
    g.setGame(game);
    EXPECT_EQ(g.count, 1);
    EXPECT_EQ(g.barrierCount, 1);
    play("g8f6");
    g.setGame(game);
    EXPECT_EQ(g.count, 2);
    EXPECT_FALSE(g.isRepetition(game.board().key));
}

} // namespace
} // namespace quill
