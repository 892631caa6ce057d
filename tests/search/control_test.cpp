// The search's control word: the transitions between its phases and the
// marks that travel with them.
#include <gtest/gtest.h>

#include <string>

#include "search/control.h"

namespace quill {
namespace {

using Phase = SearchControl::Phase;

// Applies the steps of `script`, one letter each: s start, p start a ponder
// search, c stopSearch, f stopAndReport, d depth 1 done, h ponder hit, t halt (clock),
// a abort by a helper, r clear the abort, e end.
void play(SearchControl& control, const std::string& script) {
    for (char step : script) {
        switch (step) {
        case 's': control.start(false); break;
        case 'p': control.start(true); break;
        case 'c': control.stopSearch(); break;
        case 'f': control.stopAndReport(); break;
        case 'd': control.depthOneDone(); break;
        case 'h': control.ponderHit(); break;
        case 't': control.halt(); break;
        case 'a': control.abortRootSearch(); break;
        case 'r': control.clearAbort(); break;
        case 'e': control.end(); break;
        default: FAIL() << "unknown step " << step;
        }
    }
}

TEST(SearchControl, Transitions) {
    struct Case {
        const char* script;
        Phase phase;
        bool stopped;  // every node returns
        bool stopping; // the search's own loops end
        bool result;   // the best move is reported
        bool clock;    // the clock may end the search
    };
    const Case cases[] = {
        {"s", SearchControl::PhaseSearching, false, false, true, false},
        {"sd", SearchControl::PhaseSearching, false, false, true, true},
        // A result asked for during depth 1 waits for it, then stops.
        {"sf", SearchControl::PhaseFinishingDepthOne, false, false, true, false},
        {"sfd", SearchControl::PhaseReporting, true, true, true, true},
        {"sdf", SearchControl::PhaseReporting, true, true, true, true},
        // Stops are idempotent, and a stop with a report cannot revive a search
        // stopped without one.
        {"sccf", SearchControl::PhaseCancelled, true, true, false, false},
        {"sfc", SearchControl::PhaseCancelled, true, true, false, false},
        {"sdfc", SearchControl::PhaseCancelled, true, true, false, true},
        // Requests on an idle search change nothing.
        {"cfh", SearchControl::PhaseIdle, false, false, true, false},
        {"sdte", SearchControl::PhaseIdle, false, false, true, false},
        // A ponder hit only turns a ponder search into a normal one.
        {"ph", SearchControl::PhaseSearching, false, false, true, false},
        {"sh", SearchControl::PhaseSearching, false, false, true, false},
        {"pcfh", SearchControl::PhaseCancelled, true, true, false, false},
        // The search's own stop leaves the phase alone.
        {"pt", SearchControl::PhasePondering, true, true, true, false},
        {"pth", SearchControl::PhaseSearching, true, true, true, false},
        // An abort ends the root search only until it is cleared.
        {"sa", SearchControl::PhaseSearching, true, false, true, false},
        {"sar", SearchControl::PhaseSearching, false, false, true, false},
        {"stra", SearchControl::PhaseSearching, true, true, true, false},
        // A new start forgets everything of the last search.
        {"sdtacs", SearchControl::PhaseSearching, false, false, true, false},
    };
    for (const Case& c : cases) {
        SearchControl control;
        play(control, c.script);
        EXPECT_EQ(control.phase(), c.phase) << c.script;
        EXPECT_EQ(control.stopped(), c.stopped) << c.script;
        EXPECT_EQ(control.stopping(), c.stopping) << c.script;
        EXPECT_EQ(control.reportsResult(), c.result) << c.script;
        EXPECT_EQ(control.clockMayStop(), c.clock) << c.script;
    }
}

// A search that has ended itself waits for the engine before its move: a
// ponder search until the hit or a stop, an infinite one until a stop.
TEST(SearchControl, WaitBeforeTheMove) {
    struct Case {
        const char* script;
        bool ponder;
        bool waits;
    };
    const Case cases[] = {
        {"pdt", true, true},  {"pdth", true, false},  {"pdtc", true, false},  {"pdtf", true, false},
        {"sdt", false, true}, {"sdtf", false, false}, {"sdtc", false, false}, {"sdth", false, true},
    };
    for (const Case& c : cases) {
        SearchControl control;
        play(control, c.script);
        EXPECT_EQ(control.mustWait(c.ponder), c.waits) << c.script;
    }
}

} // namespace
} // namespace quill
