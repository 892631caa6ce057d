// Piece activity: mobility, knight outposts, the bishop pair, the trapped
// bishop, rooks on open files and pieces attacked by pawns. The loops also
// fill the per-type attack sets and count the pieces hitting the enemy king
// zone. Mobility counts only squares the opponent's already evaluated pieces
// do not cover, so the call order of the driver is part of the definition.
//
// Included by eval.cpp alone, so that the driver compiles every term inline.
#pragma once

#include "eval/eval.h"

namespace quill {

// The bishop's capture of the pawn shutting it in loses material.
inline bool trappedBishopLoses(const Board& board, Square bishop, Square pawn) {
    return board.see(makeMove(bishop, pawn, MoveCapture)) < 0;
}

template <Color Us> void Eval::evalKnights(const Board& board) {
    constexpr Color Them = ~Us;
    const Bitboard knights = board.pieces(Knight, Us);
    if (!knights) return;
    const Bitboard ownPawns = board.pieces(Pawn, Us);
    const Bitboard enemyPawns = board.pieces(Pawn, Them);
    const Bitboard excluded = board.colorBb[Us] | attacks[Them][Pawn];
    Tapered score;
    for (Bitboard b = knights; b;) {
        Square s = popLsb(b);
        Bitboard a = knightAttacks[s];
        recordAttacks<Us>(Knight, a);
        score += KnightMobility[popCount(a & ~excluded)];
        // Outpost: defended by an own pawn, and no enemy pawn can ever attack it.
        if ((ownPawns & pawnAttacks[Them][s]) && !(enemyPawns & attackSpan[Us][s]))
            score += KnightOutpostFile[fileOf(s)] + KnightOutpostRank[relativeRow(Us, s)];
        if (attacks[Them][Pawn] & squareBit[s]) score += AttackedByPawn[Knight];
    }
    add(Us, score);
}

template <Color Us> void Eval::evalBishops(const Board& board) {
    constexpr Color Them = ~Us;
    // A bishop on a7 (h7) shut in by an enemy pawn on b6 (g6); mirrored for Black.
    constexpr Square TrapA = Us == White ? SqA7 : SqA2, PawnA = Us == White ? SqB6 : SqB3;
    constexpr Square TrapH = Us == White ? SqH7 : SqH2, PawnH = Us == White ? SqG6 : SqG3;
    constexpr Bitboard TrapSquares = Bitboard(1) << TrapA | Bitboard(1) << TrapH;
    const Bitboard bishops = board.pieces(Bishop, Us);
    if (!bishops) return;
    const Bitboard enemyPawns = board.pieces(Pawn, Them);
    // The bishop looks through its own bishops and queens.
    const Bitboard occ = occupied & ~bishops & ~board.pieces(Queen, Us);
    const Bitboard excluded = board.colorBb[Us] | attacks[Them][Pawn];
    Tapered score;
    if ((bishops & LightSquares) && (bishops & DarkSquares)) score += BishopPair;
    for (Bitboard b = bishops; b;) {
        Square s = popLsb(b);
        Bitboard a = bishopAttacks(s, occ);
        recordAttacks<Us>(Bishop, a);
        score += BishopMobility[popCount(a & ~excluded)];
        if ((TrapSquares >> s) & 1) {
            Square pawn = s == TrapA ? PawnA : PawnH;
            if ((enemyPawns & squareBit[pawn]) && trappedBishopLoses(board, s, pawn))
                score += BishopTrapped;
        }
        if (attacks[Them][Pawn] & squareBit[s]) score += AttackedByPawn[Bishop];
    }
    add(Us, score);
}

template <Color Us> void Eval::evalRooks(const Board& board) {
    constexpr Color Them = ~Us;
    const Bitboard rooks = board.pieces(Rook, Us);
    if (!rooks) return;
    const Bitboard allPawns = board.pieces(Pawn, White) | board.pieces(Pawn, Black);
    // The rook looks through its own rooks and queens.
    const Bitboard occ = occupied & ~rooks & ~board.pieces(Queen, Us);
    const Bitboard excluded =
        board.colorBb[Us] | attacks[Them][Pawn] | attacks[Them][Knight] | attacks[Them][Bishop];
    Tapered score;
    for (Bitboard b = rooks; b;) {
        Square s = popLsb(b);
        Bitboard a = rookAttacks(s, occ);
        recordAttacks<Us>(Rook, a);
        score += RookMobility[popCount(a & ~excluded)];
        // Open file; of two rooks doubled there only the front one scores.
        if (!(allPawns & fileMask[fileOf(s)]) && !(rooks & frontSpan[Us][s])) score += RookOpenFile;
        if (attacks[Them][Pawn] & squareBit[s]) score += AttackedByPawn[Rook];
    }
    add(Us, score);
}

template <Color Us> void Eval::evalQueens(const Board& board) {
    constexpr Color Them = ~Us;
    const Bitboard queens = board.pieces(Queen, Us);
    if (!queens) return;
    const Bitboard excluded = board.colorBb[Us] | attacks[Them][Pawn] | attacks[Them][Knight] |
                              attacks[Them][Bishop] | attacks[Them][Rook];
    Tapered score;
    for (Bitboard b = queens; b;) {
        Square s = popLsb(b);
        // Look through own queens, own rooks on its lines, own bishops on its diagonals.
        Bitboard occ = occupied & ~queens & ~(board.pieces(Rook, Us) & rookRays[s]) &
                       ~(board.pieces(Bishop, Us) & bishopRays[s]);
        Bitboard a = bishopAttacks(s, occ) | rookAttacks(s, occ);
        recordAttacks<Us>(Queen, a);
        score += QueenMobility[popCount(a & ~excluded)];
        if (attacks[Them][Pawn] & squareBit[s]) score += AttackedByPawn[Queen];
    }
    add(Us, score);
}

} // namespace quill
