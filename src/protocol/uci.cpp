// The UCI session: identification, options, positions, "go" parameters and
// the lines of the search's reports.
#include "protocol/uci.h"

#include <algorithm>

#include "core/board.h"
#include "core/notation.h"
#include "core/undo.h"
#include "engine/engine.h"
#include "protocol/protocol.h"
#include "protocol/tokens.h"
#include "search/clock.h"
#include "search/limits.h"
#include "search/search.h"

namespace quill {

const UciSession::Command* UciSession::findCommand(const std::string& token) {
    using enum OnSearch;
    using U = UciSession;
    // clang-format off
    static const Command commands[] = {
        // name        on a search  handler
        {"ponderhit",  Keep,        &U::cmdPonderhit},
        {"stop",       Answer,      &U::cmdStop},
        {"isready",    Keep,        &U::cmdIsready},
        {"go",         Answer,      &U::cmdGo},
        {"position",   Answer,      &U::cmdPosition},
        {"quit",       Keep,        &U::cmdQuit}, // the session's end answers
        {"uci",        Keep,        &U::cmdUci},
        {"setoption",  Answer,      &U::cmdSetoption}, // unless its option leaves the search alone
        {"ucinewgame", Answer,      &U::cmdUcinewgame},
    };
    // clang-format on
    for (const Command& command : commands)
        if (token == command.name) return &command;
    return nullptr;
}

bool UciSession::handleLine(const std::string& line) {
    size_t position = 0;
    std::string token = nextToken(line, position);
    if (token.empty()) return false;
    const Command* entry = findCommand(token);
    if (entry == nullptr) {
        if (core.runDevCommand(*this, token, line, position)) return true;
        reportError("unknown command", line);
        return false;
    }
    Act act = (this->*entry->read)(line, position);
    if (!act.run) return act.accepted;
    if (act.onSearch.value_or(entry->onSearch) == OnSearch::Answer) core.engine().stopAndReport();
    return act.run();
}

UciSession::Act UciSession::cmdPonderhit(const std::string&, size_t) {
    return Act::always([this] { core.engine().ponderHit(); });
}

// The search reports its move: the answer is all "stop" asks for.
UciSession::Act UciSession::cmdStop(const std::string&, size_t) {
    return Act::always([] {});
}

// Ready means ready to search at full speed: a new or cleared hash table is
// in memory and empty first.
UciSession::Act UciSession::cmdIsready(const std::string&, size_t) {
    return Act::always([this] {
        core.engine().waitUntilReady();
        core.output().printLine("readyok");
    });
}

UciSession::Act UciSession::cmdQuit(const std::string&, size_t) {
    return Act::always([this] { core.requestQuit(); });
}

UciSession::Act UciSession::cmdUci(const std::string&, size_t) {
    return Act::always([this] { identify(); });
}

UciSession::Act UciSession::cmdUcinewgame(const std::string&, size_t) {
    return Act::always([this] { core.engine().clearHash(); });
}

// The search of the last "go" reports its move before the position is read.
UciSession::Act UciSession::cmdPosition(const std::string& line, size_t position) {
    return Act([this, line, position] { return setPosition(line, position); });
}

void UciSession::identify() {
    core.noteMissingBook();
    Output::Block block(core.output());
    std::ostringstream& text = block.text();
    text << "id name " << EngineName << "\nid author " << EngineAuthor << '\n';
    size_t count = 0;
    const Option* options = optionTable(count);
    for (size_t i = 0; i < count; ++i) text << uciOptionLine(options[i]) << '\n';
    text << "uciok";
    core.engine().setUciMode(true);
}

UciSession::Act UciSession::cmdSetoption(const std::string& line, size_t position) {
    if (nextToken(line, position) != "name") {
        reportError("name expected", line);
        return Act{};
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
    // Option names, and the values of check options, in any case: interfaces
    // write "MultiPv", "ponder" or "True".
    const Option* option = findOption(name, false);
    if (option == nullptr) {
        reportError("unknown option", line);
        return Act{};
    }
    // A value that does not read changes nothing.
    int32_t n = 0;
    if (!readOptionValue(*option, value, false, n)) {
        reportError("bad value", line);
        return Act{};
    }
    Act set = Act::always([this, option, n, line, value] {
        OptionTarget target{core.engine(), core.settings()};
        const char* error = option->type == OptionType::String ? option->applyText(target, value)
                                                               : option->apply(target, n);
        if (error) reportError(error, line);
    });
    if (!option->stopsSearch) set.onSearch = OnSearch::Keep;
    return set;
}

bool UciSession::setPosition(const std::string& line, size_t position) {
    Engine& engine = core.engine();
    // Whatever fails below, the engine no longer has the position the
    // interface believes it sent.
    positionValid = false;
    std::string token = nextToken(line, position);
    if (token.empty()) return false;
    if (token == "startpos") {
        engine.newGame();
    } else if (token == "fen") {
        Board fenBoard;
        const char* start = line.c_str() + position;
        const char* end = fenBoard.fromFen(start);
        if (end == nullptr) {
            reportError("illegal fen from GUI", line);
            return false;
        }
        engine.setPosition(fenBoard);
        position += size_t(end - start);
    } else {
        reportError("invalid position command", line);
        return false;
    }
    if (nextToken(line, position) != "moves") {
        positionValid = true;
        return true;
    }
    // Every move must read and be legal; the ones before a bad one stay played.
    const char* cursor = line.c_str() + position;
    for (;;) {
        skipSpaces(cursor);
        if (*cursor == '\0') break;
        Move move = parseMove(engine.getBoard(), cursor);
        if (move == 0 || !engine.playMove(move, nullptr)) {
            reportIllegalMove(move, line);
            return false;
        }
    }
    positionValid = true;
    return true;
}

UciSession::Act UciSession::cmdGo(const std::string& line, size_t position) {
    // "go perft N" is the perft command, as other engines take it.
    size_t afterWord = position;
    if (nextToken(line, afterWord) == "perft")
        return Act(nullptr, core.runDevCommand(*this, "perft", line, afterWord));
    SearchLimits limits;
    if (!goLimits(line, position, limits)) return Act::refused();
    if (!positionValid) {
        // A move of a position the interface never set would be read as one
        // of its own: answer with none.
        reportError("no valid position", line);
        core.output().printLine("bestmove 0000");
        return Act::refused();
    }
    // The running search has answered its own "go". The search's lines keep
    // one notation from start to end: a change of UCI_Chess960 meanwhile
    // applies to the next search.
    return Act::always([this, limits] {
        kingTakesRook = core.settings().chess960Castling;
        core.engine().startSearch(limits);
    });
}

bool UciSession::goLimits(const std::string& line, size_t position, SearchLimits& limits) {
    const int32_t multiPV = core.settings().multiPV;
    limits.reset();
    limits.multiPV = multiPV;
    int32_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
    bool infinite = false;
    std::string token = nextToken(line, position);
    // Parameters combine in any order. A limit that is missing, does not
    // read as a number or asks for nothing (depth, nodes or mate 0) is an
    // error, and the "go" starts no search.
    while (!token.empty()) {
        auto number = [&](const char* kind, int64_t least, int64_t& out) {
            if (readInteger(nextToken(line, position), out) && out >= least) return true;
            reportError(token + " requires " + kind + " parameter", line);
            return false;
        };
        auto clamp32 = [](int64_t n) {
            return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
        };
        // A time of less than 1 ms reads as almost none.
        auto time = [&](int64_t n) { return n < 1 ? -1 : clamp32(n); };
        // A clock at 0 stays 0: both clocks at 0 are an interface without a
        // clock, which sets no time limit.
        auto clockTime = [&](int64_t n) { return n < 0 ? -1 : clamp32(n); };
        int64_t n = 0;
        if (token == "ponder") {
            limits.ponder = true;
        } else if (token == "infinite") {
            infinite = true;
        } else if (token == "movetime") {
            if (!number("time", INT64_MIN, n)) return false;
            movetime = time(n);
        } else if (token == "movestogo") {
            if (!number("int", INT64_MIN, n)) return false;
            movestogo = clamp32(n);
        } else if (token == "winc") {
            if (!number("int", INT64_MIN, n)) return false;
            winc = clamp32(n);
        } else if (token == "binc") {
            if (!number("int", INT64_MIN, n)) return false;
            binc = clamp32(n);
        } else if (token == "wtime") {
            if (!number("time", INT64_MIN, n)) return false;
            wtime = clockTime(n);
        } else if (token == "btime") {
            if (!number("time", INT64_MIN, n)) return false;
            btime = clockTime(n);
        } else if (token == "depth") {
            if (!number("int", 1, n)) return false;
            limits.depth = int8_t(std::min<int64_t>(n, MaxIterations));
        } else if (token == "mate") {
            if (!number("int", 1, n)) return false;
            limits.mate = clamp32(n);
        } else if (token == "nodes") {
            if (!number("int", 1, n)) return false;
            limits.nodes = uint64_t(n);
        } else if (token == "searchmoves") {
            const Board& board = core.engine().getBoard();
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
    // Until "stop": no clock applies, whatever came before or after.
    if (infinite) {
        limits.infinite = true;
        wtime = btime = movetime = 0;
    }
    const bool white = core.engine().getBoard().sideToMove == White;
    Clock clock;
    clock.timeLeft = white ? wtime : btime;
    clock.increment = white ? winc : binc;
    clock.movesToGo = movestogo;
    clock.moveTime = movetime;
    clock.overhead = core.settings().moveOverheadMs;
    // Only the opponent's clock, or this side's at 0: no time for this
    // side's move, unless a time to search is given.
    if (clock.timeLeft == 0 && (wtime != 0 || btime != 0) && movetime == 0) clock.timeLeft = -1;
    const TimeBudget budget = timeBudget(clock);
    limits.softTime = budget.softTime;
    limits.hardTime = budget.hardTime;
    limits.fixedTime = movetime != 0;
    return true;
}

void UciSession::reportError(const std::string& message, const std::string& /*line*/) {
    printNote(message);
}

void UciSession::printNote(const std::string& text) {
    core.output().printLine("info string " + text);
}

void UciSession::reportIllegalMove(Move /*move*/, const std::string& line) {
    reportError("illegal move from GUI", line);
}

std::string UciSession::moveText(const Board& position, Move move) const {
    // UCI has no castling letters: the king's two-square step, or the king
    // taking its own rook once the interface has asked for Chess960.
    return formatCoordMove(position, move, kingTakesRook || position.chess960);
}

void UciSession::report(const SearchReport& report) {
    const Board& board = core.engine().getBoard();
    Output::Block block(core.output());
    std::ostringstream& text = block.text();
    const uint32_t flags = report.flags;
    if ((flags & (ReportBestMove | ReportPonder)) == 0) text << "info";
    if (flags & ReportDepth) text << " depth " << int32_t(report.depth);
    if (flags & ReportSelDepth) text << " seldepth " << report.selDepth;
    if (flags & ReportTime) text << " time " << report.time;
    if (flags & ReportNodes) text << " nodes " << report.nodes;
    if (flags & ReportNps) text << " nps " << report.nps;
    if ((flags & ReportNodes) && report.tbHits != 0) text << " tbhits " << report.tbHits;
    if (flags & ReportHashFull) text << " hashfull " << report.hashFull;
    if (flags & ReportCurrMoveNumber) text << " currmovenumber " << (report.currMoveNumber + 1);
    if (flags & ReportCurrMove) text << " currmove " << moveText(board, report.currMove);
    if ((flags & ReportPV) && report.pvLength <= 0) {
        // No line: the root has no move (mate or stalemate on the board).
        text << " score " << scoreText(report.score);
    } else if (flags & ReportPV) {
        text << " multipv " << (report.pvIndex + 1) << " score " << scoreText(report.score);
        if (report.bound == BoundLower)
            text << " lowerbound";
        else if (report.bound == BoundUpper)
            text << " upperbound";
        text << " pv";
        // Every move is written from the position it is played in, and the
        // line ends before anything that is not a legal continuation.
        Board copy = board;
        for (int32_t i = 0; i < report.pvLength; ++i) {
            std::string move = moveText(copy, report.pv[i]);
            if (!playOnCopy(copy, report.pv[i])) break;
            text << ' ' << move;
        }
    }
    if (flags & ReportBestMove) {
        text << "bestmove " << moveText(board, report.bestMove);
        // The ponder move is the opponent's: written from the position after ours.
        Board after = board;
        if ((flags & ReportPonder) && report.ponderMove != 0 &&
            playOnCopy(after, report.bestMove) && after.isValidMove(report.ponderMove & MoveMask))
            text << " ponder " << moveText(after, report.ponderMove);
    }
}

} // namespace quill
