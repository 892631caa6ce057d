// From the clock an interface sends to the search's time budget. Both
// protocols translate their own units into a Clock and take the budget from
// timeBudget(); nothing else decides how long a move may take.
#pragma once

#include <cstdint>

namespace quill {

// Kept back from a clock for the engine's and the interface's own delays.
constexpr int32_t ClockReserveMs = 100;

// What the interface told us about the side to move's time, in ms. A time
// that has run out reads as -1; 0 means "not given".
struct Clock {
    int32_t timeLeft = 0;  // on the side to move's clock
    int32_t increment = 0; // added after each move
    int32_t movesToGo = 0; // moves until the next time control; 0: the whole game
    int32_t moveTime = 0;  // the exact time to search; the clock only caps it
    int32_t fixedTime = 0; // a time per move that the interface enforces
    int32_t lag = 0;       // most a fixed-time move was seen to arrive late
    int32_t overhead = 0;  // kept back from every budget for the interface's lag
};

// The search's planned (soft) and longest (hard) time, in ms; 0 is no limit
// and -1 almost none, as in SearchLimits.
struct TimeBudget {
    int32_t softTime = 0;
    int32_t hardTime = 0;
};

TimeBudget timeBudget(const Clock& clock);

} // namespace quill
