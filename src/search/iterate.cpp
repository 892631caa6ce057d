// The main search thread's part of a search: iterative deepening with its
// limits and clock, aspiration windows, the helpers started and stopped
// around each root search (root.cpp, which every thread runs), the
// principal-variation reports and the lines held back in the first second,
// the strength pause, the ponder wait and the choice of the best and ponder
// moves. Helpers do none of it.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>

#include "search/nodeutil.h"
#include "search/search.h"

namespace quill {

namespace {

constexpr int AspirationWindow = 15;
constexpr int PanicDrop = 29; // a fail low this far below the last score buys time
constexpr uint32_t ReportDelayMs = 1000;

} // namespace

void Search::sendReport(SearchReport& report) {
    if ((report.flags & ReportPV) && report.pvIndex == 0 && report.pvLength > 0)
        lastReportedBest = report.pv[0];
    if (report.flags != 0 && callback) callback(report, callbackContext, *this);
    report.flags = 0;
}

uint64_t Search::sumWithHelpers(std::atomic<uint64_t> Search::*counter) {
    uint64_t n = (this->*counter).load(std::memory_order_relaxed);
    if (helpers)
        for (uint32_t i = 0; i < helpers->size(); ++i)
            n += (helpers->helper(i).*counter).load(std::memory_order_relaxed);
    return n;
}

uint64_t Search::totalNodes() { return sumWithHelpers(&Search::nodes); }

uint32_t Search::highestSelDepth() {
    uint32_t s = selDepth.load(std::memory_order_relaxed);
    if (helpers)
        for (uint32_t i = 0; i < helpers->size(); ++i)
            s = std::max(s, helpers->helper(i).selDepth.load(std::memory_order_relaxed));
    return s;
}

bool Search::reserveForMainSearch() {
    if (!keptPvs) keptPvs.reset(new (std::nothrow) Move[size_t(MaxLines) * MaxPly]);
    // The request's move list is copied into this one at every search
    // start: with room for every root move the copy never allocates.
    limits.searchMoves.reserve(MaxRootMoves);
    return keptPvs != nullptr;
}

void Search::takeNetworkSetting() {
    network = strengthLimited() ? nullptr : networkSetting.load(std::memory_order_relaxed);
    networkCacheKey = 0; // the classical scores' own keys
    if (!network) return;
    networkCacheKey = (uint64_t(network->checksum) + 1) * 0x9E3779B97F4A7C15ull;
    networkStack.setRoot(*network, board);
}

void Search::buildRootList() {
    Move hints[3] = {0, 0, 0};
    TTEntryCopy entry;
    tt->probe(board.key, 0, 0, 0, 0, hints[0], entry);
    static const HistoryTable zeroHistory{};
    MoveGen gen(board, hints, &zeroHistory, PickSearch);
    roots.rootDiscoverers = gen.discoverers();
    roots.count = 0;
    roots.bestMove = 0;
    roots.bestScore = ScoreNone;
    while (Move m = gen.next()) {
        if (!limits.searchMoves.empty() &&
            std::find_if(limits.searchMoves.begin(), limits.searchMoves.end(),
                         [m](Move s) { return (s & MoveMask) == m; }) == limits.searchMoves.end())
            continue;
        if (roots.count == MaxRootMoves) break;
        RootMove& rm = roots.moves[roots.count];
        rm.move = m;
        rm.score = ScoreMated;
        rm.mateOnly = false;
        rm.nodes = 0;
        rm.pvLength = 0;
        rm.pv[0] = 0;
        if (reportTiming == ReportsHeld) lineReports[roots.count].clear();
        roots.order[roots.count] = uint16_t(roots.count);
        ++roots.count;
    }
}

int Search::iterate(const Board& root, const GameKeys& keys, const SearchLimits& request,
                    bool quiet) {
    beginSearch(root, keys, request);
    int prev = ScoreNone;
    int lastDepth = 0;
    uint32_t prevStart = startTime;
    for (int depth = 1; roots.count != 0 && depth <= maxDepth; ++depth) {
        if (!startIteration(depth, prevStart)) break;
        const int result = searchIteration(depth, prev);
        // A stopped iteration keeps the last complete result; otherwise its
        // result centres the next aspiration window.
        lastDepth = depth;
        const bool mated = result != ScoreNone && mateLimitReached(result);
        if (control.stopping()) break;
        if (result != ScoreNone) prev = result;
        if (mated) break;
    }
    endSearch(quiet, lastDepth);
    lastScore = prev;
    return prev;
}

// The start of a search: the engine waits on searchStarted until the clock
// runs and the control is set. Then the limits (shrunk by a limited
// strength), the root moves (only those that keep the tables' result at a
// tablebase root), the last depth, the lines, and the helpers' copy of it all.
void Search::beginSearch(const Board& root, const GameKeys& keys, const SearchLimits& request) {
    selDepth.store(0, std::memory_order_relaxed);
    if (helpers)
        for (uint32_t i = 0; i < helpers->size(); ++i)
            helpers->helper(i).selDepth.store(0, std::memory_order_relaxed);
    // The repetition list ends with the root: its own position.
    assert(keys.count > 0 && keys.keys[keys.count - 1] == root.key);
    gameKeys = keys;
    resetForSearch();
    control.start(request.ponder);
    searchStarted.set();
    reportTiming = request.softTime == 0 || !keptPvs ? ReportsLive : ReportsHeld;
    board = root;
    limits = request;
    applyStrengthLimit();
    takeNetworkSetting();
    buildRootList();
    setupTablebases();
    if (tbPieces != 0) filterRootByTablebase();

    maxDepth = MaxIterations;
    if (limits.softTime != 0 && roots.count == 1 && limits.searchMoves.empty()) maxDepth = 2;
    if (limits.depth != 0 && limits.depth <= maxDepth) maxDepth = limits.depth;
    // A mate in N moves is at most 2N - 1 plies away: depth 2N must find it.
    if (limits.mate > 0) maxDepth = int(std::min<int64_t>(maxDepth, 2 * int64_t(limits.mate)));
    multiPV = std::min<int>(std::max(limits.multiPV, 1), int(roots.count));
    if (helpers)
        for (uint32_t i = 0; i < helpers->size(); ++i) helpers->helper(i).prepareAsHelper(*this);
}

// Before an iteration: a MultiPV change applies from this one on, and lines
// held back during the first second go out once it is over. False when
// another iteration does not fit in the time (a fixed time is used to its
// end, but not beyond); `prevStart` is the last iteration's start.
bool Search::startIteration(int depth, uint32_t& prevStart) {
    uint32_t now = clockMs();
    if (uint32_t pending = pendingMultiPV.exchange(0, std::memory_order_relaxed))
        multiPV = std::min<int>(int(pending), int(roots.count));
    if (reportTiming == ReportsHeld && now - startTime > ReportDelayMs - 1) {
        reportTiming = ReportsLive;
        sendKeptLineReports();
    }
    if (depth >= 2) {
        if (softTimeUp(now)) return false;
        if (!control.waitingForPonderHit() && limits.softTime != 0 && !limits.fixedTime &&
            int64_t(now - startTime) + int64_t(now - prevStart) > int64_t(limits.softTime))
            return false;
    }
    prevStart = now;

    // The quiescence search goes deeper with the iteration.
    qsDepthLimit = int8_t(-std::min(QuiescencePliesPerIteration * depth, MaxQuiescenceDepth));
    if (reportTiming == ReportsLive) {
        liveReport.depth = int8_t(depth);
        liveReport.time = int32_t(now - startTime);
        liveReport.flags = ReportDepth | ReportTime;
        sendReport(liveReport);
    }
    return true;
}

// Depth 1 runs alone and without the clock, so that every search has a
// move; later iterations run with the helpers, MultiPV with a full window
// and a single line with an aspiration window.
int Search::searchIteration(int depth, int prev) {
    if (depth == 1) {
        control.clearAbort();
        const int result = rootSearch<SearchRole::Main>(1, ScoreMated, -ScoreMated);
        control.depthOneDone();
        return result;
    }
    if (multiPV >= 2) return rootSearchWithHelpers(depth, ScoreMated, -ScoreMated);
    return aspirationSearch(depth, prev);
}

// The end of a search: the result once the interface may have it.
void Search::endSearch(bool quiet, int lastDepth) {
    // A root without a move is mate or stalemate: that is the whole
    // analysis, and the interface shows it before the empty best move.
    if (roots.count == 0 && limits.searchMoves.empty() && !quiet) {
        liveReport.depth = 0;
        liveReport.score = board.inCheck ? -ScoreInfinity : 0;
        liveReport.bound = BoundExact;
        liveReport.pv = nullptr;
        liveReport.pvLength = 0;
        liveReport.pvIndex = 0;
        liveReport.flags = ReportDepth | ReportPV;
        sendReport(liveReport);
    }

    // Without root moves no iteration ran: depth 1 counts as done, so a stop
    // that asked to finish it first ends the search.
    control.depthOneDone();
    pauseLikeThought();
    sendKeptLineReports();
    if (limits.ponder || limits.infinite) {
        // The move of a ponder search waits for the hit or the stop, that of
        // an infinite search for the stop, however early the search ended.
        while (control.mustWait(limits.ponder)) sleepMs(1);
    }
    if (reportTiming == ReportsLive) {
        fillProgress(liveReport, clockMs());
        liveReport.flags = ReportNodes | ReportNps | ReportTime;
        sendReport(liveReport);
    }
    if (control.reportsResult()) {
        selectResult();
        // The last line 1 printed must start with the move played, and a
        // search that printed none (stopped or out of nodes before its
        // first move was searched) prints one: an interface shows no depth
        // or score without it.
        if (!quiet && bestMove != 0 && lastReportedBest != bestMove) sendCurrentLines(lastDepth);
        if (!quiet) {
            liveReport.bestMove = bestMove;
            liveReport.ponderMove = ponderMove;
            liveReport.flags = ReportBestMove | (ponderMove ? uint32_t(ReportPonder) : 0u);
            sendReport(liveReport);
        }
    }
    control.end();
}

// One root search of the main thread, with the helpers searching beside it.
int Search::rootSearchWithHelpers(int depth, int alpha, int beta) {
    control.clearAbort();
    startHelpers(depth, alpha, beta);
    const int s = rootSearch<SearchRole::Main>(depth, alpha, beta);
    stopHelpers();
    return s;
}

int Search::aspirationSearch(int depth, int prev) {
    int alpha = prev - AspirationWindow, beta = prev + AspirationWindow;
    const int32_t ownSoftTime = limits.softTime;
    bool raised = false;
    int result = prev;
    for (;;) {
        alpha = std::max(alpha, ScoreMated);
        if (beta > -ScoreMated - 1) beta = -ScoreMated;
        int s = rootSearchWithHelpers(depth, alpha, beta);
        if (control.stopping()) break;
        if (s <= alpha) {
            // The distance below the last score doubles; a sharp drop buys time.
            alpha = 2 * alpha - prev;
            if (std::abs(s - prev) > PanicDrop) {
                limits.softTime = limits.hardTime;
                raised = true;
            }
        } else if (s >= beta) {
            beta = 2 * beta - prev;
        } else {
            result = s;
            break;
        }
    }
    if (raised) limits.softTime = ownSoftTime;
    return result;
}

void Search::startHelpers(int depth, int alpha, int beta) {
    // A node budget is the main thread's alone: helpers would add strength.
    if (!helpers || helpers->size() == 0 || nodeBudget != 0) return;
    helpers->start(depth, alpha, beta);
    helpersRunning = true;
}

// Stops the helpers once per start: the abort handling stops them early to
// read their results, and the caller's stop that follows does nothing.
// Waiting for many helpers takes time: a search whose time ran out
// meanwhile stops instead of widening its window or going deeper.
void Search::stopHelpers() {
    if (!helpersRunning) return;
    helpers->stop();
    helpersRunning = false;
    if (softTimeUp(clockMs())) control.halt();
}

// An interface shows the move being searched, but only in searches long
// enough for it to be read.
void Search::reportCurrentMove(uint32_t i, Move m) {
    if (reportTiming != ReportsLive || elapsed() < ReportDelayMs) return;
    liveReport.currMoveNumber = int32_t(i);
    liveReport.currMove = m;
    liveReport.flags = ReportCurrMoveNumber | ReportCurrMove;
    sendReport(liveReport);
}

// A helper finished first: adopt the first helper result there is.
int Search::takeOverHelperResult(int depth, int alpha, int beta, int best, Move bestM) {
    stopHelpers();
    if (helpers) {
        for (uint32_t h = 0; h < helpers->size(); ++h) {
            Search& other = helpers->helper(h);
            if (other.roots.bestMove == 0) continue;
            roots = other.roots;
            for (uint32_t i = 0; i < roots.count && i < uint32_t(MaxLines); ++i)
                lineReports[i].clear();
            for (uint32_t i = 0; i < uint32_t(multiPV); ++i)
                reportLine(int(i), roots.at(i), depth, roots.at(i).score, alpha, beta);
            return roots.bestScore;
        }
    }
    if (best == ScoreNone) return ScoreNone;
    roots.bestMove = bestM;
    roots.bestScore = best;
    if (limits.searchMoves.empty())
        tt->store(board.key, ttAge, bestM, best, best > alpha ? BoundExact : BoundUpper,
                  int8_t(depth), 0);
    return best;
}

void Search::reportLine(int line, const RootMove& rm, int depth, int score, int alpha, int beta) {
    const uint32_t now = clockMs();
    const int32_t bound = score >= beta ? BoundLower : score > alpha ? BoundExact : BoundUpper;
    // A bound line held back is dropped, not kept: it must not take the
    // place of the line's last exact report.
    if (bound != BoundExact && now - startTime < boundLineDelayMs.load(std::memory_order_relaxed))
        return;
    const bool live = reportTiming == ReportsLive;
    SearchReport& r = live ? liveReport : lineReports[line];
    fillProgress(r, now);
    r.flags = ReportPV | ReportTime | ReportSelDepth | ReportDepth | ReportNps | ReportNodes |
              ReportHashFull;
    r.score = rootReportScore(score);
    r.bound = bound;
    r.pv = rm.pv;
    r.pvLength = rm.pvLength;
    if (!live) {
        Move* copy = &keptPvs[size_t(line) * MaxPly];
        std::copy(rm.pv, rm.pv + std::clamp(rm.pvLength, 0, MaxPly), copy);
        r.pv = copy;
    }
    r.pvIndex = line;
    r.depth = int8_t(depth);
    r.selDepth = int32_t(1 + highestSelDepth());
    if (live) sendReport(r);
}

// The first multiPV lines, each with its own score as exact.
void Search::reportLines(int depth) {
    for (uint32_t j = 0; j < uint32_t(multiPV); ++j) {
        const RootMove& line = roots.at(j);
        reportLine(int(j), line, depth, line.score, ScoreMated, -ScoreMated);
    }
}

void Search::sendKeptLineReports() {
    for (uint32_t i = 0; i < roots.count && i < uint32_t(MaxLines); ++i)
        if (lineReports[i].flags != 0) sendReport(lineReports[i]);
}

// The current lines at once, as the final word on them. A first line that
// no search has completed yet is the move to be played with its expected
// reply, scored by the evaluation.
void Search::sendCurrentLines(int depth) {
    for (uint32_t j = 0; j < uint32_t(multiPV) && j < roots.count; ++j) {
        const RootMove& line = roots.at(j);
        const Move* pv = line.pv;
        int32_t length = line.pvLength, score = line.score;
        if (length <= 0 || score == ScoreMated) {
            if (j != 0 || bestMove == 0) continue;
            fallbackPv[0] = bestMove;
            fallbackPv[1] = ponderMove;
            pv = fallbackPv;
            length = ponderMove != 0 ? 2 : 1;
            score = evaluate(0);
        }
        fillProgress(liveReport, clockMs());
        liveReport.flags = ReportPV | ReportTime | ReportSelDepth | ReportDepth | ReportNps |
                           ReportNodes | ReportHashFull;
        liveReport.score = rootReportScore(score);
        liveReport.bound = BoundExact;
        liveReport.pv = pv;
        liveReport.pvLength = length;
        liveReport.pvIndex = int32_t(j);
        liveReport.depth = int8_t(std::max(depth, 1));
        liveReport.selDepth = int32_t(1 + highestSelDepth());
        sendReport(liveReport);
    }
}

// "go mate N": a mate in at most N moves is proven.
bool Search::mateLimitReached(int score) const {
    return limits.mate > 0 && score > ScoreMateThreshold &&
           (ScoreInfinity - score) / 2 + 1 <= int64_t(limits.mate);
}

// The best move is the first of the order; the ponder move the second move
// of its line, or else the table's move of the position after it.
void Search::selectResult() {
    bestMove = ponderMove = 0;
    if (roots.count == 0) return;
    const RootMove& first = roots.at(0);
    bestMove = first.move;
    if (first.pvLength >= 2) ponderMove = first.pv[1];
    if (ponderMove != 0 || bestMove == 0) return;

    UndoInfo undo;
    board.makeMove(bestMove, undo, board.givesCheck(bestMove, roots.rootDiscoverers));
    Move stored = 0;
    TTEntryCopy entry;
    tt->probe(board.key, 0, 0, 0, 0, stored, entry);
    if (stored != 0) {
        MoveGen legal(board);
        while (Move m = legal.next())
            if (m == (stored & MoveMask)) {
                ponderMove = m;
                break;
            }
    }
    board.unmakeMove(undo);
}

} // namespace quill
