// The time budget of a move from the clock the interface sent.
#include <gtest/gtest.h>

#include "search/clock.h"

namespace quill {
namespace {

TEST(TimeBudget, ClocksTimesPerMoveAndOverhead) {
    struct Case {
        Clock clock;
        int32_t soft, hard;
    } cases[] = {
        // Nothing given: no limit.
        {{}, 0, 0},
        // The whole game on the clock: a 25th of it less the reserve, plus
        // the increment; at most half of it, the hard limit a quarter.
        {{.timeLeft = 2000}, 76, 475},
        {{.timeLeft = 2000, .increment = 100}, 176, 475},
        {{.timeLeft = 60000}, 2396, 14975},
        {{.timeLeft = 100}, -1, -1},
        {{.timeLeft = -1}, -1, -1},
        {{.timeLeft = INT32_MAX, .increment = INT32_MAX}, INT32_MAX / 2 - 50, INT32_MAX / 2 - 50},
        // The extension after a fail low never gives less than the plan.
        {{.timeLeft = 2000, .increment = 1000}, 950, 950},
        // Moves to a time control: the time split over them.
        {{.timeLeft = 2000, .movesToGo = 40}, 50, 500},
        {{.timeLeft = 2000, .movesToGo = 1}, 1900, 1900},
        {{.timeLeft = 50, .movesToGo = 1}, -1, -1},
        {{.timeLeft = 50, .movesToGo = 40}, -1, 12},
        // An increment larger than the clock: the move still fits in the time left.
        {{.timeLeft = 1000, .increment = 2000, .movesToGo = 10}, 450, 450},
        {{.timeLeft = 1000, .increment = 2000, .movesToGo = 2}, 450, 450},
        {{.timeLeft = 1000, .increment = 2000, .movesToGo = 1}, 900, 900},
        {{.timeLeft = 100, .increment = 5000, .movesToGo = 1}, -1, -1},
        {{.timeLeft = INT32_MAX, .increment = INT32_MAX, .movesToGo = 1},
         INT32_MAX - 100,
         INT32_MAX - 100},
        // A time to search is the budget; the clock only caps it.
        {{.moveTime = 1000}, 1000, 1000},
        {{.moveTime = -1}, -1, -1},
        {{.timeLeft = 60000, .moveTime = 1000}, 1000, 1000},
        {{.timeLeft = 600, .moveTime = 1000}, 500, 500},
        {{.timeLeft = 100, .moveTime = 1000}, -1, -1},
        {{.timeLeft = -1, .moveTime = 1000}, -1, -1},
        // A fixed time per move less 10 ms, a 32nd and the lateness seen.
        {{.fixedTime = 5000}, 4834, 4834},
        {{.fixedTime = 1000}, 959, 959},
        {{.fixedTime = 1000, .lag = 250}, 709, 709},
        {{.fixedTime = 5, .lag = 1}, 1, 1},
        {{.fixedTime = -1}, -1, -1},
        // Move overhead comes off a time per move, down to almost none, and
        // once off the time left on a clock before the move's share is
        // taken: on a short clock the share shrinks a little, not to nothing.
        {{.moveTime = 1000, .overhead = 600}, 400, 400},
        {{.moveTime = 500, .overhead = 600}, -1, -1},
        {{.timeLeft = 60000, .overhead = 1000}, 2356, 14725},
        {{.timeLeft = 1000, .increment = 10}, 46, 225},
        {{.timeLeft = 1000, .increment = 10, .overhead = 50}, 44, 212},
        {{.timeLeft = 2000, .increment = 20, .overhead = 100}, 92, 450},
        {{.timeLeft = 2000, .movesToGo = 40, .overhead = 100}, 47, 475},
        {{.timeLeft = 60000, .moveTime = 1000, .overhead = 100}, 900, 900},
        {{.fixedTime = 5000, .overhead = 34}, 4800, 4800},
        {{.timeLeft = 100, .overhead = 5000}, -1, -1},
        {{.overhead = 5000}, 0, 0},
    };
    for (const Case& c : cases) {
        const Clock& k = c.clock;
        TimeBudget budget = timeBudget(k);
        std::string what = "left " + std::to_string(k.timeLeft) + " inc " +
                           std::to_string(k.increment) + " togo " + std::to_string(k.movesToGo) +
                           " movetime " + std::to_string(k.moveTime) + " fixed " +
                           std::to_string(k.fixedTime) + " lag " + std::to_string(k.lag) +
                           " overhead " + std::to_string(k.overhead);
        EXPECT_EQ(budget.softTime, c.soft) << what;
        EXPECT_EQ(budget.hardTime, c.hard) << what;
    }
}

} // namespace
} // namespace quill
