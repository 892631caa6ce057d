// The protocol layer on its own: score texts, the printing of search
// reports, the options of both protocols, the requests that clocks become
// and a randomized run of bad lines through processLine.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "protocol/options.h"
#include "protocol/protocol.h"
#include "search/limits.h"
#include "search/search.h"
#include "search/tablebase_search.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"

using namespace quill;

namespace {

TEST(ScoreText, CentipawnsAndMates) {
    EXPECT_EQ(scoreText(31), "cp 31");
    EXPECT_EQ(scoreText(-250), "cp -250");
    EXPECT_EQ(scoreText(31510), "cp 31510");
    EXPECT_EQ(scoreText(-31510), "cp -31510");
    EXPECT_EQ(scoreText(32510), "mate 1"); // mate in 1 ply
    EXPECT_EQ(scoreText(32508), "mate 2"); // in 3 plies
    EXPECT_EQ(scoreText(32509), "mate 2");
    EXPECT_EQ(scoreText(-32509), "mate -1"); // mated in 2 plies
    EXPECT_EQ(scoreText(-32507), "mate -2"); // in 4 plies
    EXPECT_EQ(scoreText(31511), "mate 501");
}

// A protocol on a real engine, its output collected in a string.
class ProtocolFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // No book, wherever the tests run.
        engine = std::make_unique<Engine>(1, std::vector<std::string>{});
        ASSERT_TRUE(engine->startWorker());
        protocol = std::make_unique<Protocol>(engine.get());
        protocol->captureOutput(&output);
    }
    void TearDown() override {
        protocol.reset();
        engine.reset();
    }
    // A fresh protocol on the same engine; the old one removes its
    // callback as it goes.
    void restart(const char* firstLine) {
        protocol.reset();
        protocol = std::make_unique<Protocol>(engine.get());
        protocol->captureOutput(&output);
        protocol->processLine(firstLine);
        take();
    }
    // The request a UCI "go" with these parameters makes.
    SearchLimits goRequest(const std::string& parameters) {
        SearchLimits limits;
        EXPECT_TRUE(protocol->uci().goLimits(parameters, 0, limits)) << parameters;
        return limits;
    }
    std::string take() {
        std::string text = output;
        output.clear();
        return text;
    }
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Protocol> protocol;
    std::string output;
};

TEST_F(ProtocolFixture, ReportLines) {
    protocol->processLine("isready");
    EXPECT_EQ(take(), "readyok\n");

    Move e2e4 = makeMove(SqE2, SqE4), e7e5 = makeMove(SqE7, SqE5);
    SearchReport report;
    report.flags = ReportBestMove;
    report.bestMove = e2e4;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "bestmove e2e4\n");
    report.flags = ReportBestMove | ReportPonder;
    report.ponderMove = e7e5;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "bestmove e2e4 ponder e7e5\n");
    report.ponderMove = 0;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "bestmove e2e4\n") << "no ponder part without a ponder move";
    report.bestMove = 0;
    report.flags = ReportBestMove;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "bestmove 0000\n");

    Move pv[] = {e2e4, e7e5};
    report.clear();
    report.flags = ReportPV | ReportTime | ReportSelDepth | ReportDepth | ReportNps | ReportNodes;
    report.depth = 12;
    report.selDepth = 20;
    report.time = 500;
    report.nodes = 400;
    report.nps = 800;
    report.score = 31;
    report.pv = pv;
    report.pvLength = 2;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "info depth 12 seldepth 20 time 500 nodes 400 nps 800 multipv 1 score cp 31 "
                      "pv e2e4 e7e5\n");
    report.bound = 2;
    report.pvIndex = 2;
    report.score = 32510;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "info depth 12 seldepth 20 time 500 nodes 400 nps 800 multipv 3 "
                      "score mate 1 lowerbound pv e2e4 e7e5\n");
    report.bound = 1;
    report.score = -32509;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "info depth 12 seldepth 20 time 500 nodes 400 nps 800 multipv 3 "
                      "score mate -1 upperbound pv e2e4 e7e5\n");

    // A root without moves: its score alone, "mate 0" when mated.
    report.clear();
    report.flags = ReportDepth | ReportPV;
    report.score = -ScoreInfinity;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "info depth 0 score mate 0\n");
    report.score = 0;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "info depth 0 score cp 0\n");

    report.clear();
    report.flags = ReportNodes | ReportNps | ReportHashFull;
    report.nodes = 1000;
    report.nps = 2000;
    report.hashFull = 37;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "info nodes 1000 nps 2000 hashfull 37\n");

    report.clear();
    report.flags = ReportCurrMoveNumber | ReportCurrMove | ReportDepth;
    report.depth = 12;
    report.currMoveNumber = 2;
    report.currMove = makeMove(SqD2, SqD4);
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "info depth 12 currmovenumber 3 currmove d2d4\n");

    report.clear();
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "info\n") << "a UCI block always has its prefix";
}

