// The UCI handler on a live engine: input lines go to a Protocol one by one,
// with searches and developer commands kept small by the target; afterwards
// the engine still answers "isready" and still finds a legal move.
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/notation.h"
#include "core/undo.h"
#include "engine/engine.h"
#include "fuzz_targets.h"
#include "protocol/protocol.h"
#include "protocol/tokens.h"
#include "search/movepicker.h"

namespace quill::fuzz {

namespace {

// Appended to every "go": if the line ends in a parameter-taking word, the
// first "nodes" or "movetime" becomes its parameter and the second pair
// still applies. The time limit also ends the waits of limited strength.
const char* const GoLimits = " nodes 500 nodes 500 movetime 20 movetime 20";

// The option value of a "setoption name <name> value <value>" line, when
// the name is `name`; otherwise false.
bool optionValue(const std::string& line, const char* name, std::string& value) {
    size_t position = 0;
    if (nextToken(line, position) != "setoption" || nextToken(line, position) != "name")
        return false;
    std::string words;
    value.clear();
    for (std::string word; !(word = nextToken(line, position)).empty();) {
        if (word == "value") {
            value = line.substr(skipBlanks(line, position));
            break;
        }
        words += (words.empty() ? "" : " ") + word;
    }
    return words == name;
}

std::string limitLine(const std::string& line) {
    std::string limited;
    if (limitDevCommand(line, limited)) return limited;
    size_t position = 0;
    if (nextToken(line, position) == "go") return line + GoLimits;
    // A table of at most 16 MB and at most 4 threads keep each run small.
    std::string value;
    if (optionValue(line, "Hash", value) && parseInt(value) > 16)
        return "setoption name Hash value 16";
    if (optionValue(line, "Threads", value) && parseInt(value) > 4)
        return "setoption name Threads value 4";
    return line;
}

// Moves in coordinates, each legal after the ones before it in `board`.
void checkMoveLine(const Board& board, const std::string& moves, const std::string& text) {
    Board b = board;
    size_t position = 0;
    for (std::string word; !(word = nextToken(moves, position)).empty();) {
        Move move = findLegalMove(b, parseMoveAt(b, word.c_str()));
        FUZZ_CHECK(move != MoveNone,
                   "illegal move " + word + " in '" + text + "' from " + board.fen());
        UndoInfo undo;
        b.play(move, undo);
    }
}

bool waitForSearch(Engine& engine) {
    for (int i = 0; i < 10000 && engine.isSearching(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !engine.isSearching();
}

} // namespace

int fuzzUci(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    Engine engine(1);
    FUZZ_CHECK(engine.startWorker(), "search thread");
    std::string output;
    Protocol protocol(&engine);
    protocol.captureOutput(&output);

    int readyExpected = 0;
    // After a failed "position" the engine has no position to search.
    bool positionValid = true;
    size_t begin = 0;
    for (int n = 0; begin <= input.size() && n < 200; ++n) {
        size_t end = input.find('\n', begin);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(begin, end - begin);
        begin = end + 1;
        if (n == 0 && line == "xboard") continue; // this target speaks UCI
        // The protocol reads a NUL as a blank: the limits must see it so too.
        std::replace(line.begin(), line.end(), '\0', ' ');
        line = limitLine(line);
        size_t position = 0;
        std::string command = nextToken(line, position);
        if (command == "isready") ++readyExpected;
        std::string before = engine.getBoard().fen();
        size_t played = engine.getHistory().size();
        const bool ok = protocol.processLine(line);
        if (command == "position") positionValid = ok;
        if (protocol.quitRequested()) {
            engine.stopSearch();
            return 0;
        }
        // Only "position" and "flip" (the colours swapped) change the game;
        // errors leave it as it was.
        FUZZ_CHECK(engine.getBoard().isValid(), "inconsistent game board after: " + line);
        FUZZ_CHECK(command == "position" || command == "flip" ||
                       (engine.getBoard().fen() == before && engine.getHistory().size() == played),
                   "the game changed after: " + line);
    }

    // Still listening, and still able to search the position it holds: a
    // stop ends whatever runs, then a short search of the game's position
    // prints lines of legal moves and one best move.
    protocol.processLine("isready");
    ++readyExpected;
    protocol.processLine("stop");
    FUZZ_CHECK(waitForSearch(engine), "a stopped search did not end");
    size_t searchOutput = output.size();
    Board board = engine.getBoard();
    protocol.processLine(std::string("go depth 5") + GoLimits);
    FUZZ_CHECK(waitForSearch(engine), "a short search did not end");
    engine.stopSearch();

    int ready = 0;
    for (const std::string& text : outputLines(output.substr(0, searchOutput)))
        ready += text == "readyok";
    FUZZ_CHECK(ready == readyExpected, std::to_string(ready) + " readyok for " +
                                           std::to_string(readyExpected) + " isready");
    int bestMoves = 0;
    for (const std::string& text : outputLines(output.substr(searchOutput))) {
        size_t position = 0;
        std::string word = nextToken(text, position);
        if (word == "bestmove") {
            ++bestMoves;
            std::string best = nextToken(text, position);
            if (!positionValid) {
                FUZZ_CHECK(best == "0000", "bestmove " + best + " without a valid position");
                continue;
            }
            if (MoveGen(board).next() == MoveNone) {
                FUZZ_CHECK(best == "0000", "bestmove " + best + " without legal moves");
                continue;
            }
            std::string line = best;
            if (nextToken(text, position) == "ponder") {
                line += ' ';
                line += nextToken(text, position);
            }
            checkMoveLine(board, line, text);
        } else if (word == "info") {
            for (std::string w; !(w = nextToken(text, position)).empty();) {
                if (w == "string") break;
                if (w == "currmove") checkMoveLine(board, nextToken(text, position), text);
                if (w == "pv") {
                    checkMoveLine(board, text.substr(position), text);
                    break;
                }
            }
        }
    }
    FUZZ_CHECK(bestMoves == 1, std::to_string(bestMoves) + " best moves for one search");
    return 0;
}

} // namespace quill::fuzz
