// Pawn terms: attack sets and king-zone hits (every evaluation), and the
// structure score with the passed-pawn sets (stored in the pawn hash).
//
// Included by eval.cpp alone, so that the driver compiles every term inline.
#pragma once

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
    pawnAttacksOnly<Us>(board);

    PawnEntry& entry = *pawnEntry;
    entry.passed[Us] = 0;
    const Bitboard own = board.pieces(Pawn, Us);
    const Bitboard enemy = board.pieces(Pawn, Them);
    Tapered score;
    for (Bitboard b = own; b;) {
        Square s = popLsb(b);
        int r = relativeRow(Us, s);
        bool isolated = (own & adjacentFiles[fileOf(s)]) == 0;
        bool doubled = (own & frontSpan[Us][s]) != 0;
        if (isolated) score += PawnIsolated;
        if (doubled) score += PawnDoubled;

        Bitboard stoppers = enemy & passedMask[Us][s];
        if (stoppers) {
            // A candidate: healthy, nothing straight ahead, a single stopper.
            if (!isolated && !doubled && !(enemy & frontSpan[Us][s]) && !moreThanOne(stoppers))
                score += PawnCandidate[r];
        } else if (!doubled) {
            // Of two passed pawns on one file only the front one counts.
            entry.passed[Us] |= squareBit[s];
            score += PawnPassed[r];
        }
    }
    addFor(Us, entry.mg, entry.eg, score);
}

} // namespace quill
