// The game record: playing and taking back moves, and the rules of the
// game's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_support.h"
#include "core/game.h"
#include "core/notation.h"

using namespace quill;
using quill::test::boardFromFen;

namespace {

// The legal move written in coordinates ("e2e4", "e1g1", "e7e8q").
Move moveOf(const Board& b, const char* text) { return findLegalMove(b, parseMoveAt(b, text)); }

void playAll(Game& game, std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
        Move m = moveOf(game.board(), text);
        ASSERT_NE(m, 0u) << text << " in " << game.board().fen();
        ASSERT_TRUE(game.play(m)) << text;
    }
}

TEST(GameRules, InsufficientMatingMaterial) {
    struct Case {
        const char* fen;
        bool dead;
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", true},       // K v K
        {"8/8/4k3/8/8/3K4/3N4/8 w - - 0 1", true},     // KN v K
        {"8/8/4k3/8/8/3K4/8/6n1 b - - 0 1", true},     // K v KN
        {"8/8/4k3/8/8/3K4/3B4/8 w - - 0 1", true},     // KB v K
        {"8/8/4k3/4b3/8/3K4/3B4/8 w - - 0 1", true},   // KB v KB, both on dark squares
        {"8/8/4k3/3b4/8/3K4/3B4/8 w - - 0 1", false},  // KB v KB, one light, one dark
        {"8/8/4k3/8/8/3K4/2B1B3/8 w - - 0 1", true},   // KBB v K on one colour
        {"8/8/4k3/8/8/3K4/2BB4/8 w - - 0 1", false},   // KBB v K on both colours
        {"8/8/2b1k3/8/8/3K4/2B1B3/8 w - - 0 1", true}, // KBB v KB, all on light squares
        {"8/8/4k3/8/8/3K4/3NN3/8 w - - 0 1", false},   // KNN v K
        {"8/8/4k3/4n3/8/3K4/3N4/8 w - - 0 1", false},  // KN v KN
        {"8/8/4k3/4n3/8/3K4/3B4/8 w - - 0 1", false},  // KB v KN
        {"8/8/4k3/8/8/3K4/3BN3/8 w - - 0 1", false},   // KBN v K
        {"8/8/4k3/8/8/3K4/3P4/8 w - - 0 1", false},    // a pawn
        {"8/8/4k3/8/8/3K4/3R4/8 w - - 0 1", false},    // a rook
        {"8/8/4k3/8/8/3K4/8/5q2 w - - 0 1", false},    // a queen
    };
    for (const Case& c : cases)
        EXPECT_EQ(insufficientMatingMaterial(boardFromFen(c.fen)), c.dead) << c.fen;
}

TEST(GameRules, ResultOfAPosition) {
    struct Case {
        const char* fen;
        GameResult result;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ResultNone},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", ResultWhiteMates},
        {"6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1", ResultBlackMates},
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", ResultStalemate},
        {"8/8/4k3/8/8/3K4/3N4/8 w - - 0 1", ResultMaterial},
        // The fifty-move rule needs a move to make: mate and stalemate stay.
        {"8/8/4k3/8/8/3K4/3R4/8 w - - 99 80", ResultNone},
        {"8/8/4k3/8/8/3K4/3R4/8 w - - 100 80", ResultFiftyMoves},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", ResultWhiteMates},
        {"k7/8/1Q6/8/8/8/8/7K b - - 100 80", ResultStalemate},
        // A dead position is announced as such even with the clock run out.
        {"8/8/4k3/8/8/3K4/3N4/8 w - - 100 80", ResultFiftyMoves},
        {"k7/8/1K6/8/8/8/8/8 b - - 0 1", ResultMaterial},
    };
    for (const Case& c : cases) EXPECT_EQ(Game(boardFromFen(c.fen)).result(), c.result) << c.fen;
}

// Every kind of move, then back one by one: each undo gives the position
// before the move exactly, key and clocks included.
TEST(GameRecord, PlayAndUndoRoundTrip) {
    Game game(boardFromFen("r3k2r/1P6/8/8/3p4/8/4P3/R3K2R w KQkq - 3 20"));
    std::vector<std::string> fens{game.board().fen()};
    std::vector<uint64_t> keys{game.board().key};
    // En passant, both castlings, a null move, captures, a promotion.
    for (const char* text :
         {"e2e4", "d4e3", "e1c1", "e8g8", "null", "f8f1", "h1f1", "e3e2", "b7b8q"}) {
        Move m = std::string(text) == "null" ? NullMove : moveOf(game.board(), text);
        ASSERT_NE(m, 0u) << text << " in " << game.board().fen();
        ASSERT_TRUE(game.play(m)) << text;
        EXPECT_EQ(game.moves().back().key, keys.back()) << "the key before the move";
        fens.push_back(game.board().fen());
        keys.push_back(game.board().key);
    }
    EXPECT_EQ(fens.back(), "rQ4k1/8/8/8/8/8/4p3/2KR1R2 b - - 0 24");
    EXPECT_EQ(game.moves().size(), fens.size() - 1);
    while (game.undo()) {
        fens.pop_back();
        keys.pop_back();
        EXPECT_EQ(game.board().fen(), fens.back());
        EXPECT_EQ(game.board().key, keys.back());
    }
    EXPECT_EQ(fens.size(), 1u);
    EXPECT_TRUE(game.moves().empty());
}

