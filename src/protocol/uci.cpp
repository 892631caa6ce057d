// The UCI handler: identification, options, positions, "go" parameters and
// the time allocation.
#include <algorithm>
#include <cctype>

#include "core/board.h"
#include "core/notation.h"
#include "engine/engine.h"
#include "protocol/protocol.h"
#include "search/limits.h"

namespace quill {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Kept back from a clock for the engine's and the interface's own delays.
constexpr int64_t ClockReserveMs = 100;

} // namespace

int32_t clockCap(int32_t timeLeft) {
    int64_t left = int64_t(timeLeft) - ClockReserveMs;
    return left <= 0 ? -1 : int32_t(left);
}

int32_t allocateTime(int32_t myTime, int32_t myIncrement, int32_t /*opponentTime*/,
                     int32_t /*opponentIncrement*/, int32_t movesToGo, SearchLimits& limits) {
    // 64-bit intermediates: the clock values come from the interface and may
    // be anything a 32-bit number holds.
    int64_t soft = 0, hard = 0;
    if (movesToGo <= 0) {
        int64_t t = int64_t(myTime) - ClockReserveMs;
        soft = std::min((t + 25 * int64_t(myIncrement)) / 25, t / 2);
        hard = t / 4;
    } else {
        soft = (int64_t(myTime) + int64_t(myIncrement) * movesToGo) / movesToGo;
        // A large increment must not plan more than the clock holds now.
        int64_t left = int64_t(myTime) - ClockReserveMs;
        if (movesToGo == 1) {
            soft = std::min(soft - ClockReserveMs, left);
            hard = soft;
        } else {
            soft = std::min(soft, left / 2);
            hard = myTime / 4;
        }
        soft = std::max<int64_t>(soft, 0);
    }
    // The extension after a sharp fail low must not shorten the plan.
    hard = std::max(hard, soft);
    auto clampTime = [](int64_t ms) {
        return ms <= 0 ? -1 : int32_t(std::min<int64_t>(ms, INT32_MAX));
    };
    limits.softTime = clampTime(soft);
    limits.hardTime = clampTime(hard);
    return limits.softTime;
}

bool Protocol::parseUci(const std::string& line) {
    size_t position = 0;
    std::string token = nextToken(line, position);
    if (token.empty()) return false;
    if (token == "ponderhit") {
        engine->ponderHit();
        return true;
    }
    if (token == "stop") {
        engine->stopAndReport();
        return true;
    }
    if (token == "isready") {
        beginOutput(OutputNoPrefix);
        writeText("readyok");
        endOutput();
        return true;
    }
    if (token == "go") return uciGo(line, position);
    if (token == "position") return uciPosition(line, position);
    if (token == "quit") {
        quitRequested_ = true;
        return true;
    }
    if (token == "uci") {
        uciIdentify();
        return true;
    }
    if (token == "setoption") {
        uciSetOption(line, position);
        return true;
    }
    if (token == "ucinewgame") {
        finishSearch();
        engine->clearHash();
        return true;
    }
    if (runDevCommand(token, line, position)) return true;
    reportError("unknown command", line);
    return false;
}

void Protocol::uciIdentify() {
    static const char* const lines[] = {
        "option name Hash type spin min 1 max 1024 default 4",
        "option name Clear Hash type button",
        "option name Ponder type check default false",
        "option name OwnBook type check default true",
        "option name MultiPV type spin min 1 max 256 default 1",
        "option name UCI_Chess960 type check default false",
        "option name Threads type spin min 1 max 64 default 1",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin min 800 max 2500 default 2500",
        "option name NullMove type check default true",
    };
    beginOutput(OutputNoPrefix);
    writeText(std::string("id name ") + EngineName);
    endLine();
    writeText(std::string("id author ") + EngineAuthor);
    endLine();
    for (const char* text : lines) {
        writeText(text);
        endLine();
    }
    writeText("uciok");
    endOutput();
    engine->setUciMode(true);
}

void Protocol::uciSetOption(const std::string& line, size_t position) {
    if (nextToken(line, position) != "name") {
        reportError("name expected", line);
        return;
    }
    std::string name;
    std::string value;
    for (;;) {
        std::string word = nextToken(line, position);
        if (word.empty()) break;
        if (word == "value") {
            value = line.substr(skipBlanks(line, position));
            break;
        }
        if (!name.empty()) name += ' ';
        name += word;
    }
    int32_t n = parseInt(value);
    // Option names, and the values of check options, in any case: interfaces
    // write "MultiPv", "ponder" or "True".
    name = lowerCase(name);
    const bool on = lowerCase(value) == "true";
    const bool off = lowerCase(value) == "false";
    if (name == "clear hash") {
        finishSearch();
        engine->clearHash();
    } else if (name == "hash") {
        finishSearch();
        if (!engine->setHashSize(n <= 0 ? 1 : n)) reportError("couldn't set hash size", line);
    } else if (name == "ponder") {
        engine->setPonderEnabled(on);
    } else if (name == "threads") {
        finishSearch();
        engine->setThreads(n <= 0 ? 1 : n);
    } else if (name == "multipv") {
        multiPV = std::clamp(n, 1, 256);
        engine->setMultiPV(multiPV);
    } else if (name == "ownbook") {
        engine->setOwnBook(!off);
    } else if (name == "uci_chess960") {
        uciChess960 = on;
    } else if (name == "uci_limitstrength") {
        engine->setLimitStrength(on);
    } else if (name == "uci_elo") {
        engine->setElo(std::clamp(n, 800, 2500));
    } else if (name == "nullmove") {
        engine->setNullMove(!off);
    } else {
        reportError("unknown option", line);
    }
}