TEST_F(ProtocolFixture, ErrorsInEachMode) {
    SearchReport best;
    best.flags = ReportBestMove;
    best.bestMove = makeMove(SqE2, SqE4);
    protocol->onSearchReport(best);
    EXPECT_EQ(take(), "") << "nothing is written before a protocol is chosen";
    protocol->processLine("foo");
    EXPECT_EQ(take(), "info string unknown command\n");
    EXPECT_TRUE(engine->isUciMode());
    restart("xboard");
    protocol->processLine("force");
    protocol->processLine("foo bar");
    EXPECT_EQ(take(), "Error (unknown command): foo bar\n");
    protocol->processLine("e2e5");
    EXPECT_EQ(take(), "Illegal move: e2e5\n");
    SearchReport report;
    report.flags = ReportCurrMoveNumber | ReportCurrMove;
    report.currMove = makeMove(SqD2, SqD4);
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "") << "UCI-only fields write nothing in xboard mode";
    protocol->processLine("nopost");
    Move pv[] = {makeMove(SqE2, SqE4)};
    report.clear();
    report.flags = ReportPV | ReportDepth;
    report.pv = pv;
    report.pvLength = 1;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "") << "nopost: no thinking line, not even a line feed";
    protocol->processLine("post");
    report.flags = ReportPV | ReportDepth | ReportTime | ReportNodes;
    report.depth = 9;
    report.score = 35;
    report.time = 2350;
    report.nodes = 940;
    Move line[] = {makeMove(SqE2, SqE4), makeMove(SqE7, SqE5)};
    report.pv = line;
    report.pvLength = 2;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "  9     35      235          940 e4 e5\n");
    // Mate scores as xboard reads them: 100000 + N moves, or -100000 - N.
    const std::pair<Score, const char*> mates[] = {{ScoreInfinity - 1, "100001"},
                                                   {ScoreInfinity - 5, "100003"},
                                                   {-(ScoreInfinity - 2), "-100001"},
                                                   {-(ScoreInfinity - 4), "-100002"},
                                                   {ScoreMateThreshold - 1, "31510"}};
    for (const auto& [score, text] : mates) {
        report.score = score;
        protocol->onSearchReport(report);
        EXPECT_EQ(take(), "  9  " + std::string(text) + "      235          940 e4 e5\n") << score;
    }
    report.flags = ReportNodes | ReportNps | ReportHashFull;
    protocol->onSearchReport(report);
    EXPECT_EQ(take(), "") << "no progress line in xboard";
}

