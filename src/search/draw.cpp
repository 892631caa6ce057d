// The bounded game part of the repetition list.
#include "search/draw.h"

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

} // namespace quill
