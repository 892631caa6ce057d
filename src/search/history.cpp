#include "search/history.h"

#include <cstdlib>
#include <cstring>

namespace quill {

void clearHistory(HistoryTable& history) { std::memset(history.entry, 0, sizeof history.entry); }

void updateHistory(HistoryTable& history, const Board& board, Move m, int bonus) {
    Piece piece = board.pieceOn(moveFrom(m));
    Color c = pieceColor(piece);
    PieceType t = pieceType(piece);
    Square to = moveTo(m);
    int v = history.entry[c][t][to] + bonus * std::abs(bonus);
    // Halve the whole table of that colour until the entry fits again; both
    // divisions truncate towards zero.
    while (std::abs(v) > HistoryLimit) {
        v /= 2;
        for (int type = Pawn; type <= King; ++type)
            for (int s = 0; s < 64; ++s)
                history.entry[c][type][s] = int16_t(history.entry[c][type][s] / 2);
    }
    history.entry[c][t][to] = int16_t(v);
}

void recordKiller(PlyFrame& frame, Move m) {
    if (m == frame.killer1) return;
    frame.killer2 = frame.killer1;
    frame.killer1 = m;
}

} // namespace quill
