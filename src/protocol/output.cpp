// The shared text layer: tokenizer, number reading, score texts and the
// locked output sink.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/notation.h"
#include "core/text.h"
#include "core/undo.h"
#include "engine/engine.h"
#include "protocol/output.h"
#include "protocol/session.h"
#include "search/limits.h"

namespace quill {

size_t skipBlanks(const std::string& line, size_t position) {
    while (position < line.size() && isCLocaleSpace(line[position])) ++position;
    return position;
}

std::string nextToken(const std::string& line, size_t& position) {
    size_t i = skipBlanks(line, position);
    size_t start = i;
    while (i < line.size() && !isCLocaleSpace(line[i]) && line[i] != '\0') ++i;
    position = i;
    return line.substr(start, i - start);
}

void skipSpaces(const char*& cursor) {
    while (isFenGap(*cursor) && *cursor != '\r' && *cursor != '\n') ++cursor;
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
    while (i < text.size() && isCLocaleSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '-') return 0;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return UINT64_MAX;
    return uint64_t(value);
}

bool readInteger(const std::string& text, int64_t& value) {
    size_t i = skipBlanks(text, 0);
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t digits = i;
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int d = text[i] - '0';
        n = n > (INT64_MAX - d) / 10 ? INT64_MAX : n * 10 + d;
    }
    if (i == digits || skipBlanks(text, i) != text.size()) return false;
    value = negative ? -n : n;
    return true;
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
    // Mate in N moves is XboardMate + N, being mated in N -XboardMate - N:
    // the interface shows "#N" and "#-N".
    constexpr int32_t XboardMate = 100000;
    if (score == -ScoreInfinity) return -XboardMate;
    int32_t n = mateMoves(score);
    return n > 0 ? XboardMate + n : n < 0 ? -XboardMate + n : score;
}

Output::Block::Block(Output& out) : output(out), lock(out.mutex) {
    output.buffer.str(std::string());
    output.buffer.clear();
}

Output::Block::~Block() {
    std::string text = output.buffer.str();
    if (!text.empty()) {
        text += '\n';
        output.emit(text);
    }
}

void Output::printText(const std::string& text) {
    // A search or a book build may be printing too.
    MutexLock lock(mutex);
    emit(text);
}

void Output::emit(const std::string& text) {
    if (capture) {
        capture->append(text);
        return;
    }
    if (lost.load(std::memory_order_acquire)) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return;
    // Only the first failure wakes the command loop.
    if (!lost.exchange(true, std::memory_order_acq_rel) && onLost) onLost();
}

bool playOnCopy(Board& copy, Move move) {
    move &= MoveMask;
    if (move == 0 || move == NullMove || !copy.isValidMove(move)) return false;
    UndoInfo undo;
    copy.play(move, undo);
    return true;
}

void finishSearch(Engine& engine) {
    if (engine.isSearching()) engine.stopAndReport();
}

} // namespace quill
