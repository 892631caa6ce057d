// The tunable numbers of the main and quiescence search in one place: depth
// units and limits, pruning margins, reductions and extensions. Depths are
// whole plies unless a name says otherwise; margins and gains are
// centipawns. Depends on nothing, so any part of the program may read a
// limit from here without pulling in the search.
#pragma once

#include <cstdint>

namespace quill {

// --- Depth units and limits ---
constexpr int OnePly = 256;             // depths inside the search are in 1/256 ply
constexpr int MaxIterations = 120;      // deepest iteration
constexpr int MaxSearchPly = 240;       // a node at this ply or beyond returns 0
constexpr int MaxQuiescenceDepth = 120; // plies below the horizon, from iteration 40 on
// Each iteration lets the quiescence search go this many plies deeper.
constexpr int QuiescencePliesPerIteration = 3;

// --- Reverse futility (static futility) and futility pruning ---
// A non-PV node within FutilityDepth plies of the horizon whose static
// evaluation beats beta by FutilityMargin[depth] returns at once; a late
// quiet move there whose evaluation plus the margin (less LateMoveFutilityStep
// per late quiet move tried) cannot reach alpha is skipped.
constexpr int FutilityDepth = 4;
constexpr int FutilityMargin[FutilityDepth + 1] = {0, 100, 150, 250, 500};
constexpr int LateMoveFutilityStep = 20;

// --- Razoring ---
// Without a hash move, a node within RazorDepth plies whose evaluation is
// more than razorMargin(depth) below alpha asks a null-window quiescence
// search whether anything lifts it; if not, it fails low.
constexpr int RazorDepth = 3;
constexpr int razorMargin(int depth) { return 150 + 50 * depth; }

// --- Null move with verification ---
// The pass is searched NullMoveBaseReduction + depth / NullMoveDepthDivisor
// plies shallower (the pass itself included). From NullMoveVerifyDepth on a
// fail high is verified without null move at 3/4 of the depth. Below
// NullMoveThreatDepth a refutation of the pass by the piece the reduced
// parent move just moved sends the parent back to an unreduced search.
constexpr int NullMoveBaseReduction = 3;
constexpr int NullMoveDepthDivisor = 4;
constexpr int NullMoveVerifyDepth = 8;
constexpr int NullMoveThreatDepth = 7;
constexpr int nullMoveDepth(int depth) {
    return depth - depth / NullMoveDepthDivisor - NullMoveBaseReduction;
}
constexpr int nullMoveVerifyDepth(int depth) { return 3 * depth / 4; }

// --- Internal iterative deepening ---
// A node of at least IidDepth plies without a hash move first searches
// itself at depth / IidDepthDivisor to find one.
constexpr int IidDepth = 3;
constexpr int IidDepthDivisor = 3;

// --- Late-move reduction ---
// From LmrDepth plies on, the late moves (quiet moves, and in non-PV nodes
// the bad captures after them) with no good history are searched shallower
// once more than LmrMinLateQuiets quiet moves came late: one ply more for
// every LmrLateQuietsPerPly of them, at most LmrMaxReduction plies.
constexpr int LmrDepth = 3;
constexpr int LmrMinLateQuiets = 2;
constexpr int LmrLateQuietsPerPly = 3;
constexpr int LmrMaxReduction = 3;
constexpr int lateMoveReduction(int lateQuiets) {
    int plies = lateQuiets / LmrLateQuietsPerPly;
    return plies < LmrMaxReduction ? plies : LmrMaxReduction;
}

// --- Extensions (1/256 ply) ---
// A check gets a whole ply in PV nodes and for a discovered check, half a
// ply otherwise; a capture into a pawn ending and a passed pawn reaching the
// seventh rank get a whole ply.
constexpr int CheckExtension = OnePly;
constexpr int PlainCheckExtension = OnePly / 2; // non-PV, not a discovered check
constexpr int PawnExtension = OnePly;

// --- Quiescence search: delta pruning ---
// What a capture can gain at most, by the type on the to-square (0 = en
// passant) and by the promotion type, and the margin on top: a capture that
// cannot lift the stand pat to alpha even so is skipped.
constexpr int CaptureGain[7] = {100, 100, 325, 325, 500, 975, 0};
constexpr int PromotionGain[7] = {0, 0, 225, 225, 400, 875, 0};
constexpr int DeltaMargin = 199;

} // namespace quill
