// The search object of one search thread: its position, tables, stack,
// evaluator, repetition list, root moves, principal variations, limits,
// control and reports. The main search thread runs `iterate`; helper threads
// run `rootSearch` on Search objects of their own and share only the
// transposition table and the control (a helper that finishes aborts its
// master's root search).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/board.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "search/control.h"
#include "search/draw.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/params.h"
#include "search/sync.h"
#include "search/tt.h"

namespace quill {

constexpr int MaxPly = StackFrames; // stack frames and PV rows
constexpr int MaxRootMoves = 256;
// Nodes between two checks of the node limit and the progress line, and at
// most between two reads of the clock (a power of 2).
constexpr uint32_t ClockCheckInterval = 1024;
// The clock is read every so many nodes that this long passes between two
// reads at most, as far as the last nodes' pace tells: slow nodes (pages
// the system supplies, a tablebase read, a loaded machine) are read after
// fewer nodes. A search starts with a short stride, in case its first nodes
// are slow.
constexpr uint64_t ClockReadGapUs = 1000;
constexpr uint32_t FirstClockStride = 16;
constexpr int ScoreMated = -ScoreInfinity;    // mated at the root; ply is added
constexpr int MaxLines = 256;                 // MultiPV lines
constexpr uint32_t NoBoundLines = UINT32_MAX; // a bound line delay: never

struct RootMove {
    Move move;
    int32_t score;   // last exact or lower-bound score; -32511 when none
    uint64_t nodes;  // nodes spent on it in the last root search
    Move pv[MaxPly]; // starts with move, ends with 0
    int32_t pvLength;
    bool mateOnly; // a slower tablebase win: searched for a mate only
};

// The root moves. `order` holds indices into `moves` (not pointers), so a
// list can be copied whole from one thread's Search into another's.
struct RootMoveList {
    Bitboard rootDiscoverers;
    RootMove moves[MaxRootMoves];
    uint16_t order[MaxRootMoves];
    uint32_t count;
    Move bestMove;
    int32_t bestScore;

    RootMove& at(uint32_t position) { return moves[order[position]]; }
    const RootMove& at(uint32_t position) const { return moves[order[position]]; }
};

struct Search;

// The helper threads of a main search, implemented by the thread code. The
// main search reaches them only through this interface; with none installed
// it searches alone.
class HelperGroup {
  public:
    virtual uint32_t size() const = 0;
    virtual Search& helper(uint32_t i) = 0;
    // Every helper starts a root search of (depth or depth + 1, alpha, beta)
    // on a copy of the master's current root list.
    virtual void start(int depth, int alpha, int beta) = 0;
    // Stops every helper and waits until each has finished.
    virtual void stop() = 0;

  protected:
    ~HelperGroup() = default;
};

enum NodeKind : uint8_t {
    NodeNonPv,       // non-PV, null move allowed
    NodeNonPvNoNull, // child of a null move, internal deepening, verification
    NodeNonPvInCheck,
    NodePv,
    NodePvInCheck,
};

// A helper's Search only runs root searches and never reports: it needs
// less memory than the main search.
enum class SearchRole : uint8_t { Main, Helper };

// What a search of one position found: its move, the expected reply (0
// when none), the last iteration's score and the nodes this thread visited.
struct SearchResult {
    Move bestMove;
    Move ponderMove;
    int32_t score;
    uint64_t nodes;
};

// The search of one thread. Whoever searches (the engine's search thread, a
// tool, a test) gives it a table and calls iterate, on the thread that is to
// search:
//
//     Search search;
//     search.setTable(&table);
//     search.iterate(board, keys, limits);   // keys: the game's repetition list
//     search.result().bestMove
//
// (search/private_search.h owns a table and a Search for the tools.) A
// helper's Search runs root searches for a main one (the thread code calls
// its helper operations).
struct Search {
    explicit Search(SearchRole role = SearchRole::Main);
    ~Search() = default;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // --- A search of one position ---
    // The transposition table to probe and store into (shared, not owned:
    // its owner sizes and clears it), and the helper threads to start (none:
    // the search runs alone).
    void setTable(TransTable* table) { tt = table; }
    void setHelpers(HelperGroup* group) { helpers = group; }
    // The whole search: iterative deepening on `root` under `request`, with
    // `keys` the repetition list of its game (the positions since the last
    // irreversible move, the last of them the root's). Reports go to the
    // callback; `quiet` holds back the final best-move report. Returns the
    // last iteration's score.
    int iterate(const Board& root, const GameKeys& keys, const SearchLimits& request,
                bool quiet = true);
    // A fresh start: clearLearned and a clear of the table set (which its
    // owner would otherwise clear).
    void clearTables();
    // The result of the last search, and its root moves in their final order.
    SearchResult result() const;
    const RootMoveList& rootMoves() const { return roots; }
    uint64_t totalNodes();                                // own nodes plus every helper's
    uint64_t totalTablebaseHits();                        // own tablebase hits plus every helper's
    const Search* masterSearch() const { return master; } // a helper's main search
    uint32_t highestSelDepth(); // highest selDepth of this thread and its helpers

