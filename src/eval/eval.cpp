#include "eval/eval.h"

namespace quill {

int gamePhase(const Board& board) {
    int n = board.nonPawnMaterial[White] + board.nonPawnMaterial[Black];
    int p = (n - PhaseEndgameMaterial) * 256 / (PhaseMiddleGameMaterial - PhaseEndgameMaterial);
    return p > 256 ? 256 : p < 0 ? 0 : p;
}

int blendScore(int mg, int eg, int phase) {
    int s = eg + ((mg - eg) * phase) / 256;
    return s / EvalUnitsPerCentipawn;
}

void Eval::prepare(const Board& board) {
    mg = EvalUnitsPerCentipawn * board.psqMid;
    eg = EvalUnitsPerCentipawn * board.psqEnd;
    occupied = board.occupancy();
    kingZone[White] = kingAttacks[board.kingSquare[White]];
    kingZone[Black] = kingAttacks[board.kingSquare[Black]];
    for (auto& side : attacks)
        for (Bitboard& set : side) set = 0;
    kingAttackers[White] = kingAttackers[Black] = 0;

    // Pawn structure: the hash entry is reused when it holds this structure;
    // the attack sets are never stored and are rebuilt either way.
    PawnEntry& entry = pawnHash.slot(board.pawnKey);
    pawnEntry = &entry;
    if (entry.key == board.pawnKey) {
        pawnAttacksOnly<White>(board);
        pawnAttacksOnly<Black>(board);
    } else {
        entry.key = board.pawnKey;
        entry.mg = entry.eg = 0;
        evalPawns<White>(board);
        evalPawns<Black>(board);
    }
    mg += entry.mg;
    eg += entry.eg;
}

void Eval::computeTerms(const Board& board) {
    prepare(board);

    // Each piece term reads the attack sets the opponent's earlier terms filled.
    evalKnights<White>(board);
    evalKnights<Black>(board);
    evalBishops<White>(board);
    evalBishops<Black>(board);
    evalRooks<White>(board);
    evalRooks<Black>(board);
    evalQueens<White>(board);
    evalQueens<Black>(board);
    evalKing<White>(board);
    evalKing<Black>(board);
}

int Eval::evaluate(const Board& board, int, int) {
    EvalCacheEntry& cached = evalCache.slot(board.key);
    if (cached.key == board.key) return cached.score + SideToMoveBonus;

    computeTerms(board);
    scaleStronger(board);
    specialEndgames(board);

    int s = blendScore(mg, eg, gamePhase(board));
    if (board.sideToMove == Black) s = -s;
    cached.key = board.key;
    cached.score = s;
    return s + SideToMoveBonus;
}

} // namespace quill
