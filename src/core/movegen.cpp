// The five pseudo-legal generators. Order everywhere: pawns, knights,
// bishops, rooks, queens, king; within a type by origin square ascending, for
// one origin by destination ascending (pawn pushes: single, then double).
// Legality is left to the staged generator, which tests each move it hands out.
#include "core/board.h"

namespace quill {

namespace {

inline Bitboard bit(Square s) { return squareBit[s]; }

// Promotion order of the capture generators: queen, knight, bishop, rook.
inline Move* addPromotions(Move* list, Square from, Square to, Move flags) {
    Move base = quill::makeMove(from, to, flags);
    *list++ = base | Move(Queen) << 12;
    *list++ = base | Move(Knight) << 12;
    *list++ = base | Move(Bishop) << 12;
    *list++ = base | Move(Rook) << 12;
    return list;
}

inline Move* addPromotions(Move* list, Square from, Square to, Move flags, bool queenOnly) {
    if (queenOnly) {
        *list++ = quill::makeMove(from, to, flags) | Move(Queen) << 12;
        return list;
    }
    return addPromotions(list, from, to, flags);
}

inline Move* addTargets(Move* list, Square from, Bitboard targets, Bitboard enemies) {
    while (targets) {
        Square to = popLsb(targets);
        *list++ = quill::makeMove(from, to, (enemies & bit(to)) ? MoveCapture : 0);
    }
    return list;
}

template <PieceType T> inline Bitboard attacksFrom(Square s, Bitboard occ) {
    if constexpr (T == Knight) return knightAttacks[s];
    if constexpr (T == Bishop) return bishopAttacks(s, occ);
    if constexpr (T == Rook) return rookAttacks(s, occ);
    if constexpr (T == Queen) return queenAttacks(s, occ);
    if constexpr (T == King) return kingAttacks[s];
    return 0;
}

// Every move of the pieces of type T onto `targets`; the capture flag where
// an enemy stands.
template <PieceType T>
inline Move* addPieceMoves(Move* list, Bitboard pieces, Bitboard occ, Bitboard targets,
                           Bitboard enemies) {
    while (pieces) {
        Square from = popLsb(pieces);
        list = addTargets(list, from, attacksFrom<T>(from, occ) & targets, enemies);
    }
    return list;
}

// Quiet moves of the pieces of type T that check: every move of a discovering
// piece (it leaves the line whatever it does), otherwise onto `checks`.
template <PieceType T>
inline Move* addQuietChecks(Move* list, Bitboard pieces, Bitboard occ, Bitboard checks,
                            Bitboard discoverers) {
    while (pieces) {
        Square from = popLsb(pieces);
        Bitboard targets = attacksFrom<T>(from, occ) & ((discoverers & bit(from)) ? ~occ : checks);
        list = addTargets(list, from, targets, 0);
    }
    return list;
}

template <Color Us>
inline Move* addAllPieceMoves(const Board& b, Move* list, Bitboard occ, Bitboard targets,
                              Bitboard enemies) {
    list = addPieceMoves<Knight>(list, b.pieces(Knight, Us), occ, targets, enemies);
    list = addPieceMoves<Bishop>(list, b.pieces(Bishop, Us), occ, targets, enemies);
    list = addPieceMoves<Rook>(list, b.pieces(Rook, Us), occ, targets, enemies);
    return addPieceMoves<Queen>(list, b.pieces(Queen, Us), occ, targets, enemies);
}

// Pawn captures onto `victims` and onto the en-passant square `ep`, each
// followed by that pawn's promotion push when its square is in `pushes`;
// QueenOnly: the queen promotions alone.
// The pawns of colour Us that attack a square of `targets`: the targets
// shifted one row back and one file aside, off the edge files they would wrap from.
template <Color Us> inline Bitboard pawnsAttacking(Bitboard pawns, Bitboard targets) {
    const Bitboard notA = ~fileMask[0], notH = ~fileMask[7];
    if constexpr (Us == White)
        return pawns & (((targets & notH) << 9) | ((targets & notA) << 7));
    else
        return pawns & (((targets & notH) >> 7) | ((targets & notA) >> 9));
}

template <Color Us, bool QueenOnly>
inline Move* addPawnCaptures(const Board& b, Move* list, Bitboard occ, Bitboard victims,
                             Bitboard ep, Bitboard pushes) {
    // Only the pawns with a capture or on the row before promotion yield
    // moves; the others are skipped without changing the order.
    constexpr Bitboard PromoRow = Bitboard(0xFF) << (8 * promoFromRow(Us));
    Bitboard pawns = b.pieces(Pawn, Us);
    pawns = pawnsAttacking<Us>(pawns, victims | ep) | (pawns & PromoRow);
    while (pawns) {
        Square from = popLsb(pawns);
        bool promoting = rowOf(from) == promoFromRow(Us);
        Bitboard targets = pawnAttacks[Us][from] & (victims | ep);
        while (targets) {
            Square to = popLsb(targets);
            if (promoting)
                list = addPromotions(list, from, to, MoveCapture, QueenOnly);
            else
                *list++ = quill::makeMove(from, to, (ep & bit(to)) ? MoveEnPassant : MoveCapture);
        }
        Square front = from + forward(Us);
        if (promoting && !(occ & bit(front)) && (pushes & bit(front)))
            list = addPromotions(list, from, front, 0, QueenOnly);
    }
    return list;
}

// The squares one row behind those of `b`, seen from colour Us.
template <Color Us> inline Bitboard rowBehind(Bitboard b) { return Us == White ? b << 8 : b >> 8; }

// Pawn pushes that do not promote, single then double step, onto the squares
// of allowed(from). Only the pawns of `candidates` are visited: it holds
// every pawn with an allowed push (a larger set changes nothing).
template <Color Us, typename Allowed>
inline Move* addPawnPushes(const Board& b, Move* list, Bitboard occ, Bitboard candidates,
                           Allowed allowed) {
    Bitboard pawns = b.pieces(Pawn, Us) & candidates;
    while (pawns) {
        Square from = popLsb(pawns);
        if (rowOf(from) == promoFromRow(Us)) continue;
        Square front = from + forward(Us);
        if (occ & bit(front)) continue;
        Bitboard targets = allowed(from);
        if (targets & bit(front)) *list++ = quill::makeMove(from, front);
        Square twoAhead = front + forward(Us);
        if (rowOf(from) == pawnStartRow(Us) && !(occ & bit(twoAhead)) && (targets & bit(twoAhead)))
            *list++ = quill::makeMove(from, twoAhead);
    }
    return list;
}

} // namespace

template <Color Us, bool QueenOnly> int Board::genCapturesFor(Move* list) const {
    constexpr Color Them = ~Us;
    Move* start = list;
    Bitboard occ = occupancy(), enemies = colorBb[Them];
    Bitboard ep = epSquare ? bit(Square(epSquare)) : 0;
    list = addPawnCaptures<Us, QueenOnly>(*this, list, occ, enemies, ep, ~Bitboard(0));
    list = addAllPieceMoves<Us>(*this, list, occ, enemies, enemies);
    list = addTargets(list, kingSquare[Us], kingAttacks[kingSquare[Us]] & enemies, enemies);
    return int(list - start);
}

template <Color Us> int Board::genQuietsFor(Move* list) const {
    Move* start = list;
    Bitboard occ = occupancy(), empty = ~occ;
    list = addPawnPushes<Us>(*this, list, occ, ~Bitboard(0), [](Square) { return ~Bitboard(0); });
    list = addAllPieceMoves<Us>(*this, list, occ, empty, 0);
    list = addTargets(list, kingSquare[Us], kingAttacks[kingSquare[Us]] & empty, 0);
    return int(list - start);
}

template <Color Us> int Board::genEvasionsFor(Move* list) const {
    constexpr Color Them = ~Us;
    Move* start = list;
    Bitboard occ = occupancy(), enemies = colorBb[Them];
    Bitboard mask = evasionMask;
    if (mask) {
        Bitboard ep = epSquare ? bit(Square(epSquare)) : 0;
        // Pawn captures of the checker (en passant whenever it exists) and
        // promotions, then blocking pushes.
        list = addPawnCaptures<Us, false>(*this, list, occ, mask & enemies, ep, mask);
        // A blocking push starts one or two rows behind a square of the mask.
        Bitboard pushers = rowBehind<Us>(mask) | rowBehind<Us>(rowBehind<Us>(mask));
        list = addPawnPushes<Us>(*this, list, occ, pushers, [mask](Square) { return mask; });
        list = addAllPieceMoves<Us>(*this, list, occ, mask & ~colorBb[Us], enemies);
    }
    // King moves; whether the square is safe is the evasion legality test's question.
    list = addTargets(list, kingSquare[Us], kingAttacks[kingSquare[Us]] & ~colorBb[Us], enemies);
    return int(list - start);
}

template <Color Us> int Board::genQuietChecksFor(Move* list, Bitboard discoverers) const {
    constexpr Color Them = ~Us;
    Move* start = list;
    Square k = kingSquare[Them];
    Bitboard occ = occupancy(), empty = ~occ;
    Bitboard pawnChecks = pawnAttacks[Them][k] & empty;
    Bitboard knightChecks = knightAttacks[k] & empty;
    Bitboard diagChecks = bishopAttacks(k, occ) & empty;
    Bitboard lineChecks = rookAttacks(k, occ) & empty;

    // A discovering pawn checks unless it stays on the line; others need a direct check.
    // Pushes that check directly start one or two rows behind a checking square.
    Bitboard pushers =
        discoverers | rowBehind<Us>(pawnChecks) | rowBehind<Us>(rowBehind<Us>(pawnChecks));
    list = addPawnPushes<Us>(*this, list, occ, pushers, [&](Square from) {
        return (discoverers & bit(from)) ? pawnChecks | ~rayThrough[k][from] : pawnChecks;
    });

    list = addQuietChecks<Knight>(list, pieces(Knight, Us), occ, knightChecks, discoverers);
    list = addQuietChecks<Bishop>(list, pieces(Bishop, Us), occ, diagChecks, discoverers);
    list = addQuietChecks<Rook>(list, pieces(Rook, Us), occ, lineChecks, discoverers);
    list = addPieceMoves<Queen>(list, pieces(Queen, Us), occ, diagChecks | lineChecks, 0);

    Square ks = kingSquare[Us];
    if (discoverers & bit(ks))
        list = addTargets(list, ks, kingAttacks[ks] & empty & ~rayThrough[k][ks], 0);

    // King side first, then queen side.
    for (int wing = 0; wing < 2; ++wing) {
        Move castle = canCastleFor<Us>(wing == 0);
        if (castle && givesCheckFor<Us>(castle, discoverers)) *list++ = castle;
    }
    return int(list - start);
}

template int Board::genEvasionsFor<White>(Move*) const;
template int Board::genEvasionsFor<Black>(Move*) const;

int Board::genCaptures(Move* list) const {
    return forColor(sideToMove, [&](auto us) { return genCapturesFor<us, false>(list); });
}

int Board::genQuiescenceCaptures(Move* list) const {
    return forColor(sideToMove, [&](auto us) { return genCapturesFor<us, true>(list); });
}

int Board::genQuiets(Move* list) const {
    return forColor(sideToMove, [&](auto us) { return genQuietsFor<us>(list); });
}

int Board::genEvasions(Move* list) const {
    return forColor(sideToMove, [&](auto us) { return genEvasionsFor<us>(list); });
}

int Board::genQuietChecks(Move* list, Bitboard discoverers) const {
    return forColor(sideToMove, [&](auto us) { return genQuietChecksFor<us>(list, discoverers); });
}

} // namespace quill