    // --- Settings (any thread; take effect at the next iteration or search) ---
    void setMultiPV(uint32_t n) { pendingMultiPV.store(n, std::memory_order_relaxed); }
    void setNullMove(bool on) { nullMoveOff.store(!on, std::memory_order_relaxed); }
    void setLimitStrength(bool on) { limitStrength.store(on, std::memory_order_relaxed); }
    void setElo(uint32_t value) { elo.store(value, std::memory_order_relaxed); }
    // The network that evaluates instead of the classical evaluation (null:
    // the classical one). Its owner keeps it alive and unchanged while a
    // search runs; a limited strength always plays with the classical one.
    void setNetwork(const nnue::Network* net) {
        networkSetting.store(net, std::memory_order_relaxed);
    }
    bool nullMoveOn() const { return !nullMoveOff.load(std::memory_order_relaxed); }
    bool strengthLimited() const { return limitStrength.load(std::memory_order_relaxed); }
    uint32_t eloSetting() const { return elo.load(std::memory_order_relaxed); }
    // Lines that end on a bound are sent only after this many ms of a search
    // (NoBoundLines: never).
    void setBoundLineDelay(uint32_t ms) { boundLineDelayMs.store(ms, std::memory_order_relaxed); }
    void setCallback(ReportCallback function, void* context) {
        callback = function;
        callbackContext = context;
    }
    // Clears history, killers and the whole stack, and the evaluation caches
    // (the transposition table is its owner's to clear).
    void clearLearned();
    // What the main search needs beyond a helper's, taken with the Search
    // where a failure does no harm: a search itself allocates nothing.
    // False when the memory was not there (its reports then go out at once).
    bool reserveForMainSearch();
    // The evaluation caches at their default sizes, once. A main Search
    // takes them as it is made; a helper in its own thread as it first
    // searches, so that making many helpers touches no memory of theirs.
    void reserveEvalCaches();
    // The evaluator with this search's caches.
    Eval& evaluator() { return eval; }

    // --- A running search, from another thread ---
    // Before a search is handed to the thread that runs it: waitUntilStarted
    // then waits for that search.
    void resetStarted() { searchStarted.reset(); }
    // Returns once the search has started its clock and set its control.
    void waitUntilStarted() { searchStarted.wait(); }
    void ponderHit() { control.ponderHit(); }
    // The engine's stops: without a best move, and with one (once depth 1
    // is done, so that there always is one).
    void stopSearch() { control.stopSearch(); }
    void stopAndReport() { control.stopAndReport(); }
    // Ends a running search at its next node, with no report of its own.
    void halt() { control.halt(); }
    // Sends a best-move report for a move found without a search (a book move).
    void reportBestMove(Move move);

    // --- A helper's Search (the thread code) ---
    // Makes this Search a helper of `main`: it searches with main's table,
    // and a root search it completes ends main's.
    void setMaster(Search& main) {
        master = &main;
        tt = main.tt;
    }
    // Takes a copy of the master's root list (only the moves in use: a
    // whole list is a quarter megabyte) for the next root search.
    void takeRootMoves(const RootMoveList& list);
    // One root search of (depth, alpha, beta) on the root list taken.
    // `started` is set once its control is set, so that a halt that follows
    // cannot be undone by this start.
    int helperRootSearch(int depth, int alpha, int beta, Event& started);

  private:
    // --- The main thread's search (iterate.cpp) ---
    void beginSearch(const Board& root, const GameKeys& keys, const SearchLimits& request);
    bool startIteration(int depth, uint32_t& prevStart);
    int searchIteration(int depth, int prev);
    void endSearch(bool quiet, int lastDepth);
    int rootSearchWithHelpers(int depth, int alpha, int beta);

    // --- Every thread's root search (root.cpp): the main thread's reports
    // and takes over a helper's result, a helper's ends its master's ---
    template <SearchRole Role> int rootSearch(int depth, int alpha, int beta);
    template <SearchRole Role>
    int placeAmongLines(int depth, uint32_t moveNumber, int s, bool& linesHeld);

    // --- Helper threads ---
    // Copies into this (idle helper) Search what it needs from the master
    // before a search: the state of a search start, multiPV, age, board,
    // repetition list, history, root list, quiescence limit and null-move
    // setting; it never reports.
    void prepareAsHelper(const Search& main);

