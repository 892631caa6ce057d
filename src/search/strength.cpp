// Strength limiting by search effort. Below full strength a search gets a
// node budget for its move and a share of the time the clock would give it,
// both growing with the Elo setting. The budget makes a level the same
// strength on any machine; it may differ between a short clock and a long
// one, as Stockfish's levels (whose scale the numbers follow) do. The share
// keeps a weak level from thinking longer than full strength would where the
// machine is slow or the clock short. Evaluation and move choice are untouched: no
// randomness and no added error, only a shorter search.
#include <algorithm>
#include <cmath>

#include "search/search.h"

namespace quill {

namespace {

struct StrengthLevel {
    uint32_t elo;
    uint64_t nodesShort;  // budget per move where the plan is ShortPlanMs or less
    uint64_t nodesLong;   // budget per move where the plan is LongPlanMs or more
    uint32_t timePercent; // of the planned time of a clock
};

// The plans of a first move at 30+0.3 and at 60+0.6, the two clocks the
// budgets are measured at. Between them a budget follows the plan
// geometrically; beyond them it stays that of the nearer clock.
constexpr int32_t ShortPlanMs = 1496;
constexpr int32_t LongPlanMs = 2996;

// Fitted by matches against Stockfish 15.1's UCI_LimitStrength levels at
// 60+0.6 (its scale), and below its lowest level by Quill's own levels
// against each other; bench/strength.py replays the matches. Until matches
// at 30+0.3 say otherwise both clocks have the same budget. A setting
// between two rows interpolates their budgets geometrically. The top row
// has no budget: full strength, which lies below 2300 on that scale (1.2M
// nodes a move scored about 2200 at 60+0.6, full strength about 2200 at
// 10+0.1), so 2300 and above all play at full strength; from 2200 to 2300
// the budget stays that of 2200.
constexpr StrengthLevel Levels[] = {
    {800, 67, 67, 10},        {900, 87, 87, 11},          {1000, 114, 114, 13},
    {1100, 149, 149, 14},     {1200, 194, 194, 16},       {1300, 253, 253, 18},
    {1400, 330, 330, 21},     {1500, 708, 708, 23},       {1600, 1520, 1520, 26},
    {1700, 3262, 3262, 29},   {1800, 7000, 7000, 33},     {1900, 20494, 20494, 40},
    {2000, 60000, 60000, 50}, {2100, 164317, 164317, 60}, {2200, 450000, 450000, 75},
    {2300, 0, 0, 100},
};

double between(double lo, double hi, double t) { return lo * std::pow(hi / lo, t); }

} // namespace

uint64_t clockBudget(uint64_t nodesShort, uint64_t nodesLong, int32_t plannedMs) {
    if (nodesShort == nodesLong || plannedMs == 0 || plannedMs >= LongPlanMs) return nodesLong;
    if (plannedMs <= ShortPlanMs) return nodesShort;
    const double t =
        std::log(double(plannedMs) / ShortPlanMs) / std::log(double(LongPlanMs) / ShortPlanMs);
    return uint64_t(between(double(nodesShort), double(nodesLong), t) + 0.5);
}

StrengthLimit strengthLimitFor(uint32_t elo, int32_t plannedMs) {
    constexpr size_t Count = sizeof(Levels) / sizeof(Levels[0]);
    if (elo >= Levels[Count - 1].elo) return {0, 100};
    const StrengthLevel* lo = &Levels[0];
    const StrengthLevel* hi = lo;
    double t = 0;
    if (elo > Levels[0].elo) {
        size_t i = 1;
        while (Levels[i].elo < elo) ++i;
        lo = &Levels[i - 1];
        hi = Levels[i].nodesLong == 0 ? lo : &Levels[i];
        t = double(elo - lo->elo) / double(Levels[i].elo - lo->elo);
    }
    const uint64_t nodesShort =
        uint64_t(between(double(lo->nodesShort), double(hi->nodesShort), t) + 0.5);
    const uint64_t nodesLong =
        uint64_t(between(double(lo->nodesLong), double(hi->nodesLong), t) + 0.5);
    double percent =
        double(lo->timePercent) + t * (double(hi->timePercent) - double(lo->timePercent));
    return {clockBudget(nodesShort, nodesLong, plannedMs), uint32_t(percent + 0.5)};
}

uint32_t thinkingPause(int32_t plannedMs, uint64_t key) {
    if (plannedMs <= 0) return 0;
    const uint64_t mix = (key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull;
    const uint64_t permille = 200 + (mix >> 40) % 401;
    return uint32_t(uint64_t(plannedMs) * permille / 1000);
}

uint64_t applyStrengthLimit(SearchLimits& limits, bool on, uint32_t elo) {
    if (!on) return 0;
    StrengthLimit limit = strengthLimitFor(elo, limits.softTime);
    // A fixed time per move is the interface's own choice; a planned time
    // shrinks, but never to nothing (-1 would mean depth 1 only).
    if (limits.softTime > 0 && !limits.fixedTime) {
        auto share = [&](int32_t ms) {
            return std::max<int32_t>(1, int32_t(int64_t(ms) * limit.timePercent / 100));
        };
        limits.softTime = share(limits.softTime);
        if (limits.hardTime > 0) limits.hardTime = share(limits.hardTime);
    }
    return limit.nodes;
}

void Search::applyStrengthLimit() {
    // The full-strength plan, before the limit shrinks it.
    const int32_t plannedMs = limits.softTime;
    const bool fixedTime = limits.fixedTime;
    nodeBudget = quill::applyStrengthLimit(limits, limitStrength.load(std::memory_order_relaxed),
                                           elo.load(std::memory_order_relaxed));
    // A budget's search ends in a few milliseconds, which no person's
    // opponent does: the move waits for a share of the full-strength plan,
    // or for the whole time per move the interface gave. Pondering and
    // analysis have no plan and are not paused.
    thinkingPauseMs = 0;
    if (nodeBudget != 0 && plannedMs > 0 && !limits.ponder && !limits.infinite)
        thinkingPauseMs = fixedTime ? uint32_t(plannedMs) : thinkingPause(plannedMs, board.key);
}

// Waits out the pause, unless the interface ends the search first ("stop",
// a new command) or there is no move to play.
void Search::pauseLikeThought() {
    if (thinkingPauseMs == 0 || roots.count == 0) return;
    while (elapsed() < thinkingPauseMs && control.phase() == SearchControl::PhaseSearching)
        sleepMs(1);
}

} // namespace quill
