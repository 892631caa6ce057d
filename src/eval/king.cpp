// King terms: the king's attack set, the pawn shield, the attack on the king
// zone and the distance to the nearest own passed pawn. They run after every
// piece term, when both colours' attack sets are complete.
#include "eval/eval.h"

namespace quill {

namespace {

// Weight of one attacked king-zone square by the attacker's type (pawn .. queen).
constexpr int ZoneWeight[6] = {0, 8, 41, 32, 79, 60};

constexpr int ShieldNear = 224, ShieldFar = 197;
constexpr int PassedDistance = 38;

} // namespace

template <Color Us> void Eval::evalKing(const Board& board) {
    constexpr Color Them = ~Us;
    constexpr int Sign = Us == White ? 1 : -1;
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
    int m = ShieldNear * popCount(ownPawns & near) + ShieldFar * popCount(ownPawns & far);

    // Zone attack: units gathered against the zone times the weighted hits.
    const Bitboard zone = kingZone[Us];
    int u = 0;
    for (int t = Pawn; t <= Queen; ++t) u += ZoneWeight[t] * popCount(zone & attacks[Them][t]);
    if (board.pieces(Queen, Them)) u *= 2;
    m -= kingAttackers[Us] * u;
    mg += Sign * m;

    // Distance to the nearest own passed pawn (endgame only).
    Bitboard passed = pawnEntry->passed[Us];
    if (passed) {
        int d = 8;
        while (passed) {
            int dist = distance[k][popLsb(passed)];
            if (dist < d) d = dist;
        }
        eg += Sign * PassedDistance * (1 - d);
    }
}

template void Eval::evalKing<White>(const Board&);
template void Eval::evalKing<Black>(const Board&);

} // namespace quill
