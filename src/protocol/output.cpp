// The shared text layer: score texts and the locked output sink.
#include <cstdio>
#include <utility>

#include "core/notation.h"
#include "core/undo.h"
#include "protocol/output.h"
#include "protocol/session.h"
#include "search/limits.h"

namespace quill {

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

// The line buffer keeps its room from block to block: a block allocates
// nothing, so that a search report still goes out where memory has run out
// (a tight address space that the search threads took up).
Output::Output() {
    std::string room;
    room.reserve(LineRoom);
    buffer.str(std::move(room));
}

Output::Block::Block(Output& out) : output(out), lock(out.mutex) {}

Output::Block::~Block() {
    std::string text = std::move(output.buffer).str();
    if (!text.empty()) {
        text += '\n';
        output.emit(text);
    }
    text.clear();
    output.buffer.str(std::move(text));
    output.buffer.clear();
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

} // namespace quill