TEST(GameRecord, RefusedMovesChangeNothing) {
    Game game(boardFromFen("4k3/8/8/8/8/8/8/R3K2r w Q - 0 1")); // White in check
    const std::string before = game.board().fen();
    EXPECT_FALSE(game.play(NullMove)) << "no null move in check";
    EXPECT_FALSE(game.play(0));
    EXPECT_FALSE(game.play(makeMove(SqA1, SqA8))) << "does not answer the check";
    EXPECT_FALSE(game.play(makeMove(SqE1, SqC1, MoveCastling))) << "no castling out of check";
    EXPECT_FALSE(game.play(0xFFFFFFFF));
    EXPECT_EQ(game.board().fen(), before);
    EXPECT_TRUE(game.moves().empty());
    EXPECT_FALSE(game.undo());
    EXPECT_TRUE(game.play(makeMove(SqE1, SqD2)));
}

// The start position a third time: the knights of both sides out and back twice.
TEST(GameRecord, ThreefoldAcrossAGame) {
    Game game;
    const std::initializer_list<const char*> outAndBack = {"g1f3", "g8f6", "f3g1", "f6g8"};
    playAll(game, outAndBack);
    EXPECT_FALSE(game.isThreefold()) << "twice is not three times";
    EXPECT_EQ(game.result(), ResultNone);
    playAll(game, outAndBack);
    EXPECT_TRUE(game.isThreefold());
    EXPECT_EQ(game.result(), ResultThreefold);
    // An irreversible move does not hide older positions from the threefold
    // test, which reads the whole game; a position can only come back before one.
    playAll(game, {"e2e4"});
    EXPECT_FALSE(game.isThreefold());
    EXPECT_EQ(game.sinceIrreversible(), 0u);
}

// The engine's test for a book move: a position seen since the last
// irreversible move, with the same side to move.
TEST(GameRecord, WouldRepeatLooksBackToTheLastIrreversibleMove) {
    Game game;
    playAll(game, {"g1f3", "g8f6", "f3g1"});
    EXPECT_TRUE(game.wouldRepeat(moveOf(game.board(), "f6g8"))) << "the start position again";
    EXPECT_FALSE(game.wouldRepeat(moveOf(game.board(), "b8c6")));
    EXPECT_TRUE(game.wouldRepeat(makeMove(SqA1, SqA8))) << "an illegal move counts as repeating";
    playAll(game, {"f6g8", "e2e3", "g8f6", "g1f3", "f6g8"});
    EXPECT_EQ(game.sinceIrreversible(), 3u);
    // Back to the position after e2e3: it stood since the pawn move.
    EXPECT_TRUE(game.wouldRepeat(moveOf(game.board(), "f3g1")));
    // A null move breaks the chain: nothing before it is compared.
    Game nulled;
    playAll(nulled, {"g1f3", "g8f6", "f3g1"});
    ASSERT_TRUE(nulled.play(NullMove));
    playAll(nulled, {"g1f3"});
    EXPECT_EQ(nulled.sinceIrreversible(), 1u);
    EXPECT_FALSE(nulled.wouldRepeat(moveOf(nulled.board(), "f6g8")));
}

// The hundredth reversible ply ends the game; the move numbers go on.
TEST(GameRecord, FiftyMoveBoundary) {
    Game game(boardFromFen("8/8/4k3/8/8/3K4/3R4/8 w - - 98 80"));
    playAll(game, {"d2a2"});
    EXPECT_EQ(game.board().halfmoveClock, 99);
    EXPECT_EQ(game.result(), ResultNone);
    playAll(game, {"e6e5"});
    EXPECT_EQ(game.board().halfmoveClock, 100);
    EXPECT_EQ(game.board().moveNumber, 81u);
    EXPECT_EQ(game.result(), ResultFiftyMoves);
    ASSERT_TRUE(game.undo());
    EXPECT_EQ(game.result(), ResultNone);
    EXPECT_EQ(game.board().moveNumber, 80u);
}

} // namespace
