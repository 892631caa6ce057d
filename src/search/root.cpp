// Iterative deepening, aspiration windows, the root move loop with MultiPV,
// principal-variation reports and the choice of the best and ponder moves.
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

bool rootOrderBefore(const RootMove& a, const RootMove& b) {
    return a.score != b.score ? a.score > b.score : a.nodes > b.nodes;
}

// Stable insertion sort of the first n positions of the root order; the
// lists are short and nothing is allocated.
void sortRootOrder(RootMoveList& list, uint32_t n) {
    for (uint32_t i = 1; i < n; ++i) {
        uint16_t idx = list.order[i];
        uint32_t j = i;
        while (j > 0 && rootOrderBefore(list.moves[idx], list.moves[list.order[j - 1]])) {
            list.order[j] = list.order[j - 1];
            --j;
        }
        list.order[j] = idx;
    }
}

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

// What a search starts from, for the main search and for every helper: a
// fresh age, clock and node count, and no result yet.
void Search::resetForSearch() {
    checkCounter = ClockCheckInterval - 1; // the very first node reads the clock
    clockStride = FirstClockStride;
    ++ttAge;
    lastClockReadUs = clockUs();
    startTime = lastProgressTime = uint32_t(lastClockReadUs / 1000);
    nodes.store(0, std::memory_order_relaxed);
    tbHits.store(0, std::memory_order_relaxed);
    bestMove = ponderMove = 0;
    lastReportedBest = 0;
}

bool Search::reserveForMainSearch() {
    if (!keptPvs) keptPvs.reset(new (std::nothrow) Move[size_t(MaxLines) * MaxPly]);
    // The request's move list is copied into this one at every search
    // start: with room for every root move the copy never allocates.
    limits.searchMoves.reserve(MaxRootMoves);
    return keptPvs != nullptr;
}

void Search::prepareAsHelper(const Search& main) {
    selDepth.store(0, std::memory_order_relaxed);
    resetForSearch();
    multiPV = main.multiPV;
    ttAge = main.ttAge;
    board = main.board;
    gameKeys = main.gameKeys;
    history = main.history;
    roots = main.roots;
    qsDepthLimit = main.qsDepthLimit;
    tbPieces = main.tbPieces;
    tbProbeDepth = main.tbProbeDepth;
    tbRule50 = main.tbRule50;
    nullMoveOff.store(main.nullMoveOff.load(std::memory_order_relaxed), std::memory_order_relaxed);
    network = main.network;
    networkCacheKey = main.networkCacheKey;
    // Helpers never report: their line reports are neither kept nor sent.
    control.reports = ReportsNone;
}

void Search::takeRootMoves(const RootMoveList& list) {
    roots.rootDiscoverers = list.rootDiscoverers;
    roots.count = list.count;
    roots.bestMove = list.bestMove;
    roots.bestScore = list.bestScore;
    for (uint32_t i = 0; i < list.count; ++i) {
        roots.moves[i] = list.moves[i];
        roots.order[i] = list.order[i];
    }
}

int Search::helperRootSearch(int depth, int alpha, int beta, Event& started) {
    reserveEvalCaches();
    control.start(false);
    started.set();
    return rootSearch(depth, alpha, beta);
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
        if (control.reports == ReportsHeld) lineReports[roots.count].clear();
        roots.order[roots.count] = uint16_t(roots.count);
        ++roots.count;
    }
}

