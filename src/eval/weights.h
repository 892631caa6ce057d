// Every weight of the evaluation terms, in one place. A weight is a tapered
// pair (middle game, endgame) in tenths of a centipawn, given for White: the
// terms add it for White and subtract it for Black, with ranks counted from
// each side's own back rank. Tables are indexed by what the term counts: the
// rank index of a pawn, the file and rank of a knight, the number of safe
// squares of a piece, the type of a piece.
//
// The material values and the piece-square tables are the board's (see
// core/psqt.h): it keeps their sums as pieces move, and the evaluation starts
// from those sums.
#pragma once

#include <array>
#include <cstdint>

#include "core/psqt.h"
#include "core/types.h"

namespace quill {

// The evaluation's unit: the accumulators start at this many times the
// board's centipawn sums, and the blended result is divided by it.
constexpr int EvalUnitsPerCentipawn = 10;

// A middle-game and an endgame value, added, scaled and negated together.
struct Tapered {
    int32_t mg = 0;
    int32_t eg = 0;

    constexpr Tapered& operator+=(Tapered o) {
        mg += o.mg;
        eg += o.eg;
        return *this;
    }
    constexpr Tapered& operator-=(Tapered o) {
        mg -= o.mg;
        eg -= o.eg;
        return *this;
    }
    friend constexpr Tapered operator+(Tapered a, Tapered b) { return a += b; }
    friend constexpr Tapered operator-(Tapered a, Tapered b) { return a -= b; }
    friend constexpr Tapered operator-(Tapered a) { return {-a.mg, -a.eg}; }
    friend constexpr Tapered operator*(Tapered a, int n) { return {a.mg * n, a.eg * n}; }
    friend constexpr Tapered operator*(int n, Tapered a) { return a * n; }
    // Each half divided on its own, truncating towards zero.
    friend constexpr Tapered operator/(Tapered a, int n) { return {a.mg / n, a.eg / n}; }
    friend constexpr bool operator==(Tapered a, Tapered b) = default;
};

// The material value of a piece type, centipawns (core/psqt.h).
constexpr Tapered materialValue(PieceType t) {
    return {MaterialValue[MiddleGame][t], MaterialValue[EndGame][t]};
}

// Mobility by the number of safe squares n of a piece, 0..Max: the weight per
// square times (n + offset). The offset sets the count that scores nothing.
template <int Max>
constexpr std::array<Tapered, Max + 1> mobilityTable(Tapered perSquare, int offset) {
    std::array<Tapered, Max + 1> table{};
    for (int n = 0; n <= Max; ++n) table[n] = perSquare * (n + offset);
    return table;
}

// --- Pawn structure (by rank index r, 0 = own back rank) ---

constexpr Tapered PawnIsolated = {-152, -126}; // no own pawn on a neighbouring file
constexpr Tapered PawnDoubled = {-61, -71};    // an own pawn stands in front on its file

// Passed pawn: 19 r^2 - 134 in the middle game, 45 r^2 - 29 in the endgame.
// Pawns never stand on r = 0 or r = 7.
constexpr Tapered PawnPassed[8] = {
    {0, 0}, {-115, 16}, {-58, 151}, {37, 376}, {170, 691}, {341, 1096}, {550, 1591}, {0, 0},
};
// A candidate passed pawn (one stopper, none straight ahead, neither isolated
// nor doubled) gets a fifth of the passed value, each half truncated.
constexpr auto PawnCandidate = [] {
    std::array<Tapered, 8> table{};
    for (int r = 0; r < 8; ++r) table[r] = PawnPassed[r] / 5;
    return table;
}();

// --- Piece activity ---

// Mobility: safe squares less 6 (knight), less 4 (bishop), plus 2 (rook) and
// plus 9 (queen), so an immobile rook or queen still scores.
constexpr auto KnightMobility = mobilityTable<8>({73, 62}, -6);
constexpr auto BishopMobility = mobilityTable<13>({41, 55}, -4);
constexpr auto RookMobility = mobilityTable<14>({20, 45}, 2);
constexpr auto QueenMobility = mobilityTable<27>({24, 45}, 9);

// Knight outpost (defended by an own pawn, out of every enemy pawn's reach):
// the file value (files not mirrored) plus the rank-index value.
constexpr Tapered KnightOutpostFile[8] = {
    {26, 26}, {30, 30}, {67, 67}, {172, 172}, {257, 257}, {85, 85}, {29, 29}, {0, 0},
};
constexpr Tapered KnightOutpostRank[8] = {
    {0, 0}, {0, 0}, {-8, -8}, {20, 20}, {60, 60}, {108, 108}, {20, 20}, {11, 11},
};

constexpr Tapered BishopPair = {349, 569};        // bishops on both square colours
constexpr Tapered BishopTrapped = {-1000, -1552}; // a7/h7 shut in by b6/g6, the capture losing
constexpr Tapered RookOpenFile = {155, 109};      // no pawn on the file, no own rook ahead

// A piece standing on a square an enemy pawn attacks, by type.
constexpr Tapered AttackedByPawn[7] = {
    {0, 0}, {0, 0}, {-430, -302}, {-445, -316}, {-500, -306}, {-389, 0}, {0, 0},
};

// --- King safety ---

// Own pawns on the king's file and its neighbours: on the king's row or the
// row in front (near), two rows in front (far).
constexpr Tapered KingShieldNear = {224, 0};
constexpr Tapered KingShieldFar = {197, 0};

// King-zone attack, middle game only: the attack units against the zone times
// the sum of these weights over the zone squares each enemy type hits; the sum
// doubles while the attacker has a queen. By attacker type (pawn .. queen).
constexpr int KingZoneWeight[7] = {0, 8, 41, 32, 79, 60, 0};
constexpr int KingZoneQueenFactor = 2;

// Per square of distance d to the nearest own passed pawn: times (1 - d).
constexpr Tapered KingPassedDistance = {0, 38};

// --- Endgame knowledge ---

constexpr Tapered HeavyPieceVsBareKing = {0, 128000}; // rook or queen against a lone king
constexpr Tapered KpkWinBonus = {0, 64000};           // the bitbase says the pawn wins
constexpr Tapered UnstoppablePawn = {0, 1538};        // pawn ending, the king cannot catch it

// Divisors of scaled-down endings (both halves, truncating, unless noted).
constexpr int WrongBishopDivisor = 16; // endgame only
constexpr int OppositeBishopsDivisor = 2;
constexpr int RookVsMinorDivisor = 4;
constexpr int BishopKnightVsMinorDivisor = 8;
constexpr int TwoBishopsVsBishopDivisor = 8;
constexpr int RookMinorVsRookDivisor = 8;
constexpr int RookPawnVsRookDivisor = 16; // endgame only

// King, bishop and knight against king: material, a tempo term against the
// side to move, and the corner table read at the weak king's square.
constexpr Tapered BishopKnightTempo = {50, 50};
constexpr int CornerTableWeight = 3;
// Rewards driving the weak king to a corner the bishop controls (a8 and h1
// for a light-square bishop; read mirrored by file for a dark one).
// clang-format off
constexpr int16_t CornerTable[64] = {
     999,  500,  250,  100, -100, -250, -500, -999,
     500,  400,  250,  100, -100, -250, -400, -500,
     250,  250,  150,   80,  -80, -150, -250, -250,
     100,  100,   80,   50,  -50,  -80, -100, -100,
    -100, -100,  -80,  -50,   50,   80,  100,  100,
    -250, -250, -150,  -80,   80,  150,  250,  250,
    -500, -400, -250, -100,  100,  250,  400,  500,
    -999, -500, -250, -100,  100,  250,  500,  999,
};
// clang-format on

// --- Phase and tempo ---

// The phase runs from 0 (20 or less non-pawn material, knight 3 .. queen 9)
// to 256 (62 or more, the start position).
constexpr int PhaseEndgameMaterial = 20;
constexpr int PhaseMiddleGameMaterial = 62;

constexpr int SideToMoveBonus = 5; // centipawns, added after the sign change

} // namespace quill
