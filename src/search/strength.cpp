// Strength limiting by time: after every iteration the search waits a
// multiple of the iteration's time, the multiple doubling per 100 Elo below 2500.
#include <algorithm>
#include <cmath>

#include "search/search.h"

namespace quill {

namespace {

// The longest wait after one iteration of a search without a clock.
constexpr int64_t MaxUnclockedWaitMs = 500;

} // namespace

int64_t strengthExtraMs(uint32_t eloValue, int64_t iterationMs) {
    double factor = std::pow(2.0, (2500.0 - double(eloValue)) / 100.0);
    return int64_t(factor * double(iterationMs)) - iterationMs - 1;
}

void Search::strengthDelay(uint32_t iterationStartTime, bool lastIteration) {
    // A start time of 0 means limiting was off when the iteration began:
    // its length is unknown, so it is not followed by a wait. Nothing follows
    // the last iteration, so neither does a wait.
    if (!limitStrength.load(std::memory_order_relaxed) ||
        elo.load(std::memory_order_relaxed) > 2499 || iterationStartTime == 0 || lastIteration)
        return;
    uint32_t end = clockMs();
    int64_t extra =
        strengthExtraMs(elo.load(std::memory_order_relaxed), int64_t(end - iterationStartTime));
    // A ponder search has no clock until its hit: it never ends itself here.
    bool waitingForHit = limits.ponder && !ponderHit.load(std::memory_order_relaxed);
    if (limits.softTime != 0 && !waitingForHit &&
        int64_t(end - startTime) + extra >= int64_t(limits.softTime)) {
        stop.store(true, std::memory_order_relaxed);
        return;
    }
    // Without a clock the wait only slows the output; capped, so that a
    // depth or node limit still ends in a bounded time.
    if (limits.softTime == 0 || waitingForHit) extra = std::min(extra, MaxUnclockedWaitMs);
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