TEST_F(ProtocolFixture, UciCommandResults) {
    EXPECT_FALSE(protocol->processLine(""));
    EXPECT_TRUE(protocol->processLine("uci"));
    std::string block = take();
    // The first "uci" says first that there is no book.
    const std::string note = "info string no book found\n";
    ASSERT_EQ(block.rfind(note, 0), 0u) << block;
    block.erase(0, note.size());
    EXPECT_EQ(block.rfind("id name quill4 0.38\nid author Pell Quarro\n", 0), 0u);
    EXPECT_EQ(block.substr(block.size() - 6), "uciok\n");
    EXPECT_FALSE(protocol->processLine("position"));
    EXPECT_FALSE(protocol->processLine("position fen xyz"));
    EXPECT_EQ(take(), "info string illegal fen from GUI\n");
    EXPECT_TRUE(protocol->processLine("position startpos moves e2e4 e7e5 g1f3"));
    EXPECT_EQ(engine->getBoard().sideToMove, Black);
    EXPECT_EQ(engine->getHistory().size(), 3u);
    EXPECT_FALSE(protocol->processLine("position startpos moves e2e5"));
    EXPECT_EQ(take(), "info string illegal move from GUI\n");
    EXPECT_TRUE(engine->getHistory().empty());
    EXPECT_FALSE(protocol->processLine("go wtime"));
    EXPECT_EQ(take(), "info string wtime requires time parameter\n");
    EXPECT_FALSE(engine->isSearching());
    EXPECT_TRUE(protocol->processLine("setoption name MultiPV value 500"));
    EXPECT_EQ(goRequest("depth 1").multiPV, 256);
    EXPECT_TRUE(protocol->processLine("setoption name MultiPV value 0"));
    EXPECT_EQ(goRequest("depth 1").multiPV, 1);
    // Names and check values in any case, as interfaces write them.
    EXPECT_TRUE(protocol->processLine("setoption name Ponder value True"));
    EXPECT_TRUE(engine->isPonderEnabled());
    EXPECT_TRUE(protocol->processLine("setoption name ponder value FALSE"));
    EXPECT_FALSE(engine->isPonderEnabled());
    EXPECT_TRUE(protocol->processLine("setoption name Ponder value true"));
    EXPECT_TRUE(engine->isPonderEnabled());
    EXPECT_TRUE(protocol->processLine("setoption name MultiPv value 3"));
    EXPECT_EQ(goRequest("depth 1").multiPV, 3);
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(protocol->processLine("setoption name OwnBook value no"));
    EXPECT_EQ(take(), "info string bad value\n");
    EXPECT_TRUE(engine->isOwnBook()) << "a value that does not read changes nothing";
    EXPECT_TRUE(protocol->processLine("setoption name OwnBook value false"));
    EXPECT_FALSE(engine->isOwnBook());
    EXPECT_TRUE(protocol->processLine("setoption name Threads value 3"));
    EXPECT_EQ(engine->threadCount(), 3);
    EXPECT_TRUE(protocol->processLine("setoption name Threads value -2"));
    EXPECT_EQ(engine->threadCount(), 1);
    EXPECT_TRUE(protocol->processLine("setoption name Hash value 0"));
    EXPECT_EQ(engine->getTransTable().size(), 65536u) << "Hash 0 gives a 1 MB table";
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(protocol->processLine("quit"));
    EXPECT_TRUE(protocol->quitRequested());
}

TEST_F(ProtocolFixture, RandomLinesNeverBreakTheGame) {
    protocol->processLine("uci");
    protocol->processLine("position startpos moves e2e4 c7c5");
    std::string fenBefore = engine->getBoard().fen();
    const char* words[] = {
        "setoption", "name", "value",           "Hash",  "MultiPV", "UCI_Elo",   "Threads",
        "position",  "fen",  "moves",           "e2e4",  "e9e4",    "O-O",       "xyz",
        "-1",        "0",    "99999999999999",  "perft", "stop",    "ponderhit", "isready",
        "\r",        "\t",   "8/8/8/8/8/8/8/8", "w",     "KQkq",    "\x01",      "\xff"};
    std::mt19937 rng(12345);
    take();
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        int n = int(rng() % 8) + 1;
        for (int k = 0; k < n; ++k) {
            if (rng() % 5 == 0) {
                line += char(rng() % 255 + 1);
            } else {
                line += words[rng() % std::size(words)];
                line += ' ';
            }
        }
        // A line that sets a position legitimately changes the game; the
        // rest (errors, options, garbage) must not.
        bool setsPosition = line.find("position") != std::string::npos;
        if (line.find("perft") != std::string::npos) continue; // a valid perft may run deep
        protocol->processLine(line);
        if (setsPosition) {
            protocol->processLine("position startpos moves e2e4 c7c5");
        }
        ASSERT_EQ(engine->getBoard().fen(), fenBefore) << line;
    }
    EXPECT_FALSE(protocol->quitRequested());
}