    // --- Reports, time, strength ---
    void sendReport(SearchReport& report);
    // Every node calls it: reads the clock once per stride of nodes (the
    // limits of time and, every ClockCheckInterval calls, of nodes, and the
    // progress line). True means: stop now.
    bool timeCheck() {
        checkCounter = (checkCounter + 1) & (ClockCheckInterval - 1);
        return (checkCounter & (clockStride - 1)) == 0 && clockCheck();
    }
    bool clockCheck();
    // The planned time of a timed search is over (a ponder search has none
    // until its hit).
    bool softTimeUp(uint32_t now) const;
    // At a search start: the node budget and the time share of the Elo
    // setting when strength is limited, and the pause before its move.
    void applyStrengthLimit();
    // A limited level's move comes after a pause that looks like thought.
    void pauseLikeThought();
    bool nodeBudgetSpent() const {
        return nodeBudget != 0 && nodes.load(std::memory_order_relaxed) >= nodeBudget;
    }
    uint32_t elapsed() const;

    // --- Data ---
    Board board;
    int32_t lastScore = 0;
    HistoryTable history;
    PlyFrame stack[MaxPly];
    Eval eval;
    bool evalCachesReserved = false;
    std::atomic<const nnue::Network*> networkSetting{nullptr};
    // The network of the running search (null: classical), its accumulators
    // by ply and what its scores' keys in the evaluation cache are XORed with
    // (apart from the classical scores, 0, and from other networks').
    const nnue::Network* network = nullptr;
    uint64_t networkCacheKey = 0;
    nnue::NetworkStack networkStack;
    TransTable* tt = nullptr;
    uint8_t ttAge = 0;
    // Written by this thread only; other threads read them for reports.
    std::atomic<uint64_t> nodes{0};
    std::atomic<uint32_t> selDepth{0};
    Move pvTable[MaxPly * (MaxPly + 1) / 2]; // row p at p * (489 - p) / 2
    GameKeys gameKeys;

    // Stop, ponder and report control, shared with the engine, the master
    // and the helpers.
    SearchControl control;
    std::atomic<uint32_t> pendingMultiPV{0};
    std::atomic<bool> nullMoveOff{false};
    int8_t qsDepthLimit = -MaxQuiescenceDepth;

    RootMoveList roots;
    SearchLimits limits;
    int maxDepth = 0;
    int multiPV = 1;
    uint32_t startTime = 0;
    uint32_t lastProgressTime = 0;
    uint32_t checkCounter = 0;
    uint32_t clockStride = FirstClockStride; // a power of two up to ClockCheckInterval
    uint64_t lastClockReadUs = 0;
    Move bestMove = 0;
    Move ponderMove = 0;
    // When the main thread's thinking lines go out: at once (no time limit,
    // or after the first second), or kept during the first second of a
    // timed search and then sent. Helpers never report.
    enum ReportTiming : uint8_t { ReportsLive, ReportsHeld };
    ReportTiming reportTiming = ReportsLive;
    SearchReport liveReport;
    SearchReport lineReports[MaxLines];
    // The lines of held-back reports, copied: the root moves' own lines
    // change before the reports are sent. MaxLines rows of MaxPly moves,
    // reserved with a main Search (reserveForMainSearch); a search without
    // them sends its reports at once.
    std::unique_ptr<Move[]> keptPvs;
    // First move of the last line 1 sent in this search.
    Move lastReportedBest = 0;
    // Lines that end on a bound (a fail high or low at the root) are sent
    // only once the search has run this long (ms): early in a search an
    // interface would show each as the main line. NoBoundLines: never.
    std::atomic<uint32_t> boundLineDelayMs{0};
    ReportCallback callback = nullptr;
    void* callbackContext = nullptr;

    std::atomic<bool> limitStrength{false};
    std::atomic<uint32_t> elo{2500};
    // Nodes this search may visit at the strength set (0: no limit). Counted
    // by the main thread alone, which then searches without helpers.
    uint64_t nodeBudget = 0;
    // How long (ms from the start) a search at a limited level takes at
    // least before it answers (0: it answers as soon as it is done).
    uint32_t thinkingPauseMs = 0;

    // Tablebase probes of this search (tablebase_search.cpp): the largest
    // piece count probed (0: none), the plies left an interior probe needs,
    // the fifty-move rule, the score of a tablebase root (ScoreNone: none)
    // and the probes that found the position.
    int tbPieces = 0;
    int tbProbeDepth = 1;
    bool tbRule50 = true;
    int tbRootScore = ScoreNone;
    std::atomic<uint64_t> tbHits{0};
    // A counter of this search plus the same counter of every helper.
    uint64_t sumWithHelpers(std::atomic<uint64_t> Search::*counter);

