// The PGN position filter: the constructs of real PGN files, games as real
// tools write them, checked against positions reached through coordinates,
// and the failures of the reader and of the files.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "search/movepicker.h"
#include "tool_helpers.h"
#include "tools/pgn.h"

namespace quill {
namespace {

using test::fensAfter;
using test::readText;
using test::ScratchDir;

// Runs chess games in PGN text through the filter and checks the labelled positions that come out,
// one line per position holding the result and then the FEN. The string tests go through this
// helper, while others drive the reader, a custom stream buffer or the file-level call directly to
// see faults, timing and output files. Expected lines come from a second route that avoids the
// filter's own move reading: coordinate moves played on a board, or a search of generated moves by
// their written SAN. When a caller passes a flag, it receives the reader's success, separately
// from the text, so a failed read still returns what was written before it.
std::string filtered(const std::string& pgn, bool* ok = nullptr) {
    std::istringstream in(pgn);
    std::ostringstream out;
    bool read = readPgn(in, &out);
    if (ok) *ok = read;
    return out.str();
}

struct PgnCase {
    const char* name;
    const char* pgn;
    const char* startFen; // "" for the standard start
    // Only the moves the filter is expected to accept, so it can be shorter than the move text: in
    // the case with the unplayable 2. Nf6 it stops after e7e5. Castling is written as the king's
    // own move, e1g1 for 4.0-0.
    std::vector<std::string> mainLine;
    // Counted from zero, and index i means the position after move i. In the tester case {4, 5, 6}
    // removes the positions after f1c4, g8f6 and h5f7, the three whose comments carry mate scores;
    // the plain scores before them drop nothing.
    std::set<size_t> dropped; // indices into mainLine
    // The text expected in front of each FEN: 1, 0 or 0.5 following the Result tag. It stays empty
    // where no line is expected at all, as with the result "*" or a game that has no Result tag.
    const char* label;
};

TEST(PgnFilter, MainLinePositionsOfEachConstruct) {
    const PgnCase cases[] = {
        {"plain",
         "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n",
         "",
         {"e2e4", "e7e5", "g1f3"},
         {},
         "1"},
        {"nested variations",
         "[Result \"0-1\"]\n1. e4 (1. d4 d5 (1... Nf6 2. c4 {a (comment) inside}) 2. c4) 1... c5 "
         "(1... e5 2. Nf3 (2. f4 exf4)) 2. Nf3 0-1\n",
         "",
         {"e2e4", "c7c5", "g1f3"},
         {},
         "0"},
        {"comments, rest-of-line comments, escape lines, glyphs",
         "[Result \"1/2-1/2\"]\n{book} 1. e4 {book} e5 ; 2. d4 exd4 is no move here\n"
         "% 2. d4 exd4 escaped\n2. Nf3 {Amazing} Nc6 {Immediately} 3. Bb5 $1 a6!? 1/2-1/2\n",
         "",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"},
         {0},
         "0.5"},
        {"tester comments with scores and mate scores",
         "[Result \"1-0\"]\n1. e4 {+0.35/12 0.5s} e5 {-0.20/11 0.4s} 2. Qh5 {+0.10/10 0.3s} Nc6 "
         "{-0.50/9 0.2s} 3. Bc4 {+M3/9 0.1s} Nf6 {-M2/20} 4. Qxf7# {M1} 1-0\n",
         "",
         {"e2e4", "e7e5", "d1h5", "b8c6", "f1c4", "g8f6", "h5f7"},
         {4, 5, 6},
         "1"},
        {"game set up from a position",
         "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 40\"]\n[SetUp \"1\"]\n[Result \"1-0\"]\n"
         "40. e4 Kd7 41. e5 1-0\n",
         "4k3/8/8/8/8/8/4P3/4K3 w - - 0 40",
         {"e2e4", "e8d7", "e4e5"},
         {},
         "1"},
        {"a move that does not read ends the game",
         "[Result \"0-1\"]\n1. e4 e5 2. Nf6 Nc6 3. Bb5 0-1\n",
         "",
         {"e2e4", "e7e5"},
         {},
         "0"},
        {"escaped quotes in tag values",
         "[Event \"The \\\"best\\\" game \\\\ ever\"]\n[Result \"1-0\"]\n1. d4 1-0\n",
         "",
         {"d2d4"},
         {},
         "1"},
        {"glued move numbers, zero castling, check marks, Windows line ends",
         "[Result \"1-0\"]\r\n\r\n1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 Nf6 5.Re1 O-O 6.Bxf7+ Kh8 "
         "1-0\r\n",
         "",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1", "g8f6", "f1e1", "e8g8", "c4f7",
          "g8h8"},
         {},
         "1"},
        {"no known result",
         "[Result \"*\"]\n1. e4 e5 *\n\n[Event \"x\"]\n1. d4 d5\n",
         "",
         {},
         {},
         ""},
    };
    for (const PgnCase& c : cases) {
        std::vector<std::string> fens = fensAfter(c.startFen, c.mainLine);
        std::string expected;
        // fens holds one entry per main-line move, so i indexes both it and the dropped set.
        for (size_t i = 0; i < fens.size(); ++i)
            if (!c.dropped.count(i)) expected += std::string(c.label) + " " + fens[i] + "\n";
        bool ok = false;
        EXPECT_EQ(filtered(c.pgn, &ok), expected) << c.name;
        // The read succeeds even for the case with an unreadable move: that ends the game it is
        // in, not the read.
        EXPECT_TRUE(ok) << c.name;
    }
    // The move number counts on after Black's move.
    EXPECT_EQ(test::splitLines(filtered("[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n")).back(),
              "1 rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
}

TEST(PgnFilter, GamesEndAtTheNextTagAndACorruptGameSpoilsOnlyItself) {
    // The king on e1 cannot reach e3, so the first game gives two positions and its later Nc6 is
    // not taken up. The games have opposite results, so a label carried over from the first would
    // show in the second.
    std::string pgn = "[Result \"1-0\"]\n1. e4 e5 2. Ke3 Nc6 1-0\n\n"
                      "[Result \"0-1\"]\n1. d4 d5 0-1\n";
    std::string expected;
    for (const std::string& fen : fensAfter("", {"e2e4", "e7e5"})) expected += "1 " + fen + "\n";
    for (const std::string& fen : fensAfter("", {"d2d4", "d7d5"})) expected += "0 " + fen + "\n";
    EXPECT_EQ(filtered(pgn), expected);
}

// Serves its pieces one at a time and notes how much output there was when
// each piece was asked for.
class PieceBuffer : public std::streambuf {
  public:
    // The sink is kept by reference and read on each refill, so it must outlive this buffer.
    PieceBuffer(std::vector<std::string> parts, const std::ostringstream& sink)
        : pieces(std::move(parts)), out(sink) {}
    // Output sizes in bytes, one entry per piece served; the request that meets the end adds none.
    std::vector<size_t> outputSeen;