// Every option of the table, in both protocols where it is offered, set at
// each of its bounds, beyond them and to text that is no value: the "uci"
// block and the feature line show it as the table says, and the value the
// engine then works with is read back from outside the protocol. Text that
// is no value is an error and keeps the value set before.
TEST_F(ProtocolFixture, EveryOptionAtEveryBoundInBothProtocols) {
    // How each option shows in the engine; a new option needs a reader here.
    const std::map<std::string, std::function<int32_t()>> readers = {
        {"Hash", [&] { return int32_t(uint64_t(engine->getTransTable().size()) * 16 >> 20); }},
        {"Ponder", [&] { return int32_t(engine->isPonderEnabled()); }},
        {"OwnBook", [&] { return int32_t(engine->isOwnBook()); }},
        {"MultiPV", [&] { return protocol->xboard().moveLimits().multiPV; }},
        {"UCI_Chess960",
         [&] {
             // The notation is taken at the start of a search.
             take();
             protocol->processLine("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1");
             protocol->processLine("go depth 1 searchmoves e1g1");
             protocol->processLine("stop");
             return int32_t(take().find("bestmove e1h1\n") != std::string::npos);
         }},
        {"Threads", [&] { return engine->threadCount(); }},
        {"UCI_LimitStrength", [&] { return int32_t(engine->getSearch().strengthLimited()); }},
        {"UCI_Elo", [&] { return int32_t(engine->getSearch().eloSetting()); }},
        {"NullMove", [&] { return int32_t(engine->getSearch().nullMoveOn()); }},
        {"Move Overhead", [&] { return 10000 - goRequest("movetime 10000").softTime; }},
        {"SyzygyProbeDepth", [] { return int32_t(tablebaseSettings.probeDepth.load()); }},
        {"Syzygy50MoveRule", [] { return int32_t(tablebaseSettings.rule50.load()); }},
        {"SyzygyProbeLimit", [] { return int32_t(tablebaseSettings.probeLimit.load()); }},
        {"Use NNUE", [&] { return int32_t(engine->usesNetwork()); }},
    };
    protocol->processLine("uci");
    const std::string uciBlock = take();
    restart("xboard");
    protocol->processLine("protover 2");
    const std::string featureLine = take();

    size_t count = 0;
    const Option* options = optionTable(count);
    for (size_t i = 0; i < count; ++i) {
        const Option& option = options[i];
        const std::string name = option.uciName;
        std::string uciLine = uciOptionLine(option);
        uciLine += '\n';
        EXPECT_NE(uciBlock.find(uciLine), std::string::npos) << name;
        const std::string feature = std::string(" option=\"") + option.nameIn(true) + " -";
        EXPECT_EQ(featureLine.find(feature) != std::string::npos, option.xboardSlot != 0) << name;
        if (option.type == OptionType::Button) {
            restart("uci");
            protocol->processLine("setoption name " + name);
            EXPECT_EQ(take(), "") << name;
            if (option.xboardSlot == 0) continue;
            restart("xboard");
            protocol->processLine(std::string("option ") + option.nameIn(true));
            EXPECT_EQ(take(), "") << name;
            continue;
        }
        if (option.type == OptionType::String && name == "EvalFile") {
            // A network file that is not there says so in the form of each
            // protocol; the default loads the built-in network silently.
            restart("uci");
            protocol->processLine("setoption name " + name + " value /no/such/file");
            EXPECT_EQ(take(), "info string EvalFile /no/such/file: cannot open the file; the "
                              "network stays <internal>\n");
            restart("xboard");
            protocol->processLine(std::string("option ") + option.nameIn(true) + "=/no/such/file");
            EXPECT_EQ(take(), "# EvalFile /no/such/file: cannot open the file; the network "
                              "stays <internal>\n");
            protocol->processLine(std::string("option ") + option.nameIn(true) + "=" +
                                  option.defaultText);
            EXPECT_EQ(take(), "");
            EXPECT_EQ(engine->networkName(), option.defaultText);
            continue;
        }
        if (option.type == OptionType::String) {
            // The tablebase folders: one that is not there says so, and
            // leaves no tables, in the form of each protocol.
            restart("uci");
            protocol->processLine("setoption name " + name + " value /no/such/folder");
            EXPECT_EQ(take(), "info string tablebase folder /no/such/folder does not exist\n"
                              "info string Syzygy tablebases: 0 found\n");
            restart("xboard");
            protocol->processLine(std::string("option ") + option.nameIn(true) +
                                  "=/no/such/folder");
            EXPECT_EQ(take(), "# tablebase folder /no/such/folder does not exist\n"
                              "# Syzygy tablebases: 0 found\n");
            EXPECT_EQ(engine->getTablebases().largestTable(), 0);
            protocol->processLine(std::string("option ") + option.nameIn(true) + "=" +
                                  option.defaultText);
            EXPECT_EQ(take(), "");
            continue;
        }
        auto reader = readers.find(name);
        ASSERT_NE(reader, readers.end()) << "no reader for " << name;
        // The value sent, then what it becomes in each protocol; Bad: an
        // error, and the value before stays.
        constexpr int32_t Bad = INT32_MIN;
        struct Probe {
            std::string value;
            int32_t uci, xboard;
            bool refused = false; // a hash size this machine cannot allocate
        };
        std::vector<Probe> probes;
        if (option.type == OptionType::Check) {
            // UCI takes "true" and "false" in any case; xboard takes a
            // number, 0 for off.
            probes = {{"true", 1, Bad}, {"false", 0, Bad}, {"TRUE ", 1, Bad}, {"maybe", Bad, Bad},
                      {"1", Bad, 1},    {"0", Bad, 0},     {"7", Bad, 1},     {"", Bad, Bad}};
        } else {
            // A number beyond a bound takes the bound; the hash size is tried
            // above its maximum (in whole powers of two).
            const int32_t above =
                option.openAbove ? int32_t(std::bit_floor(uint32_t(option.max) + 1)) : option.max;
            probes = {{std::to_string(option.min - 1), option.min, option.min},
                      {std::to_string(option.min), option.min, option.min},
                      {std::to_string(option.max), option.max, option.max},
                      {std::to_string(option.max + 1), above, above},
                      {"lots", Bad, Bad},
                      {"2x", Bad, Bad},
                      {"", Bad, Bad}};
        }
        if (name == "Hash") {
            // The largest sizes need that much memory: where the system
            // refuses, the old table stays. (A trial granted is given back
            // before its memory has come in.)
            for (Probe& probe : probes) {
                TransTable trial;
                probe.refused = probe.uci != Bad &&
                                !trial.resize(uint64_t(probe.uci) << 20, Completion::Background);
            }
        }
        for (bool xboard : {false, true}) {
            if (xboard && option.xboardSlot == 0) continue;
            const std::string optionName = option.nameIn(xboard);
            auto setLine = [&](const std::string& value) {
                return xboard ? "option " + optionName + "=" + value
                              : "setoption name " + optionName + " value " + value;
            };
            restart(xboard ? "xboard" : "uci");
            for (const Probe& probe : probes) {
                const int32_t sent = xboard ? probe.xboard : probe.uci;
                const bool bad = sent == Bad;
                // From another value first, so that the change shows.
                const int32_t other = option.type == OptionType::Check ? !(bad || sent)
                                      : bad || sent != option.min      ? option.min + 1
                                                                       : option.min;
                const int32_t expected = bad ? other : sent;
                protocol->processLine(setLine(option.type == OptionType::Check && !xboard
                                                  ? (other ? "true" : "false")
                                                  : std::to_string(other)));
                take();
                const int32_t before = reader->second();
                const std::string line = setLine(probe.value);
                protocol->processLine(line);
                if (probe.refused) {
                    EXPECT_NE(take().find("couldn't set hash size"), std::string::npos) << line;
                    EXPECT_EQ(reader->second(), before) << line;
                    continue;
                }
                EXPECT_EQ(take(), !bad     ? ""
                                  : xboard ? "Error (bad value): " + line + "\n"
                                           : "info string bad value\n")
                    << line;
                EXPECT_EQ(reader->second(), expected) << line;
                take();
            }
        }
    }
    // A name only one protocol knows is unknown in the other.
    restart("uci");
    protocol->processLine("setoption name Elo value 1500");
    EXPECT_EQ(take(), "info string unknown option\n");
    restart("xboard");
    protocol->processLine("option UCI_Elo=1500");
    protocol->processLine("option Move Overhead=100");
    protocol->processLine("option elo=1500");
    EXPECT_EQ(take(), "Error (uknown option): option UCI_Elo=1500\n"
                      "Error (uknown option): option Move Overhead=100\n"
                      "Error (uknown option): option elo=1500\n");
}

