// Small pieces shared by the node kinds of the main, quiescence and root
// searches. Internal to the search.
#pragma once

#include <algorithm>
#include <cassert>

#include "search/movepicker.h"
#include "search/search.h"

namespace quill {

constexpr int MateBound = ScoreMateThreshold - 1;   // |score| above this is a mate score
constexpr int NodeGoesOn = 0x7FFFFFFF;              // not a score: enterNode found nothing
constexpr uint32_t LastEarlyPhase = PhaseGenQuiets; // later phases: quiet moves, bad captures

// No enemy pawn can stop or capture a pawn of `mover` standing on s.
inline bool isPassedSquare(const Board& board, Color mover, Square s) {
    return (passedMask[mover][s] & board.pieces(Pawn, ~mover)) == 0;
}

// A node's depth in whole plies (depth is in 1/256 ply).
inline int nodePlies(int depth) { return int8_t(depth / OnePly); }

// A node of the main search. At the horizon only captures (and check
// evasions) are searched on: such a node goes to the quiescence search
// straight from its parent, without the frame of the main search's node.
template <NodeKind K> inline int Search::search(int ply, int depth, int alpha, int beta) {
    constexpr bool PvNode = K == NodePv || K == NodePvInCheck;
    constexpr bool InCheck = K == NodeNonPvInCheck || K == NodePvInCheck;
    if (nodePlies(depth) < 1) return quiesce<PvNode, InCheck>(ply, 0, alpha, beta);
    return searchNode<K>(ply, depth, alpha, beta);
}

// The entry steps every node shares after its stop test: count the node,
// clear the frames (and the PV row), mate-distance pruning, the time check,
// draws, repetitions and the ply limit. Returns the node's result, or
// NodeGoesOn when the node is to be searched.
template <bool Pv> inline int Search::enterNode(int ply, int& alpha, int& beta) {
    // Frames up to ply + 2 are touched: the ply limit keeps them in the stack.
    assert(ply >= 0 && ply <= MaxSearchPly && ply + 2 < MaxPly);
    countNode();
    clearFrames(stack, ply);
    if constexpr (Pv) pvRow(ply)[0] = 0;
    if (uint32_t(ply) > selDepth.load(std::memory_order_relaxed))
        selDepth.store(uint32_t(ply), std::memory_order_relaxed);

    alpha = std::max(alpha, ply + ScoreMated);
    beta = std::min(beta, -ScoreMated - 1 - ply);
    if (beta <= alpha) return alpha;
    // The node budget of a limited strength binds from the first node: the
    // weakest levels see only part of depth 1. The clock waits until depth 1
    // has given a move, so helpers (which never complete one) never read it.
    if (nodeBudgetSpent() || (control.clockMayStop() && timeCheck())) {
        control.halt();
        return ScoreNone;
    }
    if (drawByRule(board) != DrawNone) return 0;
    if (gameKeys.isRepetition(board.key)) return 0;
    if (ply >= MaxSearchPly) return 0;
    return NodeGoesOn;
}

// Row ply = m followed by row ply + 1 with its terminating 0.
inline void Search::updatePv(int ply, Move m) {
    Move* row = pvRow(ply);
    const Move* child = pvRow(ply + 1);
    row[0] = m;
    int i = 0;
    while ((row[i + 1] = child[i]) != 0) ++i;
}

inline int Search::historyOf(Move m) const {
    return history.at(board.sideToMove, pieceType(board.pieceOn(moveFrom(m))), moveTo(m));
}

// After the move: did the mover's piece land as a passed pawn?
inline bool Search::movedPassedPawn(Move m, Color mover) const {
    Square to = moveTo(m);
    return pieceType(board.pieceOn(to)) == Pawn && isPassedSquare(board, mover, to);
}

} // namespace quill
