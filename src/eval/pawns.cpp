// Pawn terms: attack sets and king-zone hits (every evaluation), and the
// structure score with the passed-pawn sets (stored in the pawn hash).
#include "eval/eval.h"

namespace quill {

namespace {

constexpr Bitboard FileA = 0x0101010101010101ull;
constexpr Bitboard FileH = FileA << 7;

// Squares attacked by a set of pawns of colour Us.
template <Color Us> constexpr Bitboard pawnAttackSet(Bitboard pawns) {
    if constexpr (Us == White)
        return ((pawns >> 7) & ~FileA) | ((pawns >> 9) & ~FileH);
    else
        return ((pawns << 7) & ~FileH) | ((pawns << 9) & ~FileA);
}

// Structure weights, tenths of a centipawn.
constexpr int IsolatedMg = -152, IsolatedEg = -126;
constexpr int DoubledMg = -61, DoubledEg = -71;

// Passed-pawn values by rank index r: 19 r^2 - 134 and 45 r^2 - 29; a
// candidate gets a fifth of them (truncated).
constexpr int passedMg(int r) { return 19 * r * r - 134; }
constexpr int passedEg(int r) { return 45 * r * r - 29; }

} // namespace

template <Color Us> void Eval::pawnAttacksOnly(const Board& board) {
    constexpr Color Them = ~Us;
    Bitboard a = pawnAttackSet<Us>(board.pieces(Pawn, Us));
    attacks[Us][Pawn] = a;
    attacks[Us][0] = a;
    kingAttackers[Them] += popCount(a & kingZone[Them]);
}

template <Color Us> void Eval::evalPawns(const Board& board) {
    constexpr Color Them = ~Us;
    constexpr int Sign = Us == White ? 1 : -1;
    pawnAttacksOnly<Us>(board);

    PawnEntry& entry = *pawnEntry;
    entry.passed[Us] = 0;
    const Bitboard own = board.pieces(Pawn, Us);
    const Bitboard enemy = board.pieces(Pawn, Them);
    int m = 0, e = 0;
    for (Bitboard b = own; b;) {
        Square s = popLsb(b);
        int r = relativeRow(Us, s);
        bool isolated = (own & adjacentFiles[fileOf(s)]) == 0;
        bool doubled = (own & frontSpan[Us][s]) != 0;
        if (isolated) m += IsolatedMg, e += IsolatedEg;
        if (doubled) m += DoubledMg, e += DoubledEg;

        Bitboard stoppers = enemy & passedMask[Us][s];
        if (stoppers) {
            // A candidate: healthy, nothing straight ahead, a single stopper.
            if (!isolated && !doubled && !(enemy & frontSpan[Us][s]) && !moreThanOne(stoppers)) {
                m += passedMg(r) / 5;
                e += passedEg(r) / 5;
            }
        } else if (!doubled) {
            // Of two passed pawns on one file only the front one counts.
            entry.passed[Us] |= squareBit[s];
            m += passedMg(r);
            e += passedEg(r);
        }
    }
    entry.mg += Sign * m;
    entry.eg += Sign * e;
}

template void Eval::pawnAttacksOnly<White>(const Board&);
template void Eval::pawnAttacksOnly<Black>(const Board&);
template void Eval::evalPawns<White>(const Board&);
template void Eval::evalPawns<Black>(const Board&);

} // namespace quill
