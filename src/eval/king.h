// King terms: the king's attack set, the pawn shield, the attack on the king
// zone and the distance to the nearest own passed pawn. They run after every
// piece term, when both colours' attack sets are complete; a king term gets
// the opponent's sets and the units it gathered against the zone.
//
// Included by eval.cpp alone, so that the driver compiles every term inline.
#pragma once

#include "eval/eval.h"

namespace quill {

template <Color Us>
void Eval::evalKing(const Board& board, EnemyAttacksOf<TermKing> enemy, int32_t units) {
    const Square k = board.kingSquare[Us];
    attacks[Us][King] = kingAttacks[k];
    attacks[Us][0] |= kingAttacks[k];

    // Shield: own pawns on the king's file and its neighbours, on the king's
    // row or one row ahead (near) and two rows ahead (far), wherever the king is.
    const Bitboard ownPawns = board.pieces(Pawn, Us);
    const Bitboard row = Bitboard(0xFF) << (8 * rowOf(k));
    const Bitboard files = squareBit[k] | (kingAttacks[k] & row);
    Bitboard near, far;
    if constexpr (Us == White) {
        near = files | files >> 8;
        far = files >> 16;
    } else {
        near = files | files << 8;
        far = files << 16;
    }
    Tapered score =
        KingShieldNear * popCount(ownPawns & near) + KingShieldFar * popCount(ownPawns & far);

    // Zone attack: units gathered against the zone times the weighted hits
    // (nothing to weigh when no unit was gathered).
    if (units) {
        const Bitboard zone = kingZone[Us];
        int u = 0;
        enemy.forEach(
            [&](PieceType t, Bitboard set) { u += KingZoneWeight[t] * popCount(zone & set); });
        if (board.pieces(Queen, ~Us)) u *= KingZoneQueenFactor;
        score.mg -= units * u;
    }

    // Distance to the nearest own passed pawn (endgame only).
    Bitboard passed = pawnEntry->passed[Us];
    if (passed) {
        int d = 8;
        while (passed) {
            int dist = distance[k][popLsb(passed)];
            if (dist < d) d = dist;
        }
        score += KingPassedDistance * (1 - d);
    }
    add(Us, score);
}

} // namespace quill