bool Protocol::uciPosition(const std::string& line, size_t position) {
    engine->stopSearch();
    std::string token = nextToken(line, position);
    if (token.empty()) return false;
    if (token == "startpos") {
        engine->newGame();
    } else if (token == "fen") {
        Board fenBoard;
        const char* start = line.c_str() + position;
        const char* end = fenBoard.fromFen(start);
        if (end == nullptr) {
            reportError("illegal fen from GUI", line);
            return false;
        }
        engine->setPosition(fenBoard);
        position += size_t(end - start);
    } else {
        reportError("invalid position command", line);
        return false;
    }
    if (nextToken(line, position) != "moves") return true;
    const char* cursor = line.c_str() + position;
    for (;;) {
        skipSpaces(cursor);
        Move move = parseMove(engine->getBoard(), cursor);
        if (move == 0) return true;
        if (!engine->playMove(move, nullptr)) {
            reportIllegalMove(move, line);
            return false;
        }
    }
}

bool Protocol::uciGo(const std::string& line, size_t position) {
    SearchLimits limits;
    limits.reset();
    limits.multiPV = multiPV;
    int32_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
    std::string token = nextToken(line, position);
    while (!token.empty()) {
        // Reads the parameter of `token`; reports its error when there is none.
        auto parameter = [&](const char* kind, std::string& out) {
            out = nextToken(line, position);
            if (!out.empty()) return true;
            reportError(token + " requires " + kind + " parameter", line);
            return false;
        };
        std::string arg;
        if (token == "ponder") {
            limits.ponder = true;
        } else if (token == "infinite") {
            limits.reset();
            limits.multiPV = multiPV;
            limits.infinite = true;
            movetime = 0;
        } else if (token == "movetime") {
            if (!parameter("time", arg)) return false;
            int32_t n = parseInt(arg);
            movetime = n < 1 ? -1 : n;
        } else if (token == "movestogo") {
            if (!parameter("int", arg)) return false;
            movestogo = parseInt(arg);
        } else if (token == "winc") {
            if (!parameter("int", arg)) return false;
            winc = parseInt(arg);
        } else if (token == "binc") {
            if (!parameter("int", arg)) return false;
            binc = parseInt(arg);
        } else if (token == "wtime") {
            if (!parameter("time", arg)) return false;
            int32_t n = parseInt(arg);
            wtime = n < 1 ? -1 : n;
        } else if (token == "btime") {
            if (!parameter("time", arg)) return false;
            int32_t n = parseInt(arg);
            btime = n < 1 ? -1 : n;
        } else if (token == "depth") {
            if (!parameter("int", arg)) return false;
            // A negative depth would search nothing and answer no move: read it as 1.
            int32_t n = parseInt(arg);
            limits.depth = int8_t(n < 0 ? 1 : std::min(n, 120));
        } else if (token == "mate") {
            if (!parameter("int", arg)) return false;
            limits.mate = std::max(parseInt(arg), 0);
        } else if (token == "nodes") {
            if (!parameter("int", arg)) return false;
            limits.nodes = parseUint64(arg);
        } else if (token == "searchmoves") {
            const Board& board = engine->getBoard();
            for (;;) {
                token = nextToken(line, position);
                if (token.empty()) break;
                Move move = findLegalMove(board, parseMoveAt(board, token.c_str()));
                if (move == 0) break;
                limits.searchMoves.push_back(move);
            }
            continue; // the token that ended the list is read again as a "go" token
        }
        token = nextToken(line, position);
    }
    const bool white = engine->getBoard().sideToMove == White;
    const int32_t myTime = white ? wtime : btime;
    if (wtime != 0 || btime != 0) {
        engine->stopSearch();
        if (white)
            allocateTime(wtime, winc, btime, binc, movestogo, limits);
        else
            allocateTime(btime, binc, wtime, winc, movestogo, limits);
    }
    if (movetime != 0) {
        // The time to search wins over the clock, which only caps it where
        // less is left than the move may take.
        int32_t budget = movetime;
        if (myTime != 0) budget = std::min(budget, clockCap(myTime));
        limits.fixedTime = true;
        limits.softTime = limits.hardTime = budget;
    }
    engine->startSearch(limits);
    return true;
}

} // namespace quill
