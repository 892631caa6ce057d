// The quiescence search: captures (and quiet checks at its first ply) below
// the horizon, with stand pat, delta pruning and a depth limit that grows
// with the iteration. In check every evasion is searched.
#include <algorithm>
#include <cassert>

#include "search/nodeutil.h"
#include "search/params.h"
#include "search/search.h"

namespace quill {

template <bool Pv, bool InCheck> int Search::quiesce(int ply, int qd, int alpha, int beta) {
    // Entry: the main search's steps without the horizon
    if (stopped()) return ScoreNone;
    // The stand pat below reads the evaluation cache: its line is asked for
    // now, so that its load overlaps the steps and the table probe before.
    if constexpr (!InCheck) prefetchLine(eval.cacheEntryOf(board.key ^ networkCacheKey));
    if (int r = enterNode<Pv>(ply, alpha, beta); r != NodeGoesOn) return r;

    // Quiet checks and their table depth exist only at the first ply
    const int8_t ttDepth = !InCheck && qd == 0 ? 0 : -1;
    PlyFrame& frame = stack[ply];
    TTEntryCopy entry;
    int ttScore = tt->probe(board.key, int16_t(ply), ttDepth, alpha, beta, frame.hashMove, entry);
    if constexpr (!Pv) {
        if (ttScore != ScoreNone) {
            frame.currentMove = frame.hashMove;
            return ttScore;
        }
    }
    const int alphaAtEntry = alpha;

    int standPat = 0, best = ScoreMated;
    if constexpr (!InCheck) {
        // Stand pat
        standPat = evaluate(ply);
        if (standPat >= beta) return standPat;
        if (qsDepthLimit > qd) return standPat;
        best = standPat;
        alpha = std::max(alpha, standPat);
    }

    Move bestM = 0;
    int moves = 0;
    MoveGen gen(board, &frame.hashMove, &history,
                !InCheck && qd == 0 ? PickQuiescenceChecks : PickQuiescence);
    const Bitboard discoverers = gen.discoverers();
    while (Move m = gen.next()) {
        ++moves;
        frame.currentMove = m;
        assert(board.isValidMove(m));
        const bool check = board.givesCheck(m, discoverers);

        // Delta pruning of captures that cannot reach alpha
        if constexpr (!Pv && !InCheck) {
            if (!check && isCapture(m) &&
                standPat + PromotionGain[movePromo(m)] +
                        CaptureGain[pieceType(board.pieceOn(moveTo(m)))] + DeltaMargin <
                    alpha)
                continue;
        }

        UndoInfo undo;
        board.makeMove(m, undo, check);
        moveMade(ply, undo);
        tt->prefetch(board.key);
        gameKeys.pushKey(board.key, board.halfmoveClock == 0);
        int s = check ? -quiesce<Pv, true>(ply + 1, qd - 1, -beta, -alpha)
                      : -quiesce<Pv, false>(ply + 1, qd - 1, -beta, -alpha);
        gameKeys.popKey();
        board.unmakeMove(undo);
        if (stopped()) return ScoreNone;

        if (s > best) {
            best = s;
            if (s > alpha) {
                if constexpr (Pv) updatePv(ply, m);
                if (s >= beta) {
                    if (isQuiet(m)) recordKiller(frame, m);
                    tt->store(board.key, ttAge, m, s, BoundLower, ttDepth, ply);
                    return s;
                }
                alpha = s;
                bestM = m;
            }
        }
    }

    if (InCheck && moves == 0) return ply + ScoreMated;
    Bound bound = Pv && best > alphaAtEntry ? BoundExact : BoundUpper;
    tt->store(board.key, ttAge, bestM, best, bound, ttDepth, ply);
    return best;
}

template int Search::quiesce<false, false>(int, int, int, int);
template int Search::quiesce<false, true>(int, int, int, int);
template int Search::quiesce<true, false>(int, int, int, int);
template int Search::quiesce<true, true>(int, int, int, int);

} // namespace quill
