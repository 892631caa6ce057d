// The bounded game part of the repetition list.
#include "search/draw.h"

#include <algorithm>

namespace quill {

void GameKeys::pushGameKey(uint64_t key, bool irreversibleFlag) {
    if (count >= GameLimit) {
        // Drop the oldest entry; barriers move down with their entries.
        for (uint32_t i = 1; i < count; ++i) {
            keys[i - 1] = keys[i];
            irreversible[i - 1] = irreversible[i];
        }
        --count;
        barrierCount = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (irreversible[i]) barriers[barrierCount++] = uint16_t(i);
    }
    pushKey(key, irreversibleFlag);
}

void GameKeys::setGame(const Game& game) {
    clearKeys();
    const std::vector<HistoryEntry>& moves = game.moves();
    const size_t chainStart = moves.size() - game.sinceIrreversible();
    const size_t chainLength = moves.size() + 1 - chainStart; // the current position included
    const size_t first = moves.size() + 1 - std::min<size_t>(chainLength, GameLimit);
    for (size_t i = first; i < moves.size(); ++i) pushGameKey(moves[i].key, i == chainStart);
    pushGameKey(game.board().key, chainStart == moves.size());
}

} // namespace quill
