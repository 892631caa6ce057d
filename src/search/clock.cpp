// The time budget of a move. The clock values come from the interface and
// may be anything a 32-bit number holds: everything is worked out in 64 bits.
#include "search/clock.h"

#include <algorithm>

namespace quill {

namespace {

int32_t clampTime(int64_t ms) { return ms <= 0 ? -1 : int32_t(std::min<int64_t>(ms, INT32_MAX)); }

// The most a move may take from a clock showing `timeLeft`: the time less
// a reserve for delays on both sides of the pipe.
int64_t clockCap(int64_t timeLeft) { return timeLeft - ClockReserveMs; }

// A share of the clock: a 25th of it plus the increment without a time
// control, the time to the control split evenly over its moves with one.
TimeBudget clockShare(const Clock& clock) {
    const int64_t time = clock.timeLeft, inc = clock.increment, moves = clock.movesToGo;
    int64_t soft = 0, hard = 0;
    if (moves <= 0) {
        int64_t t = clockCap(time);
        soft = std::min((t + 25 * inc) / 25, t / 2);
        hard = t / 4;
    } else {
        soft = (time + inc * moves) / moves;
        // A large increment must not plan more than the clock holds now.
        int64_t left = clockCap(time);
        if (moves == 1) {
            soft = std::min(soft - ClockReserveMs, left);
            hard = soft;
        } else {
            soft = std::min(soft, left / 2);
            hard = time / 4;
        }
        soft = std::max<int64_t>(soft, 0);
    }
    // The extension after a sharp fail low must not shorten the plan.
    hard = std::max(hard, soft);
    return {clampTime(soft), clampTime(hard)};
}

// The search's share of a fixed time per move. The interface flags a move
// that reaches it after the time, so the engine's own delays are kept back:
// a few milliseconds, a small share of the time, and the most that a move
// was seen to arrive after its search budget (a slow or loaded machine).
int32_t fixedTimeShare(int32_t moveTime, int32_t lag) {
    if (moveTime <= 0) return moveTime;
    int64_t reserve = 10 + moveTime / 32 + int64_t(lag);
    return int32_t(std::max<int64_t>(int64_t(moveTime) - reserve, 1));
}

int32_t withoutOverhead(int32_t budget, int32_t overhead) {
    if (budget <= 0 || overhead <= 0) return budget;
    return clampTime(int64_t(budget) - overhead);
}

} // namespace

// The overhead is a reserve for the interface's latency: it comes off a
// fixed time per move, and off the time left on a clock once, before the
// move's share is taken (taken off the share, it left nothing of a short
// clock's move).
TimeBudget timeBudget(const Clock& clock) {
    TimeBudget budget;
    const int32_t timeLeft = withoutOverhead(clock.timeLeft, clock.overhead);
    if (clock.moveTime != 0) {
        // The time to search wins over the clock, which only caps it where
        // less is left than the move may take.
        int32_t ms = withoutOverhead(clock.moveTime, clock.overhead);
        if (clock.timeLeft != 0) ms = std::min<int64_t>(ms, clampTime(clockCap(timeLeft)));
        budget.softTime = budget.hardTime = ms;
    } else if (clock.fixedTime != 0) {
        budget.softTime = budget.hardTime =
            withoutOverhead(fixedTimeShare(clock.fixedTime, clock.lag), clock.overhead);
    } else if (clock.timeLeft != 0) {
        Clock reserved = clock;
        reserved.timeLeft = timeLeft;
        budget = clockShare(reserved);
    }
    return budget;
}

} // namespace quill
