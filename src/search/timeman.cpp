// The clock, the in-search time and node check, and the once-per-second
// progress report.
#include <chrono>
#include <thread>

#include "search/cooperative.h"
#include "search/search.h"

namespace quill {

// A monotonic clock: setting the date, a time server's correction or a
// resumed laptop moves the wall clock, never the time a search has used.
uint32_t clockMs() {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    return uint32_t(uint64_t(us) / 1000);
}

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

// The clock's turn of timeCheck: the time and node limits, and the progress
// line once a second.
bool Search::clockCheck() {
    uint32_t now = clockMs();
    // Where threads take turns, the search lets the others in now and then.
    cooperative::pauseIfDue(now);
    if (!control.waitingForPonderHit()) {
        if (limits.softTime != 0 && int64_t(now - startTime) >= int64_t(limits.softTime))
            return true;
        if (limits.nodes != 0 && nodes.load(std::memory_order_relaxed) >= limits.nodes) return true;
    }
    if (now - lastProgressTime < 1000) return false;
    fillProgress(liveReport, now);
    liveReport.flags = ReportNodes | ReportNps | ReportHashFull;
    sendReport(liveReport);
    lastProgressTime = now;
    return false;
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
