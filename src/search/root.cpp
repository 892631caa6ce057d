// The root search every search thread runs: the root moves at one depth and
// window, best first and then by the effort they took last time, with
// MultiPV. What only the main thread does around it (iterative deepening,
// its limits and clock, the helpers, the reports, the strength pause, the
// ponder wait, the result) is in iterate.cpp; a helper runs this alone.
#include <algorithm>

#include "search/nodeutil.h"
#include "search/search.h"

namespace quill {

namespace {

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

// A mate against a root move with moves still to come: not yet the root's score.
bool losesToMate(int score, uint32_t moveNumber, const RootMoveList& roots) {
    return score < -MateBound && moveNumber < roots.count;
}

} // namespace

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
    return rootSearch<SearchRole::Helper>(depth, alpha, beta);
}

template <SearchRole Role> int Search::rootSearch(int depth, int alpha, int beta) {
    constexpr bool Main = Role == SearchRole::Main; // only the main thread reports
    const int alphaIn = alpha, betaIn = beta;
    // A helper that completes its root search ends its master's.
    auto completed = [this](int score) {
        if constexpr (!Main) master->control.abortRootSearch();
        return score;
    };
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
        return losesToMate(score, moveNumber, roots);
    };
    for (uint32_t i = 0; i < roots.count; ++i) {
        RootMove& rm = roots.at(i);
        const Move m = rm.move;
        const uint32_t moveNumber = i + 1;

        if constexpr (Main) reportCurrentMove(i, m);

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

        // A stop discards the unfinished iteration; an abort (of the main
        // thread's root search, by a helper that completed its own) takes
        // over the helper's result.
        gameKeys.popKey();
        board.unmakeMove(undo);
        if (control.stopping()) return ScoreNone;
        if constexpr (Main)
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
            if constexpr (Main)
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
                if constexpr (Main) {
                    linesHeld = s < betaIn && losingMate(s, moveNumber);
                    if (!linesHeld) reportLine(0, rm, depth, s, alphaIn, betaIn);
                }
                uint16_t idx = roots.order[i];
                for (uint32_t j = i; j > 0; --j) roots.order[j] = roots.order[j - 1];
                roots.order[0] = idx;
            } else {
                alpha = placeAmongLines<Role>(depth, moveNumber, s, linesHeld);
            }
            for (uint32_t j = uint32_t(multiPV); j < roots.count; ++j)
                roots.at(j).score = ScoreMated;

            if (s >= beta) {
                roots.bestMove = bestM;
                roots.bestScore = best;
                if (!restricted)
                    tt->store(board.key, ttAge, bestM, best, BoundLower, int8_t(depth), 0);
                return completed(best);
            }
        }
    }

    if constexpr (Main) {
        if (linesHeld) {
            if (multiPV <= 1)
                reportLine(0, roots.at(0), depth, roots.at(0).score, alphaIn, betaIn);
            else
                reportLines(depth);
        }
    }
    roots.bestMove = bestM;
    roots.bestScore = best;
    if (roots.count != 0 && !restricted)
        tt->store(board.key, ttAge, bestM, best, best > alphaIn ? BoundExact : BoundUpper,
                  int8_t(depth), 0);
    return completed(best);
}

// With several lines, a move that raised alpha to `s`: the lines are sorted
// again once it passes one of them, and alpha becomes the weakest line's
// score once every line has one (the window stays open until then). The
// main thread reports the lines, unless the best loses to a mate.
template <SearchRole Role>
int Search::placeAmongLines(int depth, uint32_t moveNumber, int s, bool& linesHeld) {
    uint32_t n = std::min(moveNumber, uint32_t(multiPV));
    uint32_t scored = 0;
    bool anyAtMost = false;
    for (uint32_t j = 0; j < n; ++j) {
        int sc = roots.at(j).score;
        if (sc == ScoreMated) continue;
        ++scored;
        if (sc <= s) anyAtMost = true;
    }
    if (!anyAtMost) return s;
    sortRootOrder(roots, moveNumber);
    if (scored < uint32_t(multiPV)) return ScoreMated;
    if constexpr (Role == SearchRole::Main) {
        linesHeld = losesToMate(roots.at(0).score, moveNumber, roots);
        if (!linesHeld) reportLines(depth);
    }
    int lowest = -ScoreMated;
    for (uint32_t j = 0; j < uint32_t(multiPV); ++j)
        lowest = std::min(lowest, int(roots.at(j).score));
    return lowest;
}

template int Search::rootSearch<SearchRole::Main>(int depth, int alpha, int beta);
template int Search::rootSearch<SearchRole::Helper>(int depth, int alpha, int beta);

} // namespace quill
