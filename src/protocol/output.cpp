// The shared output layer: tokenizer, number reading, the locked line
// buffer, error lines and the printing of search reports.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iomanip>

#include "core/notation.h"
#include "core/undo.h"
#include "engine/engine.h"
#include "protocol/protocol.h"
#include "search/limits.h"

namespace quill {

namespace {

// White space of the C locale: blank, tab, line feed, vertical tab, form
// feed, carriage return.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

size_t skipBlanks(const std::string& line, size_t position) {
    while (position < line.size() && isBlank(line[position])) ++position;
    return position;
}

std::string nextToken(const std::string& line, size_t& position) {
    size_t i = skipBlanks(line, position);
    size_t start = i;
    while (i < line.size() && !isBlank(line[i]) && line[i] != '\0') ++i;
    position = i;
    return line.substr(start, i - start);
}

void skipSpaces(const char*& cursor) {
    while (*cursor >= 1 && *cursor <= 32 && *cursor != '\r' && *cursor != '\n') ++cursor;
}

int32_t parseInt(const std::string& text) {
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

uint64_t parseUint64(const std::string& text) {
    // strtoull also accepts "-5" (as 2^64 - 5); a negative node count means
    // nothing sensible, so it reads as 0 like text without digits.
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && text[i] == '-') return 0;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return UINT64_MAX;
    return uint64_t(value);
}

int32_t mateMoves(Score score) {
    if (score > -ScoreMateThreshold && score < ScoreMateThreshold) return 0;
    return score > 0 ? (ScoreInfinity - score) / 2 + 1 : (1 - ScoreInfinity - score) / 2 - 1;
}

std::string scoreText(Score score) {
    // Mated on the board: the root of a finished game.
    if (score == -ScoreInfinity) return "mate 0";
    if (int32_t n = mateMoves(score)) return "mate " + std::to_string(n);
    return "cp " + std::to_string(score);
}

int32_t xboardScore(Score score) {
    // Mate in N moves is 100000 + N, being mated in N -100000 - N: the
    // interface shows "#N" and "#-N".
    if (score == -ScoreInfinity) return -100000;
    int32_t n = mateMoves(score);
    return n > 0 ? 100000 + n : n < 0 ? -100000 + n : score;
}

void Protocol::beginOutput(uint32_t flags) {
    outputMutex.lock();
    lineBuffer.str(std::string());
    lineBuffer.clear();
    if (mode == ProtocolMode::Uci &&
        (flags & (ReportBestMove | ReportPonder | OutputNoPrefix)) == 0)
        lineBuffer << "info";
}

void Protocol::endOutput() {
    std::string text = lineBuffer.str();
    if (!text.empty()) {
        text += '\n';
        emit(text);
    }
    outputMutex.unlock();
}

void Protocol::emit(const std::string& text) {
    if (capture) {
        capture->append(text);
        return;
    }
    if (outputLost_.load(std::memory_order_acquire)) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return;
    // Only the first failure wakes the command loop.
    if (!outputLost_.exchange(true, std::memory_order_acq_rel) && onOutputLost) onOutputLost();
}

void Protocol::printLine(const std::string& text) { printText(text + '\n'); }

void Protocol::printText(const std::string& text) {
    // A search or a book build may be printing too.
    outputMutex.lock();
    emit(text);
    outputMutex.unlock();
}

void Protocol::writeDepth(int32_t depth) {
    if (mode == ProtocolMode::Uci) lineBuffer << " depth " << depth;
}
void Protocol::writeSelDepth(int32_t selDepth) {
    if (mode == ProtocolMode::Uci) lineBuffer << " seldepth " << selDepth;
}
void Protocol::writeTime(int32_t ms) {
    if (mode == ProtocolMode::Uci) lineBuffer << " time " << ms;
}
void Protocol::writeNodes(uint64_t nodes) {
    if (mode == ProtocolMode::Uci) lineBuffer << " nodes " << nodes;
}
void Protocol::writeNps(uint64_t nps) {
    if (mode == ProtocolMode::Uci) lineBuffer << " nps " << nps;
}
void Protocol::writeHashFull(int32_t perMille) {
    if (mode == ProtocolMode::Uci) lineBuffer << " hashfull " << perMille;
}
void Protocol::writeCurrMoveNumber(int32_t index) {
    if (mode == ProtocolMode::Uci) lineBuffer << " currmovenumber " << (index + 1);
}
void Protocol::writeCurrMove(Move move) {
    if (mode == ProtocolMode::Uci) lineBuffer << " currmove " << moveText(engine->getBoard(), move);
}
void Protocol::writeString(const std::string& text) {
    if (mode == ProtocolMode::Uci) lineBuffer << " string " << text;
}

void Protocol::reportError(const std::string& message, const std::string& line) {
    if (mode == ProtocolMode::Uci) {
        beginOutput(0);
        writeString(message);
        endOutput();
    } else if (mode == ProtocolMode::Xboard) {
        beginOutput(OutputNoPrefix);
        lineBuffer << "Error (" << message << "): " << line;
        endOutput();
    }
}

void Protocol::reportIllegalMove(Move move, const std::string& line) {
    if (mode == ProtocolMode::Uci) {
        reportError("illegal move from GUI", line);
    } else if (mode == ProtocolMode::Xboard) {
        beginOutput(OutputNoPrefix);
        lineBuffer << "Illegal move: " << formatMove(engine->getBoard(), move);
        endOutput();
    }
}

void Protocol::onSearchReport(const SearchReport& report) {
    if ((report.flags & ReportBestMove) && mode == ProtocolMode::Xboard) {
        // "move" is printed where the move is played into the game.
        postEngineMove(report);
        return;
    }
    beginOutput(report.flags);
    if (report.flags & ReportDepth) writeDepth(report.depth);
    if (report.flags & ReportSelDepth) writeSelDepth(report.selDepth);
    if (report.flags & ReportTime) writeTime(report.time);
    if (report.flags & ReportNodes) writeNodes(report.nodes);
    if (report.flags & ReportNps) writeNps(report.nps);
    if (report.flags & ReportHashFull) writeHashFull(report.hashFull);
    if (report.flags & ReportCurrMoveNumber) writeCurrMoveNumber(report.currMoveNumber);
    if (report.flags & ReportCurrMove) writeCurrMove(report.currMove);
    if (report.flags & ReportPV) writePv(report);
    if (report.flags & ReportBestMove) writeBestMove(report);
    endOutput();
}

std::string Protocol::moveText(const Board& position, Move move) const {
    // UCI has no castling letters: the king's two-square step, or the king
    // taking its own rook once the interface has asked for Chess960.
    if (mode == ProtocolMode::Uci)
        return formatCoordMove(position, move, uciChess960 || position.chess960);
    return formatMove(position, move);
}

namespace {

// Plays a move of a reported line on a copy of the position; false (and the
// copy untouched) when the move is not legal there.
bool playOnCopy(Board& copy, Move move) {
    move &= MoveMask;
    if (move == 0 || move == NullMove || !copy.isValidMove(move)) return false;
    Color us = copy.sideToMove;
    UndoInfo undo;
    copy.makeMove(move, undo,
                  copy.givesCheck(move, copy.discoveredCandidates(us, copy.kingSquare[~us])));
    return true;
}

} // namespace

void Protocol::writePv(const SearchReport& report) {
    const Board& board = engine->getBoard();
    // Every move is written from the position it is played in, and the line
    // ends before anything that is not a legal continuation.
    Board copy = board;
    if (mode == ProtocolMode::Uci && report.pvLength <= 0) {
        // No line: the root has no move (mate or stalemate on the board).
        lineBuffer << " score " << scoreText(report.score);
        return;
    }
    if (mode == ProtocolMode::Uci) {
        lineBuffer << " multipv " << (report.pvIndex + 1);
        lineBuffer << " score " << scoreText(report.score);
        if (report.bound == 2)
            lineBuffer << " lowerbound";
        else if (report.bound == 1)
            lineBuffer << " upperbound";
        lineBuffer << " pv";
        for (int32_t i = 0; i < report.pvLength; ++i) {
            std::string text = moveText(copy, report.pv[i]);
            if (!playOnCopy(copy, report.pv[i])) break;
            lineBuffer << ' ' << text;
        }
        return;
    }
    if (mode != ProtocolMode::Xboard || !post) return;
    int32_t depth = (report.flags & ReportDepth) ? report.depth : 0;
    int32_t centis = (report.flags & ReportTime) ? report.time / 10 : 0;
    uint64_t nodes = (report.flags & ReportNodes) ? report.nodes : 0;
    lineBuffer << std::setw(3) << depth << "  " << std::setw(5) << xboardScore(report.score) << ' '
               << std::setw(8) << centis << ' ' << std::setw(12) << nodes;
    if (engine->isPondering() && engine->getPonderMove() != 0)
        lineBuffer << " (" << moveToSan(engine->getPonderBoard(), engine->getPonderMove()) << ')';
    for (int32_t i = 0; i < report.pvLength; ++i) {
        std::string san = moveToSan(copy, report.pv[i] & MoveMask);
        if (!playOnCopy(copy, report.pv[i])) break;
        lineBuffer << ' ' << san;
    }
}

void Protocol::writeBestMove(const SearchReport& report) {
    const Board& board = engine->getBoard();
    if (mode == ProtocolMode::Uci) {
        lineBuffer << "bestmove " << moveText(board, report.bestMove);
        // The ponder move is the opponent's: written from the position after ours.
        Board after = board;
        if ((report.flags & ReportPonder) && report.ponderMove != 0 &&
            playOnCopy(after, report.bestMove) && after.isValidMove(report.ponderMove & MoveMask))
            lineBuffer << " ponder " << moveText(after, report.ponderMove);
    }
}

} // namespace quill
