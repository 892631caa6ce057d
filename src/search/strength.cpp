// Strength limiting by time: after every iteration the search waits a
// multiple of the iteration's time, the multiple doubling per 100 Elo below 2500.
#include <cmath>

#include "search/search.h"

namespace quill {

int64_t strengthExtraMs(uint32_t eloValue, int64_t iterationMs) {
    double factor = std::pow(2.0, (2500.0 - double(eloValue)) / 100.0);
    return int64_t(factor * double(iterationMs)) - iterationMs - 1;
}

void Search::strengthDelay(uint32_t iterationStartTime) {
    // A start time of 0 means limiting was off when the iteration began:
    // its length is unknown, so it is not followed by a wait.
    if (!limitStrength.load(std::memory_order_relaxed) ||
        elo.load(std::memory_order_relaxed) > 2499 || iterationStartTime == 0)
        return;
    uint32_t end = clockMs();
    int64_t extra =
        strengthExtraMs(elo.load(std::memory_order_relaxed), int64_t(end - iterationStartTime));
    if (limits.softTime != 0 && int64_t(end - startTime) + extra >= int64_t(limits.softTime)) {
        stop.store(true, std::memory_order_relaxed);
        return;
    }
    if (extra <= 0) return;
    while (!stop.load(std::memory_order_relaxed)) {
        sleepMs(1);
        checkCounter = 1023;
        if (timeCheck()) {
            stop.store(true, std::memory_order_relaxed);
            break;
        }
        if (int64_t(clockMs() - end) >= extra || !limitStrength.load(std::memory_order_relaxed) ||
            elo.load(std::memory_order_relaxed) >= 2500)
            break;
    }
}

} // namespace quill
