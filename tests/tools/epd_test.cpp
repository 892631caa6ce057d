// EPD suites: the opcode scan on good, odd and broken lines, the pass rule,
// the suite run and the files the loader refuses.
#include <gtest/gtest.h>

#include "tool_helpers.h"
#include "tools/epd.h"

namespace quill {
namespace {

using tooltest::ScratchDir;

// Moves of an entry as coordinate text.
std::vector<std::string> coords(const EpdEntry& entry, const std::vector<Move>& moves) {
    Board board;
    EXPECT_TRUE(board.fromFen(entry.fen));
    std::vector<std::string> text;
    for (Move m : moves) text.push_back(formatMove(board, m));
    return text;
}

const char* const Italian = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3";

TEST(EpdParse, OpcodesOfOneLine) {
    struct Case {
        std::string line;
        std::vector<std::string> best, avoid;
    };
    const std::string ruy = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
    const Case cases[] = {
        {ruy + " bm Bxc6; id \"x.1\";", {"b5c6"}, {}},
        {ruy + " am Bxc6 Ba4; id \"x.2\";", {}, {"b5c6", "b5a4"}},
        {ruy + " bm d4 O-O;", {"d2d4", "e1g1"}, {}},
        {ruy + " bm Bxc6+ am Qe2;", {"b5c6"}, {"d1e2"}},
        {ruy + " acd 12; bm d4;", {}, {}},                    // only opcodes before the first ';'
        {ruy + " c0 \"bm d4\" acd 12 bm Nc3;", {"b1c3"}, {}}, // unknown opcodes skipped
        {ruy + " bm Zz9 d4;", {}, {}},                        // an unreadable move ends its opcode
        {ruy + " bm e4x am c3;", {}, {"c2c3"}},
        {ruy + " bm d4", {"d2d4"}, {}}, // the end of the text ends the record
    };
    for (const Case& c : cases) {
        std::vector<EpdEntry> suite;
        EXPECT_TRUE(parseEpd(suite, c.line));
        ASSERT_EQ(suite.size(), 1u) << c.line;
        EXPECT_EQ(suite[0].fen, ruy + " 0 1") << c.line;
        EXPECT_EQ(coords(suite[0], suite[0].bestMoves), c.best) << c.line;
        EXPECT_EQ(coords(suite[0], suite[0].avoidMoves), c.avoid) << c.line;
    }
}

TEST(EpdParse, LinesOfAFile) {
    // Windows and old Mac line ends, an unreadable FEN, a FEN without opcodes
    // whose next line starts with a digit, and an entry normalised to six fields.
    const std::string text = "8/8/8/8/8/8/8/8 w - - bm e4;\r\n"
                             "4k3/8/8/8/8/8/4P3/4K3 w - -\r\n"
                             "8/4k3/8/8/8/8/4P3/4K3 w - - bm e4;\r"
                             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 12 am e4\n";
    std::vector<EpdEntry> suite;
    parseEpd(suite, text);
    ASSERT_EQ(suite.size(), 3u);
    EXPECT_EQ(suite[0].fen, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_TRUE(suite[0].bestMoves.empty());
    EXPECT_EQ(suite[1].fen, "8/4k3/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(coords(suite[1], suite[1].bestMoves), std::vector<std::string>{"e2e4"});
    EXPECT_EQ(suite[2].fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 12");
    EXPECT_EQ(coords(suite[2], suite[2].avoidMoves), std::vector<std::string>{"e2e4"});
}

TEST(EpdParse, BrokenLinesEndTheScan) {
    std::string text = std::string(Italian) + " bm\n" + Italian + " bm Qxz9 Qq bm \"unclosed\n" +
                       Italian + " id \"open\n" + Italian + " bm" + std::string(1, '\0') +
                       " Nf6;\n" + "\x01\x02;;\n\"\n" + Italian + " am Nf6 bm";
    std::vector<EpdEntry> suite;
    EXPECT_TRUE(parseEpd(suite, text));
    ASSERT_EQ(suite.size(), 5u);
    EXPECT_EQ(coords(suite[4], suite[4].avoidMoves), std::vector<std::string>{"g8f6"});
}

TEST(EpdRun, PassRule) {
    const Move a = 1, b = 2, c = 3;
    struct Case {
        std::vector<Move> best, avoid;
        Move played;
        bool passes;
    };
    const Case cases[] = {
        {{a}, {}, a, true},     {{a, b}, {}, b, true}, {{a}, {}, c, false}, {{}, {a, b}, c, true},
        {{}, {a, b}, b, false}, {{a}, {a}, a, false},  {{}, {}, a, false},  {{a}, {}, 0, false},
    };
    for (const Case& k : cases) {
        EpdEntry entry{"", k.avoid, k.best};
        EXPECT_EQ(epdPasses(entry, k.played), k.passes);
    }
}

TEST(EpdRun, SearchesEachPositionWithItsLimit) {
    // Mate in one (Qd8#), its avoidance, and a position that cannot be read back.
    const std::string mate = "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - bm Qd8+;\n"
                             "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - am Qd8+;\n";
    std::vector<EpdEntry> suite;
    parseEpd(suite, mate);
    ASSERT_EQ(suite.size(), 2u);
    for (EpdLimit limit : {EpdLimit{}, EpdLimit{0, 0, 20000}, EpdLimit{0, 50, 0}})
        EXPECT_EQ(runEpd(suite, limit), 1u);
    suite[1].fen = "not a position";
    EXPECT_EQ(runEpd(suite, EpdLimit{}), 1u);
    EXPECT_EQ(runEpd({}, EpdLimit{}), 0u);
}

TEST(EpdLoad, FileNamesAndFilesThatCannotBeRead) {
    ScratchDir dir;
    const std::string path = dir.write("suite.epd", std::string(Italian) + " bm Nf6;\n");
    std::vector<EpdEntry> suite;
    EXPECT_TRUE(loadEpd(suite, " \t" + path + "\r")) << "blanks before, a carriage return after";
    EXPECT_EQ(suite.size(), 1u);
    for (const std::string& bad :
         {std::string(" ") + dir.file("missing.epd"), " " + dir.path.string(), std::string(" ")}) {
        EXPECT_FALSE(loadEpd(suite, bad)) << bad;
        EXPECT_TRUE(suite.empty()) << "a failed load leaves an empty suite";
    }
}

} // namespace
} // namespace quill
