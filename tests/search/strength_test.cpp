// The node budget of a limited level on the clock of its move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "search/clock.h"
#include "search/search.h"

namespace quill {
namespace {

int32_t firstMovePlan(int32_t ms, int32_t increment) {
    return timeBudget({.timeLeft = ms, .increment = increment}).softTime;
}

// The budgets are measured at 30+0.3 and 60+0.6: their first moves get the
// short and the long budget exactly; a longer or shorter clock stays at the
// nearer one, a clock run out at the short one and a search without a clock
// gets the long one.
TEST(StrengthClock, BudgetFollowsThePlanBetweenTheMeasuredClocks) {
    const int32_t shortPlan = firstMovePlan(30000, 300), longPlan = firstMovePlan(60000, 600);
    struct Case {
        int32_t plannedMs;
        uint64_t nodes;
    } cases[] = {
        {shortPlan, 100}, {longPlan, 400}, {firstMovePlan(10000, 100), 100},
        {1, 100},         {-1, 100},       {firstMovePlan(300000, 3000), 400},
        {INT32_MAX, 400}, {0, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockBudget(100, 400, c.plannedMs), c.nodes) << c.plannedMs;
    // Geometric between the two: twice the short budget halfway in the
    // logarithm of the plan.
    const double middle = std::sqrt(double(shortPlan) * double(longPlan));
    EXPECT_NEAR(double(clockBudget(100, 400, int32_t(middle))), 200.0, 1.0);
    // Monotone both ways, and one budget for both clocks is one budget.
    for (int32_t plan = shortPlan; plan < longPlan; plan += 50) {
        EXPECT_LE(clockBudget(100, 400, plan), clockBudget(100, 400, plan + 50)) << plan;
        EXPECT_GE(clockBudget(400, 100, plan), clockBudget(400, 100, plan + 50)) << plan;
        EXPECT_EQ(clockBudget(777, 777, plan), 777u) << plan;
    }
}

// Every level's budget on any clock lies between its budgets at the two
// measured clocks, and a search start takes the budget of its own plan
// (before the level's share shrinks it); the same plan, the same budget.
TEST(StrengthClock, SearchStartTakesTheBudgetOfItsPlan) {
    const int32_t plans[] = {
        -1, 1, 500, firstMovePlan(30000, 300), 2000, 2500, firstMovePlan(60000, 600), 10000};
    for (uint32_t elo = 800; elo <= 2500; elo += 50) {
        const uint64_t atShort = strengthLimitFor(elo, -1).nodes;
        const uint64_t atLong = strengthLimitFor(elo, 0).nodes;
        EXPECT_EQ(atShort == 0, atLong == 0) << elo;
        for (int32_t plan : plans) {
            const StrengthLimit limit = strengthLimitFor(elo, plan);
            EXPECT_GE(limit.nodes, std::min(atShort, atLong)) << elo << " " << plan;
            EXPECT_LE(limit.nodes, std::max(atShort, atLong)) << elo << " " << plan;
            EXPECT_EQ(limit.timePercent, strengthLimitFor(elo).timePercent) << elo;
            SearchLimits limits;
            limits.softTime = plan;
            limits.hardTime = plan > 0 ? 4 * plan : plan;
            EXPECT_EQ(applyStrengthLimit(limits, true, elo), limit.nodes) << elo << " " << plan;
        }
    }
}

} // namespace
} // namespace quill
