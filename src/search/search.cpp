// The main search below the root: a fail-soft principal-variation search in
// 1/256 plies with reverse futility, razoring, null move with verification,
// internal iterative deepening, futility pruning and late-move reduction
// (their numbers are in search/params.h). The node kinds are instantiations
// of one template, so the PV, in-check and null-move tests compile away.
#include "search/search.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "search/nodeutil.h"
#include "search/params.h"

namespace quill {

namespace {

// In a non-PV node the side to move may pass when it has a piece besides
// pawns, and not just a single knight (zugzwang is likely there).
bool nullMoveMaterial(const Board& board) {
    Color us = board.sideToMove;
    if (board.nonPawnMaterial[us] == 0) return false;
    uint64_t mk = board.materialKey;
    return !(materialCount(mk, Knight, us) == 1 && materialCount(mk, Bishop, us) == 0 &&
             materialCount(mk, Rook, us) == 0 && materialCount(mk, Queen, us) == 0);
}

} // namespace

// The network's score goes to the evaluation cache under a key of its own:
// the classical scores and another network's stay apart.
int Search::networkEvaluate(int ply) {
    const uint64_t key = board.key ^ networkCacheKey;
    EvalCacheEntry& cached = eval.evalCache.slot(key);
    if (cached.key == key) return cached.score;
    const int score = networkStack.evaluate(ply, board);
    cached.key = key;
    cached.score = score;
    return score;
}

Search::Search(SearchRole role) {
    board.reset();
    clearHistory(history);
    for (PlyFrame& f : stack) f = PlyFrame{};
    pvTable[0] = 0;
    roots.count = 0;
    roots.bestMove = 0;
    roots.bestScore = ScoreNone;
    if (role == SearchRole::Main) {
        reserveEvalCaches();
        reserveForMainSearch();
    }
}

void Search::reserveEvalCaches() {
    if (evalCachesReserved) return;
    evalCachesReserved = true;
    // A failed allocation leaves a one-entry table: the search still runs.
    eval.setEvalCacheSize(DefaultEvalCacheBytes);
    eval.setPawnHashSize(DefaultPawnHashBytes);
    eval.clearCaches();
}

void Search::clearLearned() {
    clearHistory(history);
    for (PlyFrame& f : stack) f = PlyFrame{};
    eval.clearCaches();
}

void Search::clearTables() {
    if (tt) tt->clear();
    clearLearned();
}

SearchResult Search::result() const {
    return {bestMove, ponderMove, lastScore, nodes.load(std::memory_order_relaxed)};
}

void Search::reportBestMove(Move move) {
    liveReport.clear();
    liveReport.flags = ReportBestMove;
    liveReport.bestMove = move;
    sendReport(liveReport);
}

// A node above the horizon (search, in nodeutil.h, sends the others to the
// quiescence search).
template <NodeKind K> int Search::searchNode(int ply, int depth, int alpha, int beta) {
    constexpr bool PvNode = K == NodePv || K == NodePvInCheck;
    constexpr bool InCheck = K == NodeNonPvInCheck || K == NodePvInCheck;
    constexpr bool NullAllowed = K == NodeNonPv;

    // A stopped search unwinds at once; its scores are never stored.
    if (stopped()) return ScoreNone;
    const int plies = nodePlies(depth);
    assert(plies >= 1);

    // What every node does first: the node count, mate distance, the
    // clock, draws and the ply limit may settle it without a search.
    if (int r = enterNode<PvNode>(ply, alpha, beta); r != NodeGoesOn) return r;

    // A PV node takes only the hash move from the table: a cut-off there
    // would cut the principal variation short.
    PlyFrame& frame = stack[ply];
    TTEntryCopy entry;
    int ttScore =
        tt->probe(board.key, int16_t(ply), int8_t(plies), alpha, beta, frame.hashMove, entry);
    if constexpr (!PvNode) {
        if (ttScore != ScoreNone) {
            frame.currentMove = frame.hashMove;
            return ttScore;
        }
    }
    // Endgame tablebases, after a capture or pawn move.
    if (tbPieces != 0 && board.halfmoveClock == 0 && plies >= tbProbeDepth)
        if (int r = probeTablebase(ply, plies, alpha, beta); r != NodeGoesOn) return r;
    const int alphaAtEntry = alpha;

    int staticEval = 0;
    if constexpr (!PvNode && !InCheck) {
        // The pruning below trusts the static evaluation, sharpened by a
        // bound the table has for this position.
        staticEval = evaluate(ply);
        int r = TransTable::probeBound(board.key, int16_t(ply), staticEval, entry);
        if (r != ScoreNone) staticEval = r;

        bool moveLoopNow = false;
        if (plies <= FutilityDepth) {
            // Reverse futility: so far above alpha near the horizon that no
            // quiet move of the opponent is likely to bring it back.
            int v = staticEval - FutilityMargin[plies];
            if (v > alpha && std::abs(beta) <= MateBound) return v;
            // Razoring: so far below alpha that only captures could help; if
            // the quiescence search agrees, the node fails low.
            if (plies <= RazorDepth && frame.hashMove == 0 && std::abs(alpha) <= MateBound &&
                staticEval + razorMargin(plies) < alpha) {
                int razorBeta = alpha - razorMargin(plies);
                v = quiesce<false, false>(ply, 0, razorBeta - 1, razorBeta);
                if (v < razorBeta) return v;
            }
            moveLoopNow = plies == 1;
        }

        if (!moveLoopNow) {
            // Null move with verification: passing still fails high, so a
            // real move would too. Not in pawn or lone-knight endings, where
            // zugzwang is common; deep fail highs are verified.
            if constexpr (NullAllowed) {
                if (std::abs(beta) <= MateBound && staticEval > alpha &&
                    !nullMoveOff.load(std::memory_order_relaxed) && nullMoveMaterial(board)) {
                    UndoInfo undo;
                    board.makeNullMove(undo);
                    moveMade(ply, undo);
                    frame.currentMove = NullMove;
                    gameKeys.pushKey(board.key, true);
                    int v = -search<NodeNonPvNoNull>(ply + 1, nullMoveDepth(plies) * OnePly, -beta,
                                                     -alpha);
                    gameKeys.popKey();
                    board.unmakeMove(undo);
                    if (stopped()) return ScoreNone;

                    if (v >= beta) {
                        int result = std::abs(v) <= MateBound ? v : beta;
                        if (plies < NullMoveVerifyDepth) return result;
                        // Verification without null move at reduced depth
                        int verified = search<NodeNonPvNoNull>(
                            ply, nullMoveVerifyDepth(plies) * OnePly, alpha, beta);
                        if (stopped()) return ScoreNone;
                        if (verified >= beta) return result;
                    } else {
                        // The null move was refuted by a move of the piece that
                        // the reduced move into this node just moved: the
                        // parent re-searches that move unreduced.
                        Move threat = stack[ply + 1].currentMove;
                        const PlyFrame& parent = stack[ply - 1];
                        if (threat != 0 && plies < NullMoveThreatDepth && parent.reduction != 0 &&
                            moveFrom(threat) == moveTo(parent.currentMove))
                            return alpha;
                    }
                }
            }
            // Internal iterative deepening: without a hash move a shallow
            // search finds one to try first.
            if (plies >= IidDepth && frame.hashMove == 0) {
                search<NodeNonPvNoNull>(ply, (plies / IidDepthDivisor) * OnePly, alpha, beta);
                if (stopped()) return ScoreNone;
                refreshHashMove(ply, plies, alpha, beta);
            }
        }
    } else {
        // In check or PV: no pruning; internal iterative deepening only
        if (plies >= IidDepth && frame.hashMove == 0) {
            search<K>(ply, (plies / IidDepthDivisor) * OnePly, alpha, beta);
            if (stopped()) return ScoreNone;
            refreshHashMove(ply, plies, alpha, beta);
        }
    }

    // The move loop
    MoveGen gen(board, &frame.hashMove, &history, PickSearch);
    const Bitboard discoverers = gen.discoverers();
    int best = ScoreMated;
    Move bestM = 0;
    int moves = 0, lateQuiets = 0;
    Move quiets[MaxMoves];
    int quietCount = 0;
    const Color us = board.sideToMove;
    bool pruned = false;
    // Futility pruning (below) near the horizon: late quiet moves that
    // cannot lift the static evaluation to alpha are not searched at all.
    const bool futilityNode =
        !PvNode && !InCheck && plies <= FutilityDepth && std::abs(beta) <= MateBound;
    const int futilityBase = futilityNode ? staticEval + FutilityMargin[plies] : 0;

    while (Move m = gen.next()) {
        ++moves;
        frame.currentMove = m;
        const bool quiet = isQuiet(m);
        const bool late = gen.currentPhase() > LastEarlyPhase;
        if (quiet) {
            quiets[quietCount++] = m;
            if (late) ++lateQuiets;
        }

        // A futile move is pruned unless it gives check or is a passed pawn's
        // (the moves that are extended: a quiet move has no other extension).
        const bool futile = futilityNode && late && quiet &&
                            futilityBase - LateMoveFutilityStep * lateQuiets <= alpha &&
                            !(pieceType(board.pieceOn(moveFrom(m))) == Pawn &&
                              isPassedSquare(board, us, moveTo(m)));

        // Checks, captures into a pawn ending and passed pawns reaching the
        // seventh are searched deeper: their outcome is often just beyond
        // the horizon. givesCheck and the make below take a legal move.
        assert(board.isValidMove(m));
        const bool check = board.givesCheck(m, discoverers);
        if (futile && !check) {
            pruned = true;
            continue;
        }
        int ext;
        if (check)
            ext = PvNode || (discoverers & squareBit[moveFrom(m)]) ? CheckExtension
                                                                   : PlainCheckExtension;
        else
            ext = pawnExtension(m);

        // The history is read before the move changes the board.
        const int historyScore = historyOf(m);
        UndoInfo undo;
        board.makeMove(m, undo, check);
        moveMade(ply, undo);
        tt->prefetch(board.key);
        gameKeys.pushKey(board.key, board.halfmoveClock == 0);
        const int newDepth = depth - OnePly + ext;

        // Late-move reduction: a late move (a quiet move, or in a non-PV
        // node also a bad capture after the quiet moves) without a good
        // history, once a few quiet moves came late, is searched shallower
        // first and again at full depth only when it beats alpha. A PV node
        // reduces only quiet moves and proves every later move with a null
        // window first.
        const bool reducible = late && historyScore <= 0 && !check && ext == 0 &&
                               plies >= LmrDepth && lateQuiets > LmrMinLateQuiets &&
                               !movedPassedPawn(m, us);
        int s;
        if constexpr (!PvNode && !InCheck) {
            s = alpha + 1;
            if (reducible) s = reducedSearch(ply, newDepth, alpha, lateQuiets);
            if (s > alpha)
                s = check ? -search<NodeNonPvInCheck>(ply + 1, newDepth, -beta, -alpha)
                          : -search<NodeNonPv>(ply + 1, newDepth, -beta, -alpha);
        } else if constexpr (!PvNode) {
            s = check ? -search<NodeNonPvInCheck>(ply + 1, newDepth, -beta, -alpha)
                      : -search<NodeNonPv>(ply + 1, newDepth, -beta, -alpha);
        } else {
            if (moves == 1) {
                s = check ? -search<NodePvInCheck>(ply + 1, newDepth, -beta, -alpha)
                          : -search<NodePv>(ply + 1, newDepth, -beta, -alpha);
            } else {
                s = alpha + 1;
                if (!InCheck && quiet && reducible)
                    s = reducedSearch(ply, newDepth, alpha, lateQuiets);
                if (s > alpha)
                    s = check ? -search<NodeNonPvInCheck>(ply + 1, newDepth, -alpha - 1, -alpha)
                              : -search<NodeNonPv>(ply + 1, newDepth, -alpha - 1, -alpha);
                if (s > alpha)
                    s = check ? -search<NodePvInCheck>(ply + 1, newDepth, -beta, -alpha)
                              : -search<NodePv>(ply + 1, newDepth, -beta, -alpha);
            }
        }

        gameKeys.popKey();
        board.unmakeMove(undo);
        if (stopped()) return ScoreNone;

        if (s > best) {
            best = s;
            if (s > alpha) {
                if constexpr (PvNode) updatePv(ply, m);
                if (s >= beta) {
                    // Cut-off: killers and history learn from it
                    if (quiet) {
                        recordKiller(frame, m);
                        updateHistory(history, board, m, plies);
                        --quietCount;
                    }
                    for (int i = 0; i < quietCount; ++i)
                        updateHistory(history, board, quiets[i], -plies);
                    tt->store(board.key, ttAge, m, s, BoundLower, int8_t(plies), ply);
                    return s;
                }
                alpha = s;
                bestM = m;
            }
        }
    }

    if (moves == 0) return InCheck ? ply + ScoreMated : 0;
    // A node that left moves unsearched has not proven that the side to
    // move is mated: the mates of the moves it searched are no bound on
    // the moves it pruned.
    if (best == ScoreMated || (pruned && best < -MateBound)) best = alpha;
    Bound bound = PvNode && best > alphaAtEntry ? BoundExact : BoundUpper;
    tt->store(board.key, ttAge, bestM, best, bound, int8_t(plies), ply);
    return best;
}

// A late move searched with a null window at reduced depth; the frame's
// reduction tells the child that its move was reduced.
int Search::reducedSearch(int ply, int newDepth, int alpha, int lateQuiets) {
    const int reduction = lateMoveReduction(lateQuiets) * OnePly;
    stack[ply].reduction = reduction;
    int s = -search<NodeNonPv>(ply + 1, newDepth - reduction, -alpha - 1, -alpha);
    stack[ply].reduction = 0;
    return s;
}

void Search::refreshHashMove(int ply, int plies, int alpha, int beta) {
    TTEntryCopy entry;
    tt->probe(board.key, int16_t(ply), int8_t(plies), alpha, beta, stack[ply].hashMove, entry);
}

// The extension of a move that does not give check: a capture that leaves a
// pawn ending, or a passed pawn reaching the seventh rank.
int Search::pawnExtension(Move m) const {
    const Color us = board.sideToMove;
    if (isCapture(m)) {
        int victim = PieceWeight[pieceType(board.pieceOn(moveTo(m)))];
        int total = board.nonPawnMaterial[White] + board.nonPawnMaterial[Black];
        if (total != 0 && victim == total) return PawnExtension;
    }
    if (pieceType(board.pieceOn(moveFrom(m))) == Pawn && rowOf(moveTo(m)) == promoFromRow(us) &&
        isPassedSquare(board, us, moveTo(m)))
        return PawnExtension;
    return 0;
}

template int Search::searchNode<NodeNonPv>(int, int, int, int);
template int Search::searchNode<NodeNonPvNoNull>(int, int, int, int);
template int Search::searchNode<NodeNonPvInCheck>(int, int, int, int);
template int Search::searchNode<NodePv>(int, int, int, int);
template int Search::searchNode<NodePvInCheck>(int, int, int, int);

} // namespace quill
