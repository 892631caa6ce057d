// The control of one search: whether it runs, waits for a ponder hit, must
// stop, and whether it reports its move. One atomic word holds a phase and
// three marks, so every transition is one compare-exchange and the test at
// every node is one relaxed load.
//
//   Idle --start--> Pondering --ponderHit--> Searching
//   Idle --start--> Searching
//   Pondering, Searching --stopSearch-->    Cancelled          no best move
//   Pondering, Searching --stopAndReport--> Reporting          best move
//     while depth 1 runs --stopAndReport--> FinishingDepthOne  --depth 1 done--> Reporting
//   any --end--> Idle
//
// stopSearch and stopAndReport are the engine's two stops; halt stops the
// nodes and leaves the phase alone: the search's own stop, and a helper's
// (which reports nothing in any phase).
//
// Marks: Stop (every node returns: set with Cancelled and Reporting, or by
// the search itself when its clock, its node budget or its helpers end
// it), Abort (a helper finished the root search: the main thread's root
// search ends and takes its result; cleared before every root search) and
// DepthOneDone (the search has a move; from then on the clock may end it).
// Requests on an idle search, and repeated ones, change nothing.
//
// Relaxed ordering throughout: the word carries no data for other threads
// (the results are handed over through the thread events), and a late read
// only delays the reaction by a node.
#pragma once

#include <atomic>
#include <cstdint>

namespace quill {

class SearchControl {
  public:
    enum Phase : uint32_t {
        PhaseIdle,
        PhasePondering,
        PhaseSearching,
        PhaseFinishingDepthOne,
        PhaseReporting,
        PhaseCancelled,
    };

    // --- The search's own thread ---
    void start(bool ponder) {
        word.store(ponder ? PhasePondering : PhaseSearching, std::memory_order_relaxed);
    }
    void end() { word.store(PhaseIdle, std::memory_order_relaxed); }
    // The clock, the node budget or the helpers' wait ended the search; or,
    // from the main search thread, a helper's root search is to end.
    void halt() { word.fetch_or(MarkStop, std::memory_order_relaxed); }
    void clearAbort() { word.fetch_and(~MarkAbort, std::memory_order_relaxed); }
    // Depth 1 is complete; a result asked for meanwhile is due now.
    void depthOneDone() {
        transition([](uint32_t w) {
            w |= MarkDepthOneDone;
            return phaseOf(w) == PhaseFinishingDepthOne ? withPhase(w, PhaseReporting) | MarkStop
                                                        : w;
        });
    }

    // --- Other threads ---
    // A helper finished the root search first.
    void abortRootSearch() { word.fetch_or(MarkAbort, std::memory_order_relaxed); }
    // End without a best move.
    void stopSearch() {
        transition([](uint32_t w) {
            return phaseOf(w) == PhaseIdle ? w : withPhase(w, PhaseCancelled) | MarkStop;
        });
    }
    // End with a best move: at once when depth 1 is done, else after it.
    void stopAndReport() {
        transition([](uint32_t w) {
            if (!isRunning(phaseOf(w))) return w;
            if (w & MarkDepthOneDone) return withPhase(w, PhaseReporting) | MarkStop;
            return withPhase(w, PhaseFinishingDepthOne);
        });
    }
    void ponderHit() {
        transition([](uint32_t w) {
            return phaseOf(w) == PhasePondering ? withPhase(w, PhaseSearching) : w;
        });
    }

    // --- Reads ---
    Phase phase() const { return phaseOf(word.load(std::memory_order_relaxed)); }
    // The test of every node.
    bool stopped() const {
        return (word.load(std::memory_order_relaxed) & (MarkStop | MarkAbort)) != 0;
    }
    bool stopping() const { return (word.load(std::memory_order_relaxed) & MarkStop) != 0; }
    bool aborted() const { return (word.load(std::memory_order_relaxed) & MarkAbort) != 0; }
    bool clockMayStop() const {
        return (word.load(std::memory_order_relaxed) & MarkDepthOneDone) != 0;
    }
    // Limits of a ponder search bind only after the hit.
    bool waitingForPonderHit() const { return phase() == PhasePondering; }
    // A search that ended itself and must wait for the engine before its
    // move: a ponder search until the hit or the end, an infinite one until
    // the end.
    bool mustWait(bool ponder) const {
        Phase p = phase();
        return p == PhasePondering || (!ponder && p == PhaseSearching);
    }
    bool reportsResult() const { return phase() != PhaseCancelled; }

  private:
    static constexpr uint32_t PhaseMask = 0x7;
    static constexpr uint32_t MarkStop = 0x8;
    static constexpr uint32_t MarkAbort = 0x10;
    static constexpr uint32_t MarkDepthOneDone = 0x20;

    static constexpr Phase phaseOf(uint32_t w) { return Phase(w & PhaseMask); }
    static constexpr uint32_t withPhase(uint32_t w, Phase p) { return (w & ~PhaseMask) | p; }
    static constexpr bool isRunning(Phase p) { return p == PhasePondering || p == PhaseSearching; }

    template <class Next> void transition(Next next) {
        uint32_t w = word.load(std::memory_order_relaxed);
        while (!word.compare_exchange_weak(w, next(w), std::memory_order_relaxed)) {
        }
    }

    std::atomic<uint32_t> word{PhaseIdle};
};

} // namespace quill
