// The book line builder: the breadth rule, balanced and lopsided roots, a
// build on its own thread stopped from another, and the whole road from a
// small build through the book tool to the engine playing a move of the
// lines from the book it made.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unistd.h>

#include "book/book_builder.h"
#include "core/notation.h"
#include "search/private_search.h"
#include "search/search.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Quick settings: a shallow search and a small table.
BookLineSettings quick(int lineLength) {
    BookLineSettings s;
    s.depth = 4;
    s.lineLength = lineLength;
    s.tableBytes = 1 << 20;
    return s;
}

struct Builder {
    std::unique_ptr<PrivateSearch> search = std::make_unique<PrivateSearch>(1 << 20);
    std::set<uint64_t> visited;
    std::vector<Move> line;
    int written = 0;
    Builder() { EXPECT_TRUE(search->ready()); }
    uint64_t run(const char* fen, int remaining, std::ostream& out) {
        Board board;
        EXPECT_TRUE(board.fromFen(fen));
        return buildLines(out, visited, board, *search, line, 0, remaining, quick(remaining),
                          [this] { ++written; });
    }
};

TEST(BookLines, BreadthByPlyAndRemainingDepth) {
    const int cases[][3] = {{0, 8, 8}, {1, 7, 8}, {2, 6, 4}, {3, 5, 2}, {4, 4, 2},
                            {5, 3, 2}, {9, 2, 2}, {3, 1, 1}, {0, 1, 1}, {7, 0, 2}};
    for (const auto& c : cases) EXPECT_EQ(lineBreadth(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(BookLines, OnePositionRunAndALopsidedRoot) {
    Builder balanced;
    std::ostringstream out;
    EXPECT_EQ(balanced.run("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, out), 1u);
    EXPECT_EQ(out.str(), "\n") << "one empty line for the start position itself";
    EXPECT_EQ(balanced.written, 1);
    EXPECT_EQ(balanced.run("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, out), 0u)
        << "a position already expanded is not expanded again";

    Builder lopsided;
    std::ostringstream none;
    EXPECT_EQ(lopsided.run("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2, none),
              0u);
    EXPECT_EQ(none.str(), "");
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The coordinates of the moves of a SAN line, from the start position.
std::vector<std::string> lineCoords(const std::string& sanLine) {
    Board board;
    board.reset();
    std::vector<std::string> moves;
    std::istringstream words(sanLine);
    for (std::string san; words >> san;) {
        const char* cursor = san.c_str();
        Move m = parseSan(board, cursor);
        EXPECT_NE(m, 0u) << san << " in " << sanLine;
        if (m == 0) break;
        moves.push_back(formatMove(board, m));
        UndoInfo undo;
        board.play(m, undo);
    }
    return moves;
}

fs::path scratchDir(const char* name) {
    const fs::path dir = fs::temp_directory_path() /
                         (std::string("quill_") + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A build on its own thread, ended by another: in the middle of a search
// that would run for hours, and after a few lines, which stay in the file,
// each complete. The stop may also come before the first search has started.
TEST(BookLineThread, StopEndsTheBuildAndKeepsItsLines) {
    const fs::path dir = scratchDir("book_thread");
    struct Case {
        int depth, lineLength;
        uint64_t waitForLines;
    };
    for (const Case& c : {Case{60, 2, 0}, Case{3, 8, 2}}) {
        const fs::path file = dir / "booklines.txt";
        BookLineSettings settings = quick(c.lineLength);
        settings.depth = c.depth;
        auto build = std::make_unique<BookLineBuild>(settings);
        ASSERT_TRUE(build->open(file.string()));
        std::atomic<uint64_t> announced{0};
        Event enough(false);
        uint64_t ended = ~uint64_t(0);
        bool endWritten = false;
        build->onLine = [&] {
            if (announced.fetch_add(1) + 1 >= c.waitForLines) enough.set();
        };
        build->onEnd = [&](uint64_t lines, bool written) {
            ended = lines;
            endWritten = written;
        };
        ASSERT_TRUE(build->start());
        if (c.waitForLines > 0) enough.wait();
        build->stopAndJoin();
        EXPECT_TRUE(build->isOver());
        EXPECT_TRUE(endWritten);
        EXPECT_EQ(ended, announced.load()) << "depth " << c.depth;
        EXPECT_GE(ended, c.waitForLines);
        std::vector<std::string> lines;
        std::istringstream text(readFile(file));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        EXPECT_EQ(lines.size(), ended);
        for (const std::string& line : lines)
            EXPECT_EQ(lineCoords(line).size(), size_t(c.lineLength)) << line;
    }
    fs::remove_all(dir);
}

TEST(BookLineThread, AnOutputThatCannotBeWrittenIsFoundBeforeAnySearch) {
    const fs::path dir = scratchDir("book_unwritable");
    fs::create_directories(dir / "booklines.txt");
    BookLineBuild build(quick(8));
    EXPECT_FALSE(build.open((dir / "booklines.txt").string()));
    EXPECT_FALSE(build.written());
    EXPECT_EQ(build.build(nullptr), 0u);
    fs::remove_all(dir);
}

// The emulator that runs the programs of a cross build, or nothing.
#ifndef QUILL_RUN_PREFIX
#define QUILL_RUN_PREFIX ""
#endif

std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

// The engine's output in `dir` (which holds the book) for these commands.
std::vector<std::string> engineSession(const fs::path& dir, const std::string& commands) {
    const fs::path out = dir / "engine.txt";
    std::string command = "cd " + quoted(dir) + " && printf '" + commands + "quit\\n' | " +
                          QUILL_RUN_PREFIX + quoted(QUILL_ENGINE_BIN) + " > " + quoted(out);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> lines;
    std::istringstream text(readFile(out));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

TEST(BookLines, SmallTreeThroughTheBookToolToABookMove) {
    const fs::path dir =
        fs::temp_directory_path() / ("quill_book_lines_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path linesFile = dir / "booklines.txt";

    // Each line is in the file when it is announced: a run stopped after
    // hours keeps what it found.
    int dots = 0, linesOnDisk = 0;
    BookLineBuild build(quick(3));
    ASSERT_TRUE(build.open(linesFile.string()));
    uint64_t count = build.build([&] {
        ++dots;
        const std::string text = readFile(linesFile);
        linesOnDisk = int(std::count(text.begin(), text.end(), '\n'));
        EXPECT_EQ(linesOnDisk, dots);
    });
    EXPECT_TRUE(build.written());
    EXPECT_EQ(uint64_t(dots), count);

    std::vector<std::string> lines;
    std::istringstream text(readFile(linesFile));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), count);
    std::set<std::string> firstMoves, distinct;
    std::map<std::string, std::set<std::string>> replies;
    for (const std::string& line : lines) {
        // Three SAN moves, each followed by one blank.
        ASSERT_EQ(std::count(line.begin(), line.end(), ' '), 3) << line;
        EXPECT_EQ(line.back(), ' ') << line;
        std::vector<std::string> moves = lineCoords(line);
        ASSERT_EQ(moves.size(), 3u) << line;
        firstMoves.insert(moves[0]);
        replies[moves[0]].insert(moves[1]);
        distinct.insert(line);
    }
    EXPECT_EQ(distinct.size(), lines.size()) << "no line is written twice";
    EXPECT_GT(firstMoves.size(), 1u) << "more than the best move is within the window";
    EXPECT_LE(firstMoves.size(), 8u);

    const fs::path tool = QUILL_BOOK_TOOL_BIN;
    const std::string command = QUILL_RUN_PREFIX + quoted(tool) + " --lines " + quoted(linesFile) +
                                " -o " + quoted(dir / "quill2015.cb") + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // The book holds every first move of the lines, each counted once per line.
    std::set<std::string> listed;
    for (const std::string& line : engineSession(dir, "uci\\nbook\\n")) {
        size_t at = line.find(" count ");
        if (at == std::string::npos) continue;
        Board start;
        start.reset();
        const char* cursor = line.c_str();
        Move m = parseSan(start, cursor);
        ASSERT_NE(m, 0u) << line;
        listed.insert(formatMove(start, m));
    }
    EXPECT_EQ(listed, firstMoves);

    // After the first move of most lines every reply has a share the book
    // plays, so a timed search answers with one of them from the book.
    std::string first;
    for (const auto& [move, moves] : replies)
        if (first.empty() || moves.size() > replies[first].size()) first = move;
    std::string reply;
    for (const std::string& line :
         engineSession(dir, "uci\\nposition startpos moves " + first +
                                "\\ngo wtime 60000 btime 60000\\nisready\\n")) {
        EXPECT_EQ(line.rfind("info depth", 0), std::string::npos) << "no search: " << line;
        if (line.rfind("bestmove ", 0) == 0) reply = line.substr(9, line.find(' ', 9) - 9);
    }
    EXPECT_TRUE(replies[first].count(reply)) << "engine replied " << reply << " to " << first;
    fs::remove_all(dir);
}

} // namespace
} // namespace quill
