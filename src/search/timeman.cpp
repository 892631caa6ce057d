// The clock, the in-search time and node check, and the once-per-second
// progress report.
#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>

#include "search/cooperative.h"
#include "search/search.h"

namespace quill {

// A monotonic clock: setting the date, a time server's correction or a
// resumed laptop moves the wall clock, never the time a search has used.
uint64_t clockUs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t clockMs() { return uint32_t(clockUs() / 1000); }

void sleepMs(uint32_t ms) {
#if defined(QUILL_COOPERATIVE)
    cooperative::waitUntil([] { return false; }, int32_t(ms));
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
}

uint32_t Search::elapsed() const { return clockMs() - startTime; }

bool Search::softTimeUp(uint32_t now) const {
    if (limits.softTime == 0 || control.waitingForPonderHit()) return false;
    return int64_t(now - startTime) >= int64_t(limits.softTime);
}

static_assert((ClockCheckInterval & (ClockCheckInterval - 1)) == 0, "the counter is masked");

// The clock's turn of timeCheck: the time limit; every ClockCheckInterval
// calls also the node limit and the progress line once a second.
bool Search::clockCheck() {
    const uint64_t nowUs = clockUs();
    clockStride = nextClockStride(clockStride, nowUs - lastClockReadUs);
    lastClockReadUs = nowUs;
    const uint32_t now = uint32_t(nowUs / 1000);
    // Where threads take turns, the search lets the others in now and then.
    cooperative::pauseIfDue(now);
    if (!control.waitingForPonderHit()) {
        if (limits.softTime != 0 && int64_t(now - startTime) >= int64_t(limits.softTime))
            return true;
        if (checkCounter != 0) return false;
        if (limits.nodes != 0 && nodes.load(std::memory_order_relaxed) >= limits.nodes) return true;
    }
    if (checkCounter != 0 || now - lastProgressTime < 1000) return false;
    fillProgress(liveReport, now);
    liveReport.flags = ReportNodes | ReportNps | ReportHashFull;
    sendReport(liveReport);
    lastProgressTime = now;
    return false;
}

// Slower nodes shorten the stride at once; faster ones lengthen it step by
// step, while the gap stays under half the most wanted.
uint32_t nextClockStride(uint32_t stride, uint64_t gapUs) {
    if (gapUs > ClockReadGapUs) {
        const uint64_t fitting = uint64_t(stride) * ClockReadGapUs / gapUs;
        return uint32_t(std::bit_floor(std::clamp<uint64_t>(fitting, 1, ClockCheckInterval)));
    }
    if (gapUs < ClockReadGapUs / 2) return std::min(stride * 2, ClockCheckInterval);
    return stride;
}

void Search::fillProgress(SearchReport& r, uint32_t now) {
    uint32_t ms = now - startTime;
    r.nodes = totalNodes();
    r.nps = ms == 0 ? 0 : r.nodes * 1000 / ms;
    r.time = int32_t(ms);
    r.tbHits = totalTablebaseHits();
    // A sample of a thousand entries: cheap beside a report line.
    r.hashFull = tt->hashFull(ttAge);
}

} // namespace quill