// Lines that set the xboard clocks, and the request they lead to for the
// engine's next move (White to move in the start position).
TEST_F(ProtocolFixture, XboardClocksBecomeSearchLimits) {
    struct Case {
        std::vector<const char*> lines;
        int32_t softTime, hardTime;
        bool fixedTime;
        uint64_t nodes;
        int depth;
    } cases[] = {
        // A whole-game clock of 60 s: a 25th of it less the reserve.
        {{"time 6000"}, 2396, 14975, false, 0, 0},
        {{"time 0"}, -1, -1, false, 0, 0},
        // A fixed time less a reserve for the engine's own delays: 10 ms and
        // a 32nd of the time, so that the move is on the pipe in time.
        {{"st 5"}, 4834, 4834, true, 0, 0},
        {{"st 1"}, 959, 959, true, 0, 0},
        {{"st 0"}, -1, -1, true, 0, 0},
        // A later clock leaves the time per move but makes it a plan.
        {{"st 5", "time 6000"}, 4834, 4834, false, 0, 0},
        {{"st 5", "level 40 5 0", "time 30000"}, 7500, 75000, false, 0, 0},
        {{"level 40 5:30 0", "time 30000"}, 7500, 75000, false, 0, 0},
        // Increments in seconds with a fraction.
        {{"level 0 1 0.5", "time 6000"}, 2896, 14975, false, 0, 0},
        {{"level 0 1 -3", "time 6000"}, 2396, 14975, false, 0, 0},
        {{"st 2", "nps 1000"}, 1928, 1928, true, 1928, 0},
        {{"st 2", "nps 99999999999999999999"}, 1928, 1928, true, UINT64_MAX, 0},
        {{"sd 500"}, 2396, 14975, false, 0, 120},
        {{"sd -4"}, 2396, 14975, false, 0, 1},
        // A clock beyond 32 bits saturates: (2^31 - 1 - 100) / 25.
        {{"time 99999999999"}, 85899341, 536870886, false, 0, 0},
    };
    for (const Case& c : cases) {
        restart("xboard");
        protocol->processLine("new");
        std::string lines;
        for (const char* line : c.lines) {
            EXPECT_TRUE(protocol->processLine(line)) << line;
            lines += std::string(line) + "; ";
        }
        SearchLimits limits = protocol->xboard().moveLimits();
        EXPECT_EQ(limits.softTime, c.softTime) << lines;
        EXPECT_EQ(limits.hardTime, c.hardTime) << lines;
        EXPECT_EQ(limits.fixedTime, c.fixedTime) << lines;
        EXPECT_EQ(limits.nodes, c.nodes) << lines;
        EXPECT_EQ(limits.depth, c.depth) << lines;
        EXPECT_EQ(take(), "") << lines;
    }
    // Moves to go count from the move at which the level was set.
    protocol->processLine("force");
    protocol->processLine("level 40 5 0");
    protocol->processLine("time 30000");
    for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6"}) protocol->processLine(move);
    EXPECT_EQ(protocol->xboard().moveLimits().softTime, 300000 / 38);
    // Two moves later the level restarts its count: 40 moves to go again.
    protocol->processLine("level 40 5 0");
    for (const char* move : {"f1b5", "a7a6", "b5a4", "g8f6"}) protocol->processLine(move);
    EXPECT_EQ(protocol->xboard().moveLimits().softTime, 300000 / 38);
    // The base time is read and left to "time"; the increment counts.
    protocol->processLine("level 0 2:30 1.25");
    EXPECT_EQ(take(), "");
    EXPECT_EQ(protocol->xboard().moveLimits().softTime, (299900 + 25 * 1250) / 25);
    protocol->processLine("level 0 2:30");
    EXPECT_EQ(take(), "Error (level inc expected): level 0 2:30\n");
}

