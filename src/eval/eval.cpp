/*
 * Turns a board into a centipawn score by summing middlegame and endgame totals from White's view
 * and blending them by the material left. A normal evaluation fills the accumulators, adds the
 * pawn structure from the pawn hash, runs the piece and king terms in a fixed order, then applies
 * the endgame adjustments. The terms share the attack sets, so the order of these steps is part of
 * the result. A second path repeats the same steps while recording what each one contributed per
 * colour.
 */
#include "eval/eval.h"

#include <iterator>
#include <utility>

#include "eval/king.h"
#include "eval/pawns.h"
#include "eval/pieces.h"

namespace quill {

int gamePhase(const Board& board) {
    int n = board.nonPawnMaterial[White] + board.nonPawnMaterial[Black];
    int p = (n - PhaseEndgameMaterial) * 256 / (PhaseMiddleGameMaterial - PhaseEndgameMaterial);
    // Clamped to 0..256: material halfway between the two constants gives 128, and promotions or
    // very bare boards cannot push the blend outside its two end scores.
    return p > 256 ? 256 : p < 0 ? 0 : p;
}

int blendScore(int mg, int eg, int phase) {
    // With mg 300, eg 100 and phase 128 this is 100 + 200 * 128 / 256 = 200 internal units. Both
    // divisions truncate toward zero, so negating mg and eg exactly negates the result; a right
    // shift would not keep that.
    int s = eg + ((mg - eg) * phase) / 256;
    return s / EvalUnitsPerCentipawn;
}

void Eval::startAccumulators(const Board& board) {
    mg = EvalUnitsPerCentipawn * board.psqMid;
    eg = EvalUnitsPerCentipawn * board.psqEnd;
    occupied = board.occupancy();
    kingZone[White] = kingAttacks[board.kingSquare[White]];
    kingZone[Black] = kingAttacks[board.kingSquare[Black]];
    for (auto& side : attacks)
        for (Bitboard& set : side) set = 0;
    kingAttackers[White] = kingAttackers[Black] = 0;
}

void Eval::prepare(const Board& board) {
    startAccumulators(board);

    // Pawn structure: the hash entry is reused when it holds this structure;
    // the attack sets are never stored and are rebuilt either way.
    PawnEntry& entry = pawnHash.slot(board.pawnKey);
    // Set before evalPawns, which writes its results through this pointer, and kept afterwards
    // because the endgame code reads the passed pawns from it.
    pawnEntry = &entry;
    if (entry.key == board.pawnKey) {
        pawnAttacksOnly<White>(board);
        pawnAttacksOnly<Black>(board);
    } else {
        entry.key = board.pawnKey;
        // evalPawns adds to these sums, so the previous occupant's scores must go first.
        entry.mg = entry.eg = 0;
        evalPawns<White>(board);
        evalPawns<Black>(board);
    }
    mg += entry.mg;
    eg += entry.eg;
}

template <EvalTerm Term, Color Us> void Eval::runTerm(const Board& board) {
    const EnemyAttacksOf<Term> enemy(attacks[~Us]);
    if constexpr (Term == TermKnights)
        evalKnights<Us>(board, enemy);
    else if constexpr (Term == TermBishops)
        evalBishops<Us>(board, enemy);
    else if constexpr (Term == TermRooks)
        evalRooks<Us>(board, enemy);
    else if constexpr (Term == TermQueens)
        evalQueens<Us>(board, enemy);
    else
        evalKing<Us>(board, enemy, kingAttackers[Us]);
}

template <typename After> void Eval::pieceAndKingTerms(const Board& board, After after) {
    // Unrolled at compile time: each step is a call of its own term.
    auto steps = [&]<size_t... Step>(std::index_sequence<Step...>) {
        ((runTerm<PieceAndKingOrder[Step].term, PieceAndKingOrder[Step].colour>(board),
          after(PieceAndKingOrder[Step].term, PieceAndKingOrder[Step].colour)),
         ...);
    };
    steps(std::make_index_sequence<std::size(PieceAndKingOrder)>());
}

void Eval::computeTerms(const Board& board) {
    prepare(board);
    pieceAndKingTerms(board, [](EvalTerm, Color) {});
}

int Eval::computeScore(const Board& board, EvalCacheEntry& cached) {
    computeTerms(board);
    scaleStronger(board);
    specialEndgames(board);

    int s = blendScore(mg, eg, gamePhase(board));
    // The totals are White's view; the cache holds the side to move's.
    if (board.sideToMove == Black) s = -s;
    cached.key = board.key;
    cached.score = s;
    return s;
}

EvalTrace Eval::trace(const Board& board) {
    EvalTrace t;
    // Material and placement from the pieces: the board's sums split by
    // colour. Kings stand in kingSquare, not in the piece sets.
    auto addPiece = [&](PieceType type, Color c, Square s) {
        const int index = psqIndex(type, c);
        Tapered entry = {psqTable[MiddleGame][index][s], psqTable[EndGame][index][s]};
        if (c == Black) entry = -entry;
        t.terms[TermMaterial][c] += materialValue(type) * EvalUnitsPerCentipawn;
        // The table entry includes the material value, so it is subtracted to leave placement
        // alone. Black's entries are negated first, which puts both colours in their owner's view.
        t.terms[TermPlacement][c] += (entry - materialValue(type)) * EvalUnitsPerCentipawn;
    };
    for (Color c : {White, Black}) {
        for (int type = Pawn; type <= Queen; ++type)
            for (Bitboard b = board.pieces(PieceType(type), c); b;)
                addPiece(PieceType(type), c, popLsb(b));
        addPiece(King, c, board.kingSquare[c]);
    }

    // Pawns into an entry of the trace's own, one colour at a time.
    startAccumulators(board);
    PawnEntry pawns{};
    pawns.key = board.pawnKey;
    pawnEntry = &pawns;
    evalPawns<White>(board);
    const Tapered white = {pawns.mg, pawns.eg};
    evalPawns<Black>(board);
    t.terms[TermPawns][White] = white;
    // The entry holds only the running sum, White minus Black: 30 after White and 12 after Black
    // means Black's pawns earned 18.
    t.terms[TermPawns][Black] = white - Tapered{pawns.mg, pawns.eg};
    mg += pawns.mg;
    eg += pawns.eg;

    Tapered before = {mg, eg};
    pieceAndKingTerms(board, [&](EvalTerm term, Color c) {
        const Tapered now = {mg, eg};
        t.terms[term][c] = c == White ? now - before : before - now;
        before = now;
    });
    scaleStronger(board);
    specialEndgames(board);
    // The entry is a local of this function, so the pointer is dropped once the endgame step has
    // read it.
    pawnEntry = nullptr;

    t.total = {mg, eg};
    // `before` now holds the totals after the last term, so the difference is what the endgame
    // steps changed.
    t.endgame = t.total - before;
    t.phase = gamePhase(board);
    t.whiteScore = blendScore(mg, eg, t.phase);
    // Unlike the cached score, this one includes the side-to-move bonus.
    t.score = (board.sideToMove == White ? t.whiteScore : -t.whiteScore) + SideToMoveBonus;
    return t;
}

// The terms one by one, for the tests.
template void Eval::runTerm<TermKnights, White>(const Board&);
template void Eval::runTerm<TermKnights, Black>(const Board&);
template void Eval::runTerm<TermBishops, White>(const Board&);
template void Eval::runTerm<TermBishops, Black>(const Board&);
template void Eval::runTerm<TermRooks, White>(const Board&);
template void Eval::runTerm<TermRooks, Black>(const Board&);
template void Eval::runTerm<TermQueens, White>(const Board&);
template void Eval::runTerm<TermQueens, Black>(const Board&);
template void Eval::runTerm<TermKing, White>(const Board&);
template void Eval::runTerm<TermKing, Black>(const Board&);

} // namespace quill