int Search::iterate(const Board& root, const GameKeys& keys, const SearchLimits& request,
                    bool quiet) {
    // The start of a search: the engine waits on searchStarted until the
    // clock runs and the control is set.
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
    control.reports = request.softTime == 0 || !keptPvs ? ReportsLive : ReportsHeld;
    board = root;
    limits = request;
    applyStrengthLimit();
    takeNetworkSetting();
    buildRootList();
    // Endgame tablebases: only the root moves that keep the tables' result.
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

    int prev = ScoreNone;
    int lastDepth = 0;
    uint32_t prevStart = startTime;
    for (int depth = 1; roots.count != 0 && depth <= maxDepth; ++depth) {
        // A MultiPV change applies from this iteration on; lines held back
        // during the first second go out once it is over.
        uint32_t now = clockMs();
        if (uint32_t pending = pendingMultiPV.exchange(0, std::memory_order_relaxed))
            multiPV = std::min<int>(int(pending), int(roots.count));
        if (control.reports == ReportsHeld && now - startTime > ReportDelayMs - 1) {
            control.reports = ReportsLive;
            sendKeptLineReports();
        }

        // Does another iteration fit in the time? A fixed time is used to
        // its end, but not beyond.
        if (depth >= 2) {
            if (softTimeUp(now)) break;
            if (!control.waitingForPonderHit() && limits.softTime != 0 && !limits.fixedTime &&
                int64_t(now - startTime) + int64_t(now - prevStart) > int64_t(limits.softTime))
                break;
        }
        prevStart = now;

        // The quiescence search goes deeper with the iteration.
        qsDepthLimit = int8_t(-std::min(QuiescencePliesPerIteration * depth, MaxQuiescenceDepth));
        if (control.reports == ReportsLive) {
            liveReport.depth = int8_t(depth);
            liveReport.time = int32_t(now - startTime);
            liveReport.flags = ReportDepth | ReportTime;
            sendReport(liveReport);
        }

        // Depth 1 runs alone and without the clock, so that every search has
        // a move; later iterations run with the helpers, MultiPV with a full
        // window and a single line with an aspiration window.
        int result;
        if (depth == 1) {
            control.clearAbort();
            result = rootSearch(1, ScoreMated, -ScoreMated);
            control.depthOneDone();
        } else if (multiPV >= 2) {
            control.clearAbort();
            startHelpers(depth, ScoreMated, -ScoreMated);
            result = rootSearch(depth, ScoreMated, -ScoreMated);
            stopHelpers();
        } else {
            result = aspirationSearch(depth, prev);
        }

        // A stopped iteration keeps the last complete result; otherwise its
        // result centres the next aspiration window.
        lastDepth = depth;
        const bool mated = result != ScoreNone && mateLimitReached(result);
        if (control.stopping()) break;
        if (result != ScoreNone) prev = result;
        if (mated) break;
    }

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

    // End of the search. Without root moves no iteration ran: depth 1 counts
    // as done, so a stop that asked to finish it first ends the search.
    control.depthOneDone();
    pauseLikeThought();
    sendKeptLineReports();
    if (limits.ponder || limits.infinite) {
        // The move of a ponder search waits for the hit or the stop, that of
        // an infinite search for the stop, however early the search ended.
        while (control.mustWait(limits.ponder)) sleepMs(1);
    }
    if (control.reports == ReportsLive) {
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
    lastScore = prev;
    return prev;
}

int Search::aspirationSearch(int depth, int prev) {
    int alpha = prev - AspirationWindow, beta = prev + AspirationWindow;
    const int32_t ownSoftTime = limits.softTime;
    bool raised = false;
    int result = prev;
    for (;;) {
        alpha = std::max(alpha, ScoreMated);
        if (beta > -ScoreMated - 1) beta = -ScoreMated;
        control.clearAbort();
        startHelpers(depth, alpha, beta);
        int s = rootSearch(depth, alpha, beta);
        stopHelpers();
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

int Search::rootSearch(int depth, int alpha, int beta) {
    const int alphaIn = alpha, betaIn = beta;
    countNode();
    roots.bestMove = 0;
    roots.bestScore = ScoreNone;
    clearFrames(stack, 0);
    pvRow(0)[0] = 0;
    if (network) networkStack.setRoot(*network, board);

    // Best first, then by the effort the moves took last time
    sortRootOrder(roots, roots.count);
    for (uint32_t i = uint32_t(multiPV); i < roots.count; ++i) roots.at(i).score = ScoreMated;

    const bool restricted = !limits.searchMoves.empty();
    int best = ScoreNone;
    Move bestM = 0;
    // A move that gets mated is the best so far, not the root's score: an
    // interface would show a mate that a move still to come may avoid. Its
    // lines wait until every move has been searched.
    bool linesHeld = false;
    auto losingMate = [this](int score, uint32_t moveNumber) {
        return score < -MateBound && moveNumber < roots.count;
    };
    for (uint32_t i = 0; i < roots.count; ++i) {
        RootMove& rm = roots.at(i);
        const Move m = rm.move;
        const uint32_t moveNumber = i + 1;

        // An interface shows the move being searched, but only in searches
        // long enough for it to be read.
        if (control.reports == ReportsLive && elapsed() >= ReportDelayMs) {
            liveReport.currMoveNumber = int32_t(i);
            liveReport.currMove = m;
            liveReport.flags = ReportCurrMoveNumber | ReportCurrMove;
            sendReport(liveReport);
        }

        const uint64_t nodesBefore = nodes.load(std::memory_order_relaxed);
        const bool check = board.givesCheck(m, roots.rootDiscoverers);
        const int ext = check ? OnePly : pawnExtension(m);
        const int newDepth = depth * OnePly - OnePly + ext;
        UndoInfo undo;
        board.makeMove(m, undo, check);
        moveMade(0, undo);
        gameKeys.pushKey(board.key, board.halfmoveClock == 0);

        // Moves beyond the lines only have to prove that they are no better
        // than alpha: a null window first, the full window when they are.
        // A tablebase win slower than the shortest only counts with a mate.
        const bool mateOnly = rm.mateOnly;
        const int low = mateOnly ? std::max(alpha, MateBound) : alpha;
        int s = low + 1;
        if (moveNumber > uint32_t(multiPV) || mateOnly)
            s = check ? -search<NodeNonPvInCheck>(1, newDepth, -low - 1, -low)
                      : -search<NodeNonPv>(1, newDepth, -low - 1, -low);
        if (s > low && (!mateOnly || low < beta - 1))
            s = check ? -search<NodePvInCheck>(1, newDepth, -beta, -low)
                      : -search<NodePv>(1, newDepth, -beta, -low);
        if (mateOnly && s <= MateBound) {
            s = -MateBound; // below every shortest move, shown as the tables' win
            pvRow(1)[0] = 0;
        }

        // A stop discards the unfinished iteration; an abort takes over the
        // helper's result.
        gameKeys.popKey();
        board.unmakeMove(undo);
        if (control.stopping()) return ScoreNone;
        if (control.aborted()) return takeOverHelperResult(depth, alphaIn, betaIn, best, bestM);
        rm.nodes = nodes.load(std::memory_order_relaxed) - nodesBefore;

        // The first move failed low: the caller widens the window
        if (s <= alpha && moveNumber == 1) {
            Move* row = pvRow(0);
            row[0] = m;
            row[1] = 0;
            rm.pv[0] = m;
            rm.pv[1] = 0;
            rm.pvLength = 1;
            if (!losingMate(s, moveNumber)) reportLine(0, rm, depth, s, alphaIn, betaIn);
            return s;
        }

        if (s > best) {
            best = s;
            bestM = m;
        }
        // A move above alpha gets its line. With one line it goes to the
        // front of the order; with several the lines are sorted again, and
        // alpha rises to the weakest line once every line has a score.
        if (s > alpha) {
            updatePv(0, m);
            rm.score = s;
            const Move* row = pvRow(0);
            int len = 0;
            while ((rm.pv[len] = row[len]) != 0) ++len;
            rm.pvLength = len;
            alpha = s;

            if (multiPV <= 1) {
                linesHeld = s < betaIn && losingMate(s, moveNumber);
                if (!linesHeld) reportLine(0, rm, depth, s, alphaIn, betaIn);
                uint16_t idx = roots.order[i];
                for (uint32_t j = i; j > 0; --j) roots.order[j] = roots.order[j - 1];
                roots.order[0] = idx;
            } else {
                uint32_t n = std::min(moveNumber, uint32_t(multiPV));
                uint32_t scored = 0;
                bool anyAtMost = false;
                for (uint32_t j = 0; j < n; ++j) {
                    int sc = roots.at(j).score;
                    if (sc == ScoreMated) continue;
                    ++scored;
                    if (sc <= s) anyAtMost = true;
                }
                if (!anyAtMost) {
                    alpha = s;
                } else {
                    sortRootOrder(roots, moveNumber);
                    if (scored < uint32_t(multiPV)) {
                        // The window stays open until every line has a score
                        alpha = ScoreMated;
                    } else {
                        linesHeld = losingMate(roots.at(0).score, moveNumber);
                        if (!linesHeld) reportLines(depth);
                        int lowest = -ScoreMated;
                        for (uint32_t j = 0; j < uint32_t(multiPV); ++j)
                            lowest = std::min(lowest, int(roots.at(j).score));
                        alpha = lowest;
                    }
                }
            }
            for (uint32_t j = uint32_t(multiPV); j < roots.count; ++j)
                roots.at(j).score = ScoreMated;

            if (s >= beta) {
                roots.bestMove = bestM;
                roots.bestScore = best;
                if (!restricted)
                    tt->store(board.key, ttAge, bestM, best, BoundLower, int8_t(depth), 0);
                return finishRootSearch(best);
            }
        }
    }

    if (linesHeld) {
        if (multiPV <= 1)
            reportLine(0, roots.at(0), depth, roots.at(0).score, alphaIn, betaIn);
        else
            reportLines(depth);
    }
    roots.bestMove = bestM;
    roots.bestScore = best;
    if (roots.count != 0 && !restricted)
        tt->store(board.key, ttAge, bestM, best, best > alphaIn ? BoundExact : BoundUpper,
                  int8_t(depth), 0);
    return finishRootSearch(best);
}

// A helper that completes its root search interrupts its master.
int Search::finishRootSearch(int best) {
    if (master) master->control.abortRootSearch();
    return best;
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
    if (control.reports == ReportsNone) return;
    const uint32_t now = clockMs();
    const int32_t bound = score >= beta ? BoundLower : score > alpha ? BoundExact : BoundUpper;
    // A bound line held back is dropped, not kept: it must not take the
    // place of the line's last exact report.
    if (bound != BoundExact && now - startTime < boundLineDelayMs.load(std::memory_order_relaxed))
        return;
    const bool live = control.reports == ReportsLive;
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