TEST_F(ProtocolFixture, XboardOptionsAndThreadCaps) {
    protocol->processLine("xboard");
    EXPECT_EQ(take(), "# no book found\n");
    struct Case {
        const char* line;
        const char* output;
    } cases[] = {
        {"option Threads=100000", ""},
        {"option MultiPV=0", ""},
        {"option Hash=0", ""},
        {"option Elo=99999", ""},
        {"option OwnBook=0", ""},
        {"option Clear Hash", ""},
        {"option foo=1", "Error (uknown option): option foo=1\n"},
        {"option", "Error (option arg expected): option\n"},
        {"memory 0", ""},
        {"cores -5", ""},
    };
    for (const Case& c : cases) {
        protocol->processLine(c.line);
        EXPECT_EQ(take(), c.output) << c.line;
    }
    EXPECT_EQ(protocol->xboard().moveLimits().multiPV, 1);
    EXPECT_FALSE(engine->isOwnBook());
    EXPECT_EQ(engine->getTransTable().size(), 65536u) << "memory 0 gives a 1 MB table";
    EXPECT_EQ(engine->threadCount(), 1) << "cores -5 allows one thread";
    protocol->processLine("cores 100000");
    protocol->processLine("option Threads=100000");
    EXPECT_EQ(engine->threadCount(), MaxThreads);
    protocol->processLine("option Threads=1");
}

