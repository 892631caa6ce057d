// Piece activity: mobility, knight outposts, the bishop pair, the trapped
// bishop, rooks on open files and pieces attacked by pawns. The loops also
// fill the per-type attack sets and count the pieces hitting the enemy king
// zone. Mobility counts only squares the opponent's already evaluated pieces
// do not cover: each term gets those attack sets as its `enemy` argument
// (enemySetsRead in eval.h says which), in the driver's PieceAndKingOrder.
//
// Included by eval.cpp alone, so that the driver compiles every term inline.
#pragma once

#include "eval/eval.h"

namespace quill {

// The bishop's capture of the pawn shutting it in loses material.
inline bool trappedBishopLoses(const Board& board, Square bishop, Square pawn) {
    return board.see(makeMove(bishop, pawn, MoveCapture)) < 0;
}

template <Color Us> void Eval::evalKnights(const Board& board, EnemyAttacksOf<TermKnights> enemy) {
    constexpr Color Them = ~Us;
    const Bitboard knights = board.pieces(Knight, Us);
    if (!knights) return;
    const Bitboard ownPawns = board.pieces(Pawn, Us);
    const Bitboard enemyPawns = board.pieces(Pawn, Them);
    const Bitboard safe = ~(board.colorBb[Us] | enemy.any());
    const Bitboard zone = kingZone[Them];
    Tapered score = attackedByPawns(Knight, knights, enemy.of<Pawn>());
    Bitboard all = 0;
    int32_t hits = 0;
    for (Bitboard b = knights; b;) {
        Square s = popLsb(b);
        Bitboard a = knightAttacks[s];
        all |= a;
        hits += (a & zone) != 0;
        score += KnightMobility[popCount(a & safe)];
        // Outpost: defended by an own pawn, and no enemy pawn can ever attack it.
        if ((ownPawns & pawnAttacks[Them][s]) && !(enemyPawns & attackSpan[Us][s]))
            score += KnightOutpostFile[fileOf(s)] + KnightOutpostRank[relativeRow(Us, s)];
    }
    recordAttacks<Us>(Knight, all, hits);
    add(Us, score);
}

template <Color Us> void Eval::evalBishops(const Board& board, EnemyAttacksOf<TermBishops> enemy) {
    constexpr Color Them = ~Us;
    // A bishop on a7 (h7) shut in by an enemy pawn on b6 (g6); mirrored for Black.
    constexpr Square TrapA = Us == White ? SqA7 : SqA2, PawnA = Us == White ? SqB6 : SqB3;
    constexpr Square TrapH = Us == White ? SqH7 : SqH2, PawnH = Us == White ? SqG6 : SqG3;
    constexpr Bitboard TrapSquares = Bitboard(1) << TrapA | Bitboard(1) << TrapH;
    const Bitboard bishops = board.pieces(Bishop, Us);
    if (!bishops) return;
    // The bishop looks through its own bishops and queens.
    const Bitboard occ = occupied & ~bishops & ~board.pieces(Queen, Us);
    const Bitboard safe = ~(board.colorBb[Us] | enemy.any());
    const Bitboard zone = kingZone[Them];
    Tapered score = attackedByPawns(Bishop, bishops, enemy.of<Pawn>());
    if ((bishops & LightSquares) && (bishops & DarkSquares)) score += BishopPair;
    Bitboard all = 0;
    int32_t hits = 0;
    for (Bitboard b = bishops; b;) {
        Square s = popLsb(b);
        Bitboard a = bishopAttacks(s, occ);
        all |= a;
        hits += (a & zone) != 0;
        score += BishopMobility[popCount(a & safe)];
    }
    // Rare: a bishop on a trap square.
    for (Bitboard b = bishops & TrapSquares; b;) {
        Square s = popLsb(b);
        Square pawn = s == TrapA ? PawnA : PawnH;
        if ((board.pieces(Pawn, Them) & squareBit[pawn]) && trappedBishopLoses(board, s, pawn))
            score += BishopTrapped;
    }
    recordAttacks<Us>(Bishop, all, hits);
    add(Us, score);
}

template <Color Us> void Eval::evalRooks(const Board& board, EnemyAttacksOf<TermRooks> enemy) {
    constexpr Color Them = ~Us;
    const Bitboard rooks = board.pieces(Rook, Us);
    if (!rooks) return;
    const Bitboard allPawns = board.pieces(Pawn, White) | board.pieces(Pawn, Black);
    // The rook looks through its own rooks and queens.
    const Bitboard occ = occupied & ~rooks & ~board.pieces(Queen, Us);
    const Bitboard safe = ~(board.colorBb[Us] | enemy.any());
    const Bitboard zone = kingZone[Them];
    Tapered score = attackedByPawns(Rook, rooks, enemy.of<Pawn>());
    Bitboard all = 0;
    int32_t hits = 0;
    for (Bitboard b = rooks; b;) {
        Square s = popLsb(b);
        Bitboard a = rookAttacks(s, occ);
        all |= a;
        hits += (a & zone) != 0;
        score += RookMobility[popCount(a & safe)];
        // Open file; of two rooks doubled there only the front one scores.
        if (!(allPawns & fileMask[fileOf(s)]) && !(rooks & frontSpan[Us][s])) score += RookOpenFile;
    }
    recordAttacks<Us>(Rook, all, hits);
    add(Us, score);
}

template <Color Us> void Eval::evalQueens(const Board& board, EnemyAttacksOf<TermQueens> enemy) {
    constexpr Color Them = ~Us;
    const Bitboard queens = board.pieces(Queen, Us);
    if (!queens) return;
    const Bitboard safe = ~(board.colorBb[Us] | enemy.any());
    const Bitboard zone = kingZone[Them];
    const Bitboard ownRooks = board.pieces(Rook, Us), ownBishops = board.pieces(Bishop, Us);
    Tapered score = attackedByPawns(Queen, queens, enemy.of<Pawn>());
    Bitboard all = 0;
    int32_t hits = 0;
    for (Bitboard b = queens; b;) {
        Square s = popLsb(b);
        // Look through own queens, own rooks on its lines, own bishops on its diagonals.
        Bitboard occ =
            occupied & ~queens & ~(ownRooks & rookRays[s]) & ~(ownBishops & bishopRays[s]);
        Bitboard a = bishopAttacks(s, occ) | rookAttacks(s, occ);
        all |= a;
        hits += (a & zone) != 0;
        score += QueenMobility[popCount(a & safe)];
    }
    recordAttacks<Us>(Queen, all, hits);
    add(Us, score);
}

} // namespace quill