    HelperGroup* helpers = nullptr; // not owned
    Search* master = nullptr;       // set in a helper's Search
    // Manual reset: set by iterate once the clock runs, waited on by the
    // thread that started the search.
    Event searchStarted{false};
    bool helpersRunning = false;

    // --- The node kinds (search.cpp, quiescence.cpp) ---
    template <NodeKind K> inline int search(int ply, int depth, int alpha, int beta);
    template <NodeKind K> int searchNode(int ply, int depth, int alpha, int beta);
    template <bool Pv, bool InCheck> int quiesce(int ply, int qd, int alpha, int beta);

    bool stopped() const { return control.stopped(); }
    // The static evaluation of the board at `ply`, by the network when one is in use.
    int evaluate(int ply) {
        if (!network) return eval.evaluate(board);
        return networkEvaluate(ply);
    }
    int networkEvaluate(int ply);
    // A move made (or the null move) on the board at `ply`.
    void moveMade(int ply, const UndoInfo& undo) {
        if (network) networkStack.moveMade(ply + 1, board, undo);
    }
    // At a search start: the network setting taken for the whole search.
    void takeNetworkSetting();
    Move* pvRow(int ply) { return pvTable + ply * (2 * MaxPly + 1 - ply) / 2; }

    // root.cpp
    void resetForSearch();
    // iterate.cpp
    void buildRootList();
    int aspirationSearch(int depth, int prev);
    void startHelpers(int depth, int alpha, int beta);
    void stopHelpers();
    void reportCurrentMove(uint32_t i, Move m);
    int takeOverHelperResult(int depth, int alpha, int beta, int best, Move bestM);
    void reportLine(int line, const RootMove& rm, int depth, int score, int alpha, int beta);
    void reportLines(int depth);
    void sendKeptLineReports();
    void sendCurrentLines(int depth);
    Move fallbackPv[3] = {0, 0, 0}; // the line of a move no search completed
    bool mateLimitReached(int score) const;
    void selectResult();
    // tablebase_search.cpp
    void setupTablebases();
    void filterRootByTablebase();
    int rootReportScore(int score) const;
    int probeTablebase(int ply, int d, int alpha, int beta);
    void countTablebaseHits(uint64_t n);
    // timeman.cpp
    void fillProgress(SearchReport& r, uint32_t now);
    // search.cpp
    int reducedSearch(int ply, int newDepth, int alpha, int lateQuiets);
    void refreshHashMove(int ply, int plies, int alpha, int beta);
    int pawnExtension(Move m) const;
    // nodeutil.h
    void countNode() {
        nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    template <bool Pv> inline int enterNode(int ply, int& alpha, int& beta);
    inline void updatePv(int ply, Move m);
    inline int historyOf(Move m) const;
    inline bool movedPassedPawn(Move m, Color mover) const;
};

// Strength limiting at an Elo setting: the node budget of a move (0: none,
// full strength) and the percentage of a clock's planned time it may use.
// The budget depends on the full-strength plan of the move's clock
// (`plannedMs`; 0: no clock, -1: a clock run out).
struct StrengthLimit {
    uint64_t nodes;
    uint32_t timePercent;
};
StrengthLimit strengthLimitFor(uint32_t elo, int32_t plannedMs = 0);
// A budget measured at a short and at a long clock, for a move planned at
// `plannedMs`: the short one up to the short clock's plan, the long one from
// the long clock's plan on and without a clock, between them geometrically.
uint64_t clockBudget(uint64_t nodesShort, uint64_t nodesLong, int32_t plannedMs);
// The pause (ms) of a limited level's move on a clock where full strength
// plans `plannedMs`: between a fifth and three fifths of it, chosen by the
// position's key, so that the same position gives the same pause.
uint32_t thinkingPause(int32_t plannedMs, uint64_t key);
// The strength limit of a search start: the node budget it returns (0: none)
// and, on a planned time, the share of the clock `limits` may use. Off, it
// leaves `limits` as they are.
uint64_t applyStrengthLimit(SearchLimits& limits, bool on, uint32_t elo);

// The nodes between two reads of the clock after a read that found `gapUs`
// since the one before, `stride` nodes earlier: what would have taken
// ClockReadGapUs at that pace when the gap was longer, twice the stride when
// it was under half of that, else the same; a power of two from 1 to
// ClockCheckInterval.
uint32_t nextClockStride(uint32_t stride, uint64_t gapUs);

// Monotonic milliseconds in 32 bits (only differences are used), the same
// clock in microseconds, and a sleep.
uint32_t clockMs();
uint64_t clockUs();
void sleepMs(uint32_t ms);

} // namespace quill