// Developer tools typed during xboard analysis and a UCI infinite search:
// the search ends with its report before they run, and their lines go out
// under the output mutex, never into the middle of the search's output.
TEST_F(ProtocolFixture, ToolsTypedWhileASearchRunsStopItFirst) {
    const std::string tools[][2] = {
        {"runepd", "0 out of 0 positions passed"},
        {"filterpgn no-such-file.pgn", "failed to parse  no-such-file.pgn"}};
    protocol->processLine("xboard");
    protocol->processLine("protover 2");
    protocol->processLine("post");
    protocol->processLine("analyze");
    for (const auto& [line, answer] : tools) protocol->processLine(line);
    protocol->processLine("exit");
    std::string text = take();
    for (const auto& [line, answer] : tools)
        EXPECT_NE(text.find("\n" + answer + "\n"), std::string::npos) << line;

    protocol->processLine("uci");
    take();
    for (const auto& [line, answer] : tools) {
        protocol->processLine("go infinite");
        protocol->processLine(line);
        EXPECT_FALSE(engine->isSearching()) << line;
        std::vector<std::string> lines;
        std::istringstream in(take());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        ASSERT_GE(lines.size(), 2u) << line;
        EXPECT_EQ(lines.back(), answer);
        EXPECT_EQ(lines[lines.size() - 2].rfind("bestmove ", 0), 0u) << line;
    }
}

} // namespace
