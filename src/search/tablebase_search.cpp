// Tablebase probes of the search: at the start, which probes a search may
// make; at the root, the moves that keep the tables' result; below it, a
// win/draw/loss cut after captures and pawn moves.
#include "search/tablebase_search.h"

#include <algorithm>

#include "search/nodeutil.h"
#include "search/search.h"
#include "tablebase/tablebase.h"

namespace quill {

TablebaseSettings tablebaseSettings;

// A limited strength plays without the tables: they would make its endings
// perfect. tbPieces stays 0 without tables, so no probe below asks for them.
void Search::setupTablebases() {
    tbPieces = 0;
    tbRootScore = ScoreNone;
    if (limitStrength.load(std::memory_order_relaxed)) return;
    const tablebase::Tablebases* tables = tablebaseSettings.tables.load(std::memory_order_acquire);
    tbPieces = std::min(tablebaseSettings.probeLimit.load(std::memory_order_relaxed),
                        tables ? tables->largestTable() : 0);
    tbProbeDepth = tablebaseSettings.probeDepth.load(std::memory_order_relaxed);
    tbRule50 = tablebaseSettings.rule50.load(std::memory_order_relaxed);
}

void Search::countTablebaseHits(uint64_t n) {
    tbHits.store(tbHits.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

uint64_t Search::totalTablebaseHits() { return sumWithHelpers(&Search::tbHits); }

// Keeps the root moves that hold the best result the tables give, ranked by
// distance to zeroing where the distance tables are there, and fixes the
// score the root reports. At a win, the other moves that win within the
// fifty-move rule stay too, searched last and only for a mate: the shortest
// distance to zeroing is not the shortest way to mate once a mate is in
// sight, and without one the shortest distance keeps the game moving.
void Search::filterRootByTablebase() {
    if (roots.count == 0 || popCount(board.occupancy()) > tbPieces) return;
    const tablebase::Tablebases& tables = *tablebaseSettings.tables.load(std::memory_order_relaxed);
    Move moves[MaxRootMoves];
    int ranks[MaxRootMoves], dtz[MaxRootMoves];
    for (uint32_t i = 0; i < roots.count; ++i) moves[i] = roots.moves[i].move;
    const int n = int(roots.count);
    if (!tables.rankRootMoves(board, moves, n, true, ranks, dtz) &&
        !tables.rankRootMoves(board, moves, n, false, ranks, dtz))
        return;
    countTablebaseHits(roots.count);
    // The shortest moves share the best rank, and so the distance.
    const int best = *std::max_element(ranks, ranks + n);
    const bool won = best > tablebase::RankCursed;
    int plies = int(TablebaseBand) - 1;
    uint32_t kept = 0, shortest = 0;
    for (uint32_t i = 0; i < roots.count; ++i) {
        const bool mateOnly = ranks[i] != best;
        if (mateOnly && !(won && ranks[i] > tablebase::RankCursed)) continue;
        if (!mateOnly) plies = std::min(plies, std::abs(dtz[i]));
        roots.moves[kept] = roots.moves[i];
        roots.moves[kept].mateOnly = mateOnly;
        shortest += !mateOnly;
        ++kept;
    }
    roots.count = kept;
    // The shortest first, in the order the move generator gave.
    uint32_t front = 0, back = shortest;
    for (uint32_t i = 0; i < kept; ++i)
        roots.order[roots.moves[i].mateOnly ? back++ : front++] = uint16_t(i);
    plies = std::max(plies, 1);
    int result = tablebase::rankResult(best);
    if (!tbRule50) result = result > 0 ? 2 : result < 0 ? -2 : 0;
    tbRootScore = result == 2    ? ScoreTablebaseWin - plies
                  : result == -2 ? -ScoreTablebaseWin + plies
                                 : result;
}

// The score a root line reports: the tables' own at a tablebase root,
// unless the search has found a mate.
int Search::rootReportScore(int score) const {
    if (tbRootScore == ScoreNone || score == ScoreNone || std::abs(score) > MateBound) return score;
    return tbRootScore;
}

// Below the root, after a capture or pawn move: the tables' result ends the
// node when it is exact or a bound beyond the window.
int Search::probeTablebase(int ply, int d, int alpha, int beta) {
    if (popCount(board.occupancy()) > tbPieces) return NodeGoesOn;
    tablebase::Wdl wdl;
    if (!tablebaseSettings.tables.load(std::memory_order_relaxed)->probeWdl(board, wdl))
        return NodeGoesOn;
    countTablebaseHits(1);
    int w = wdl;
    if (!tbRule50) w = w > 0 ? 2 : w < 0 ? -2 : 0;
    int score = w;
    Bound bound = BoundExact;
    if (w == 2) {
        score = ScoreTablebaseWin - ply;
        bound = BoundLower;
    } else if (w == -2) {
        score = -ScoreTablebaseWin + ply;
        bound = BoundUpper;
    }
    if (bound == BoundExact || (bound == BoundLower ? score >= beta : score <= alpha)) {
        tt->store(board.key, ttAge, 0, score, bound, int8_t(std::min(d + 6, MaxIterations)), ply);
        return score;
    }
    return NodeGoesOn;
}

} // namespace quill
