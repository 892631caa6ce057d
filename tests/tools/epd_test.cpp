// EPD suites: the opcode scan on good, odd and broken lines and the notes of
// what it skipped, the pass rule, the suite run and the files the loader
// refuses.
#include <gtest/gtest.h>

#include "tool_helpers.h"
#include "tools/epd.h"

namespace quill {
namespace {

using test::ScratchDir;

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
        // Opcodes before, between and after: their operands, quoted ';'
        // included, are skipped wherever bm and am stand.
        {ruy + " id \"x;001\"; c0 \"bm d4; am c3\"; hmvc 0; bm Nc3; fmvn 1;", {"b1c3"}, {}},
        {ruy + " acd 12; bm d4; id \"x.3\"; am c3;", {"d2d4"}, {"c2c3"}},
        {ruy + " c0 \"bm d4\" acd 12 bm Nc3;", {"b1c3"}, {}},
        // A move that does not read is left out; the moves after it count.
        {ruy + " bm Zz9 d4;", {"d2d4"}, {}},
        {ruy + " bm Qxf7# Bxc6;", {"b5c6"}, {}},
        {ruy + " bm e4x am c3;", {}, {"c2c3"}},
        {ruy + " bm d4", {"d2d4"}, {}}, // the end of the text ends the record
        {ruy + " dm 3; bm d4;", {"d2d4"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<EpdEntry> suite;
        EXPECT_TRUE(parseEpd(suite, c.line));
        ASSERT_EQ(suite.size(), 1u) << c.line;
        EXPECT_EQ(suite[0].fen, ruy + " 0 1") << c.line;
        EXPECT_EQ(coords(suite[0], suite[0].bestMoves), c.best) << c.line;
        EXPECT_EQ(coords(suite[0], suite[0].avoidMoves), c.avoid) << c.line;
        EXPECT_EQ(suite[0].mateIn, c.line.find("dm 3") != std::string::npos ? 3 : 0) << c.line;
    }
}

TEST(EpdParse, WhatIsSkippedIsNotedWithItsLine) {
    const std::string text = "\xEF\xBB\xBF" + std::string(Italian) + " bm Nf6 Nxe5 Qq;\r\n" +
                             Italian + " dm x; dm 0; am Kf7;\n" + Italian + " dm 2;";
    std::vector<EpdEntry> suite;
    std::vector<EpdNote> notes;
    EXPECT_TRUE(parseEpd(suite, text, &notes));
    ASSERT_EQ(suite.size(), 3u) << "the byte-order mark is no part of the first FEN";
    EXPECT_EQ(coords(suite[0], suite[0].bestMoves), std::vector<std::string>{"g8f6"});
    EXPECT_EQ(suite[1].mateIn, 0);
    EXPECT_EQ(suite[2].mateIn, 2);
    std::vector<std::string> said;
    for (const EpdNote& n : notes) said.push_back(std::to_string(n.line) + ": " + n.text);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "1: bm Nxe5 is not a legal move here; skipped",
                        "1: bm Qq is not a legal move here; skipped",
                        "2: dm x is not a number of moves; skipped",
                        "2: dm 0 is not a number of moves; skipped",
                        "2: am Kf7 is not a legal move here; skipped",
                    }));
}

TEST(EpdParse, LinesOfAFile) {
    // Windows and old Mac line ends, an unreadable FEN, a FEN without opcodes
    // whose next line starts with a digit, and an entry normalised to six fields.
    const std::string text = "8/8/8/8/8/8/8/8 w - - bm e4;\r\n"
                             "4k3/8/8/8/8/8/4P3/4K3 w - -\r\n"
                             "8/4k3/8/8/8/8/4P3/4K3 w - - bm e4;\r"
                             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 12 am e4\n";
    std::vector<EpdEntry> suite;
    EXPECT_TRUE(parseEpd(suite, text));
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
    const Score mateIn2 = ScoreInfinity - 3, mateIn3 = ScoreInfinity - 5,
                mated = -ScoreInfinity + 2;
    struct Case {
        std::vector<Move> best, avoid;
        int32_t mateIn;
        Move played;
        Score score;
        bool passes;
    };
    const Case cases[] = {
        {{a}, {}, 0, a, 0, true},        {{a, b}, {}, 0, b, 0, true},
        {{a}, {}, 0, c, 0, false},       {{}, {a, b}, 0, c, 0, true},
        {{}, {a, b}, 0, b, 0, false},    {{a}, {a}, 0, a, 0, false},
        {{}, {}, 0, a, 0, false},        {{a}, {}, 0, 0, 0, false},
        {{}, {}, 2, c, mateIn2, true},   {{}, {}, 3, c, mateIn2, true},
        {{}, {}, 2, c, mateIn3, false},  {{}, {}, 2, c, mated, false},
        {{}, {}, 2, c, 900, false},      {{a}, {}, 2, a, mateIn2, true},
        {{a}, {}, 2, b, mateIn2, false}, {{}, {a}, 2, a, mateIn2, false},
    };
    for (const Case& k : cases) {
        EpdEntry entry{"", k.avoid, k.best, k.mateIn};
        EXPECT_EQ(epdPasses(entry, k.played, k.score), k.passes)
            << "dm " << k.mateIn << " score " << k.score << " move " << k.played;
    }
}

TEST(EpdRun, SearchesEachPositionWithItsLimit) {
    // Mate in one (Qd8#), its avoidance, and a position that cannot be read back.
    // Mate in one (Qd8#), its avoidance, the mate asked for by "dm", a "dm"
    // where there is none, and a position that cannot be read back.
    const std::string mate = "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - bm Qd8+;\n"
                             "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - am Qd8+;\n"
                             "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - dm 1;\n"
                             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - dm 1;\n";
    std::vector<EpdEntry> suite;
    EXPECT_TRUE(parseEpd(suite, mate));
    ASSERT_EQ(suite.size(), 4u);
    for (EpdLimit limit : {EpdLimit{}, EpdLimit{0, 0, 20000}, EpdLimit{0, 50, 0}})
        EXPECT_EQ(runEpd(suite, limit), 2u);
    suite[0].fen = "not a position";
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