  protected:
    // The stream calls this when its current characters are used up. Each piece must hold at least
    // one character, since the first is returned at once.
    int_type underflow() override {
        if (next == pieces.size()) return traits_type::eof();
        outputSeen.push_back(out.str().size());
        std::string& piece = pieces[next++];
        // The read area points straight into the stored string, so the vector must not change
        // while the stream is in use.
        setg(piece.data(), piece.data(), piece.data() + piece.size());
        return traits_type::to_int_type(piece[0]);
    }

  private:
    std::vector<std::string> pieces;
    const std::ostringstream& out;
    size_t next = 0;
};

// A reader that took in all its input before writing would record 0, 0, 0. The last game has no
// following tag and is written at the end of input, which brings the total to three games.
TEST(PgnFilter, EachGameIsWrittenWhenItEnds) {
    const std::string game = "[Result \"1-0\"]\n1. e4 e5 1-0\n\n";
    std::ostringstream out;
    PieceBuffer pieces({game, game, game}, out);
    std::istream in(&pieces);
    ASSERT_TRUE(readPgn(in, &out));
    const size_t oneGame = filtered(game).size();
    // With an empty game the size checks below would hold without proving anything.
    ASSERT_GT(oneGame, 0u);
    // The first game ends at the second game's first tag, before the third
    // piece is read.
    EXPECT_EQ(pieces.outputSeen, (std::vector<size_t>{0, 0, oneGame}));
    EXPECT_EQ(out.str().size(), 3 * oneGame);
}

// Where the reader gives up: the game and the line of its unreadable part.
// The games before it are written; the one it is in is not.
TEST(PgnFilter, MalformedTagsAndUnterminatedTextEndTheRead) {
    // Takes up three lines, counting the blank one, so the line numbers expected after complete
    // games build on multiples of three.
    const std::string game = "[Result \"1-0\"]\n1. e4 1-0\n\n";
    const std::string written = filtered(game);
    struct Case {
        std::string pgn;
        uint64_t game, line;
        const char* what;
    };
    const Case cases[] = {
        {"[Result 1-0]\n1. e4\n", 1, 1, "malformed tag"},
        {"[Event \"never closed\n1. e4\n", 1, 1, "malformed tag"},
        {"[Result \"1-0\" 1. e4\n", 1, 1, "malformed tag"},
        {"[Result \"1-0\"]\n1. e4 {no end\n", 1, 2, "comment not closed"},
        {"[Result \"1-0\"]\n1. e4 (1. d4 d5\n", 1, 2, "variation not closed"},
        {"[Result \"1-0\"]\n1. e4 ( {x)\n", 1, 2, "variation not closed"},
        // After complete games, with every kind of line end; a byte-order
        // mark starts no game of its own.
        {game + game + "[Result \"1-0\"]\n1. e4 e5 2. Nf3 {+0.3/12\n0.5s", 3, 8,
         "comment not closed"},
        {"\xEF\xBB\xBF" + game + "[Result \"1-0\"]\r\n\r\n1. d4 {cut", 2, 6, "comment not closed"},
        {game + "\r[Event \"x\"]\r[Result ?]\r", 2, 6, "malformed tag"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.pgn);
        std::ostringstream out;
        PgnReader reader(in, &out);
        EXPECT_FALSE(reader.read()) << c.pgn;
        EXPECT_EQ(reader.fault().game, c.game) << c.pgn;
        EXPECT_EQ(reader.fault().line, c.line) << c.pgn;
        EXPECT_STREQ(reader.fault().what, c.what) << c.pgn;
        std::string expected;
        // The complete games are all the same text, so the expected output is that of one game
        // repeated game - 1 times.
        for (uint64_t g = 1; g < c.game; ++g) expected += written;
        EXPECT_EQ(out.str(), expected) << c.pgn;
        EXPECT_EQ(reader.games(), c.game - 1) << c.pgn;
    }
}

// The sample games, replayed through an independent reading: the move text
// split into words, each move found among the legal moves by its written SAN.
TEST(PgnFilter, RealGamesMatchAnIndependentReplay) {
    std::string pgn = readText(std::string(QUILL_TEST_DATA) + "/games-sample.pgn");
    ASSERT_FALSE(pgn.empty());
    std::vector<std::string> expected;
    std::istringstream games(pgn);
    std::string label;
    Board board;
    for (std::string line; std::getline(games, line);) {
        if (line.rfind("[Result \"", 0) == 0) {
            // The value starts after the nine characters of the prefix: for a 0-1 result the
            // closing quote is at 12, giving three characters.
            std::string value = line.substr(9, line.find('"', 9) - 9);
            // Any other value counts as a draw here, so the sample must not hold games without a
            // known result, for which the filter writes nothing.
            label = value == "1-0" ? "1" : value == "0-1" ? "0" : "0.5";
            // The board is reset only at a Result tag, so each game needs one before its moves and
            // must begin from the standard start. Move text may then run over several lines.
            board.reset();
            continue;
        }
        if (line.empty() || line[0] == '[') continue;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Cuts a glued move number: "1.e4" becomes "e4" and "12." becomes empty. Without a
            // dot, npos + 1 wraps to 0 and the word stays whole.
            word = word.substr(word.find_last_of('.') + 1);
            while (!word.empty() && (word.back() == '+' || word.back() == '#')) word.pop_back();
            if (word.empty() || word == "1-0" || word == "0-1" || word == "1/2-1/2") continue;
            Move found = 0;
            MoveGen gen(board);
            while (Move m = gen.next()) {
                std::string san = moveToSan(board, m);
                while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
                if (san == word) found = m;
            }
            // Any word that is not a move stops the test here, so the sample must be free of
            // comments, variations and glyphs.
            ASSERT_NE(found, 0u) << word << " in " << board.fen();
            UndoInfo undo;
            board.play(found, undo);
            // The FEN includes the move number, so it has to be advanced before the position is
            // recorded.
            if (board.sideToMove == White) board.nextMoveNumber();
            expected.push_back(label + " " + board.fen());
        }
    }
    ScratchDir dir;
    FilterResult result =
        filterPgn(std::string(QUILL_TEST_DATA) + "/games-sample.pgn", dir.file("out.fen"));
    ASSERT_TRUE(result.ok());
    std::vector<std::string> lines = test::splitLines(readText(dir.file("out.fen")));
    // Must hold before the loop below, which indexes both lists by the same i.
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(result.positions, expected.size());
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(PgnFilter, FilesThatCannotBeReadOrWritten) {
    ScratchDir dir;
    const std::string good = dir.write("good.pgn", "[Result \"1-0\"]\n1. e4 1-0\n");
    const std::string cut = dir.write("cut.pgn", "[Result \"1-0\"]\n1. e4 1-0\n\n"
                                                 "[Result \"0-1\"]\n1. d4 {cut off");
    const std::string out = dir.file("out.fen");
    const std::string nowhere = dir.file("no/such/dir/out.fen");

    // These checks need to come before the first successful run, because they also require that a
    // failed open leaves no output file behind.
    EXPECT_FALSE(filterPgn(dir.file("missing.pgn"), out).opened);
    EXPECT_FALSE(filterPgn(dir.path.string(), out).opened) << "a directory";
    EXPECT_FALSE(std::filesystem::exists(out));
    FilterResult unwritable = filterPgn(good, nowhere);
    // A fault game of 0 means the input itself had no fault, as games count from 1.
    EXPECT_TRUE(unwritable.opened && !unwritable.written && unwritable.fault.game == 0);
    unwritable = filterPgn(cut, nowhere);
    EXPECT_FALSE(unwritable.written);
    EXPECT_EQ(unwritable.fault.game, 2u) << "a bad input is reported even without an output";

    ASSERT_TRUE(filterPgn(good, out).ok());
    const std::string first = readText(out);
    EXPECT_EQ(first.substr(0, 2), "1 ");
    // A file cut off in its last game replaces the output with the games
    // before it: no stale output from an earlier run is left.
    const FilterResult partial = filterPgn(cut, out);
    EXPECT_TRUE(partial.opened && partial.written && !partial.ok());
    EXPECT_EQ(partial.games, 1u);
    // The complete game in the cut file has the same text as the good file, so the outputs must be
    // equal.
    EXPECT_EQ(readText(out), first);
    const FilterResult none =
        filterPgn(dir.write("only.pgn", "[Result \"0-1\"]\n1. d4 {cut off"), out);
    // With no complete game the output is still written, as an empty file in place of the earlier
    // positions.
    EXPECT_TRUE(none.written && none.games == 0);
    EXPECT_EQ(readText(out), "");
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

} // namespace
} // namespace quill
