// Developer commands shared by both protocols: board dump, search benchmark,
// perft self-test, perft and divide on the current position, book listing.
// They write their lines directly and run only with the search stopped.
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <sstream>

#include "book/book.h"
#include "core/movepicker.h"
#include "core/notation.h"
#include "core/undo.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "tools/bench.h"
#include "tools/perft.h"

namespace quill {

namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool Protocol::runDevCommand(const std::string& token, const std::string& line, size_t& position) {
    if (token == "dump") {
        devDump();
    } else if (token == "bench") {
        devBench();
    } else if (token == "pbench") {
        devPbench();
    } else if (token == "perft") {
        devPerft(line, position, false);
    } else if (token == "divide") {
        devPerft(line, position, true);
    } else if (token == "book") {
        devBook();
    } else {
        return false;
    }
    return true;
}

void Protocol::devDump() {
    finishSearch();
    const Board& board = engine->getBoard();
    dumpBoard(board);
    printLine("eval: " + std::to_string(engine->getSearch().eval.evaluate(board, -ScoreInfinity,
                                                                          ScoreInfinity)));
}

void Protocol::devBench() {
    finishSearch();
    BenchResult result = runBench();
    fixedFloats = true;
    printLine(std::to_string(result.nodes) + " nodes in " + std::to_string(result.ms) + " msec (" +
              std::to_string(result.nps) + " nps)");
}

void Protocol::devPbench() {
    finishSearch();
    int n = 0;
    while (perftSelfTest[n].fen != nullptr) ++n;
    auto number = [this](double value) {
        std::ostringstream text;
        if (fixedFloats) text << std::fixed;
        text << value;
        return text.str();
    };
    int failures = 0;
    int64_t start = nowMs();
    for (int i = 0; i < n; ++i) {
        const PerftCase& entry = perftSelfTest[i];
        printLine("position " + std::to_string(i + 1) + "/" + std::to_string(n) + " : " +
                  entry.fen);
        Board board;
        if (board.fromFen(entry.fen) == nullptr) {
            printLine("ILLEGAL FEN!");
            return;
        }
        int64_t t0 = nowMs();
        uint64_t count = entry.depth == 0 ? 1 : perft(board, entry.depth);
        double elapsed = double(nowMs() - t0);
        printLine("perft(" + std::to_string(entry.depth) + ") = " + std::to_string(count));
        printLine("took " + number(elapsed / 1000) + " sec, " +
                  number(double(count) / 1000 / elapsed) + " Mnps");
        if (count == entry.count) {
            printLine("passed");
        } else {
            printLine("FAILED!");
            ++failures;
        }
    }
    printLine("total " + number(double(nowMs() - start) / 1000) + " sec");
    if (failures)
        printLine(std::to_string(failures) + " / " + std::to_string(n) + " FAILED!");
    else
        printLine("ALL OK");
}

void Protocol::devPerft(const std::string& line, size_t& position, bool divide) {
    finishSearch();
    std::string arg = nextToken(line, position);
    if (arg.empty()) {
        reportError(divide ? "divide arg expected" : "perft arg expected", line);
        return;
    }
    int depth = std::clamp(parseInt(arg), 1, 120);
    Board board = engine->getBoard();
    int64_t start = nowMs();
    if (!divide) {
        uint64_t count = perft(board, depth);
        printLine(std::to_string(count) + " nodes");
    } else {
        MoveGen gen(board);
        uint64_t total = 0;
        int moves = 0;
        while (Move move = gen.next()) {
            uint64_t count = 1;
            if (depth > 1) {
                Board child = board;
                UndoInfo undo;
                child.makeMove(move, undo, child.givesCheck(move, gen.discoverers()));
                count = perft(child, depth - 1);
            }
            printLine(moveToSan(board, move) + " " + std::to_string(count));
            total += count;
            ++moves;
        }
        printLine(std::to_string(moves) + " moves " + std::to_string(total) + " nodes");
    }
    printLine("took " + std::to_string(nowMs() - start) + " ms");
}

void Protocol::devBook() {
    finishSearch();
    for (const std::string& text : bookListing(engine->getBook(), engine->getBoard()))
        printLine(text);
}

} // namespace quill
