// Check detection and legality: discovered-check candidates and pins, the
// gives-check test, legality of pseudo-legal moves and evasions, validity of
// arbitrary move values (hash moves, killers, moves read from text) and the
// castling test. All are read-only and never make a move.
#include "core/board.h"

namespace quill {

namespace {

inline Bitboard bit(Square s) { return squareBit[s]; }

// Is s attacked by a piece of colour Them, sliders seen through occ?
template <Color Them> inline bool attackedBy(const Board& b, Square s, Bitboard occ) {
    return (pawnAttacks[~Them][s] & b.pieces(Pawn, Them)) ||
           (knightAttacks[s] & b.pieces(Knight, Them)) || adjacent[s][b.kingSquare[Them]] ||
           (bishopAttacks(s, occ) & (b.pieces(Bishop, Them) | b.pieces(Queen, Them))) ||
           (rookAttacks(s, occ) & (b.pieces(Rook, Them) | b.pieces(Queen, Them)));
}

// Would an en-passant capture from -> to leave Us's king to an enemy slider?
// Both pawns leave the capturing rank, which no pin test sees.
template <Color Us> inline bool epExposesKing(const Board& b, Square from, Square to) {
    constexpr Color Them = ~Us;
    Square k = b.kingSquare[Us];
    Square captured = makeSquare(fileOf(to), rowOf(from));
    Bitboard after = (b.occupancy() & ~bit(from) & ~bit(captured)) | bit(to);
    return (bishopAttacks(k, after) & (b.pieces(Bishop, Them) | b.pieces(Queen, Them))) ||
           (rookAttacks(k, after) & (b.pieces(Rook, Them) | b.pieces(Queen, Them)));
}

// Keeps the moves of `pseudo` that pass `legal`, appended to `list`.
template <typename Test>
int appendLegal(Move* list, int n, const Move* pseudo, int count, Test legal) {
    for (int i = 0; i < count; ++i)
        if (legal(pseudo[i])) list[n++] = pseudo[i];
    return n;
}

} // namespace

Bitboard Board::discoveredCandidates(Color c, Square enemyKing) const {
    return forColor(c, [&](auto us) { return discoveredCandidates<us>(enemyKing); });
}

Bitboard Board::pinnedPieces(Color c, Square ownKing) const {
    return forColor(c, [&](auto us) { return pinnedPieces<us>(ownKing); });
}

template <Color Us> bool Board::givesCheckFor(Move m, Bitboard discoverers) const {
    Square from = moveFrom(m), to = moveTo(m);
    Square k = kingSquare[~Us];
    Bitboard occ = occupancy();
    bool discovering = discoverers & bit(from);
    switch (pieceType(squares[from])) {
    case Pawn: {
        if (pawnAttacks[~Us][k] & bit(to)) return true;
        if (discovering && !(rayThrough[k][from] & bit(to))) return true;
        if (PieceType promo = movePromo(m)) {
            Bitboard without = occ & ~bit(from);
            switch (promo) {
            case Knight: return knightAttacks[k] & bit(to);
            case Bishop: return bishopAttacks(k, without) & bit(to);
            case Rook: return rookAttacks(k, without) & bit(to);
            default: return queenAttacks(k, without) & bit(to);
            }
        }
        if (isEnPassant(m)) {
            Square captured = makeSquare(fileOf(to), rowOf(from));
            Bitboard after = (occ & ~bit(from) & ~bit(captured)) | bit(to);
            return (bishopAttacks(k, after) & (pieces(Bishop, Us) | pieces(Queen, Us))) ||
                   (rookAttacks(k, after) & (pieces(Rook, Us) | pieces(Queen, Us)));
        }
        return false;
    }
    case Knight: return discovering || (knightAttacks[k] & bit(to));
    case Bishop:
        // A bishop can only uncover a line, and every bishop move leaves it.
        if (discovering) return true;
        return (bishopRays[k] & bit(to)) && (bishopAttacks(k, occ) & bit(to));
    case Rook:
        if (discovering) return true;
        return (rookRays[k] & bit(to)) && (rookAttacks(k, occ) & bit(to));
    case Queen: return (queenRays[k] & bit(to)) && (queenAttacks(k, occ) & bit(to));
    case King: {
        if (discovering && !(rayThrough[k][from] & bit(to))) return true;
        if (!isCastling(m)) return false;
        bool kingSide = isKingSideCastle(m);
        int rights = castleRights[Us];
        Square rook = makeSquare((kingSide ? rights & 15 : rights >> 4) - 1, rowOf(from));
        Square rookTo = kingSide ? to - 1 : to + 1;
        // XOR, since king and rook squares may coincide in Chess960.
        Bitboard after = occ ^ bit(from) ^ bit(to) ^ bit(rook) ^ bit(rookTo);
        return rookAttacks(rookTo, after) & bit(k);
    }
    default: return false;
    }
}

template bool Board::givesCheckFor<White>(Move, Bitboard) const;
template bool Board::givesCheckFor<Black>(Move, Bitboard) const;

bool Board::givesCheckAny(Move m, Bitboard discoverers) const {
    return forColor(sideToMove, [&](auto us) { return givesCheckFor<us>(m, discoverers); });
}

template <Color Us> bool Board::isLegalKingOrEpFor(Move m) const {
    if (isEnPassant(m)) return !epExposesKing<Us>(*this, moveFrom(m), moveTo(m));
    // Not in check, so no enemy slider's line runs through the king's square:
    // it may stay in the occupancy.
    return !attackedBy<~Us>(*this, moveTo(m), occupancy());
}

template bool Board::isLegalKingOrEpFor<White>(Move) const;
template bool Board::isLegalKingOrEpFor<Black>(Move) const;

bool Board::isLegalKingOrEp(Move m) const {
    return forColor(sideToMove, [&](auto us) { return isLegalKingOrEpFor<us>(m); });
}

template <Color Us> bool Board::isLegalEvasionFor(Move m, Bitboard pinned) const {
    constexpr Color Them = ~Us;
    Square from = moveFrom(m), to = moveTo(m);
    Square k = kingSquare[Us];
    Bitboard occ = occupancy();
    if (isEnPassant(m)) {
        // The capture must remove the checker or block it. Only a checking pawn
        // or a slider can follow a double push, but a position set up from text
        // may have a knight give the check.
        Square captured = makeSquare(fileOf(to), rowOf(from));
        if (!(evasionMask & (bit(captured) | bit(to)))) return false;
        return !epExposesKing<Us>(*this, from, to);
    }
    // The king leaves the occupancy: it must not step back along a checking line.
    if (from == k) return !attackedBy<Them>(*this, to, (occ & ~bit(from)) ^ bit(to));
    Bitboard after = occ & ~bit(from);
    if (!(m & MoveCapture)) after |= bit(to);
    Bitboard left = ~bit(to);
    if ((bishopAttacks(k, after) & (pieces(Bishop, Them) | pieces(Queen, Them)) & left) ||
        (rookAttacks(k, after) & (pieces(Rook, Them) | pieces(Queen, Them)) & left))
        return false;
    return !(pinned & bit(from)) || direction[k][from] == direction[k][to];
}

bool Board::isLegalEvasion(Move m, Bitboard pinned) const {
    return forColor(sideToMove, [&](auto us) { return isLegalEvasionFor<us>(m, pinned); });
}

template <Color Us> Move Board::canCastleFor(bool kingSide) const {
    constexpr Color Them = ~Us;
    int rights = castleRights[Us];
    int nibble = kingSide ? rights & 15 : rights >> 4;
    if (!nibble || inCheck) return 0;
    int row = backRow(Us);
    Square k = kingSquare[Us];
    Square rook = makeSquare(nibble - 1, row);
    // Rights always name a rook on the king's row; an edited board might not.
    if (rowOf(k) != row || squares[rook] != makePiece(Rook, Us)) return 0;
    Square kingTo = makeSquare(kingSide ? 6 : 2, row);
    Square rookTo = makeSquare(kingSide ? 5 : 3, row);
    Bitboard occ = occupancy() & ~bit(k) & ~bit(rook);
    if (occ & (segment[rook][rookTo] | segment[k][kingTo])) return 0;
    Bitboard path = k == kingTo ? bit(k) : segment[k][kingTo];
    while (path)
        if (attackedBy<Them>(*this, popLsb(path), occ)) return 0;
    return quill::makeMove(k, kingTo, MoveCastling);
}

template Move Board::canCastleFor<White>(bool) const;
template Move Board::canCastleFor<Black>(bool) const;

Move Board::canCastle(bool kingSide) const {
    return forColor(sideToMove, [&](auto us) { return canCastleFor<us>(kingSide); });
}

// Field-by-field validity of an arbitrary 18-bit value; the last step is the
// legality test proper. Killers are never captures, promotions or castling:
// the capture stage hands out every promotion, so a promotion killer would
// come out twice.
template <Color Us, bool InCheck, bool Killer>
bool Board::isValidFor(Move m, Bitboard pinned) const {
    constexpr Color Them = ~Us;
    constexpr Move PromoBits = 0x7000;
    m &= MoveMask;
    Square from = moveFrom(m), to = moveTo(m);
    PieceType promo = movePromo(m);
    if (isCastling(m)) {
        if (InCheck || Killer || (m & (PromoBits | MoveCapture | MoveEnPassant))) return false;
        bool kingSide = isKingSideCastle(m);
        if (!(kingSide ? castleRights[Us] & 15 : castleRights[Us] >> 4)) return false;
        return canCastleFor<Us>(kingSide) == m && isLegalFor<Us>(m, pinned);
    }
    if (promo == 1 || promo > Queen || from == to) return false;
    Piece piece = squares[from];
    if (piece == NoPieceCode || pieceColor(piece) != Us) return false;
    Piece target = squares[to];
    if (target != NoPieceCode && pieceColor(target) == Us) return false;
    if (Killer && (target != NoPieceCode || (m & (PromoBits | MoveCapture | MoveEnPassant))))
        return false;
    Bitboard occ = occupancy();
    PieceType type = pieceType(piece);
    if (type == Pawn) {
        constexpr int LastRow = Us == White ? 0 : 7;
        if (isEnPassant(m)) {
            if (m & (PromoBits | MoveCapture)) return false;
            if (!epSquare || epSquare != to || target != NoPieceCode) return false;
            if (squares[to - forward(Us)] != makePiece(Pawn, Them)) return false;
            if (!(pawnAttacks[Us][from] & bit(to))) return false;
        } else if (!(m & MoveCapture)) {
            if (rowOf(from) == 0 || rowOf(from) == 7) return false;
            Square front = from + forward(Us);
            if (squares[front] != NoPieceCode) return false;
            if (to == front) {
                if ((promo != NoPiece) != (rowOf(to) == LastRow)) return false;
            } else {
                if (promo != NoPiece || rowOf(from) != pawnStartRow(Us)) return false;
                if (to != front + forward(Us) || target != NoPieceCode) return false;
            }
        } else {
            if (to == kingSquare[Them] || target == NoPieceCode) return false;
            if (!(pawnAttacks[Us][from] & bit(to))) return false;
            if (promo == NoPiece && (rowOf(to) == 0 || rowOf(to) == 7)) return false;
            if (promo != NoPiece && rowOf(from) != promoFromRow(Us)) return false;
        }
        if (InCheck && !isEnPassant(m) && !(evasionMask & bit(to))) return false;
    } else {
        if (m & (PromoBits | MoveEnPassant)) return false;
        if (m & MoveCapture) {
            if (target == NoPieceCode || pieceType(target) == King) return false;
        } else if (target != NoPieceCode) {
            return false;
        }
        if (!(movePattern[from][to] & (1 << type))) return false;
        if (type >= Bishop && type <= Queen && (segment[from][to] & ~bit(from) & ~bit(to) & occ))
            return false;
        if (InCheck && type != King && !(evasionMask & bit(to))) return false;
    }
    return InCheck ? isLegalEvasionFor<Us>(m, pinned) : isLegalFor<Us>(m, pinned);
}

bool Board::isValidMove(Move m, Bitboard pinned) const {
    return forColor(sideToMove, [&](auto us) { return isValidFor<us, false, false>(m, pinned); });
}

bool Board::isValidMoveInCheck(Move m, Bitboard pinned) const {
    return forColor(sideToMove, [&](auto us) { return isValidFor<us, true, false>(m, pinned); });
}

bool Board::isValidKiller(Move m, Bitboard pinned) const {
    return forColor(sideToMove, [&](auto us) { return isValidFor<us, false, true>(m, pinned); });
}

bool Board::isValidKillerInCheck(Move m, Bitboard pinned) const {
    return forColor(sideToMove, [&](auto us) { return isValidFor<us, true, true>(m, pinned); });
}

bool Board::isValidMove(Move m) const {
    Bitboard pinned = pinnedPieces(sideToMove, kingSquare[sideToMove]);
    return inCheck ? isValidMoveInCheck(m, pinned) : isValidMove(m, pinned);
}

int Board::genLegal(Move* list) const {
    Bitboard pinned = pinnedPieces(sideToMove, kingSquare[sideToMove]);
    Move pseudo[MaxMoves];
    if (inCheck)
        return appendLegal(list, 0, pseudo, genEvasions(pseudo),
                           [&](Move m) { return isLegalEvasion(m, pinned); });
    auto legal = [&](Move m) { return isLegal(m, pinned); };
    int n = appendLegal(list, 0, pseudo, genCaptures(pseudo), legal);
    if (castleRights[sideToMove]) {
        if (Move m = canCastle(true)) list[n++] = m;
        if (Move m = canCastle(false)) list[n++] = m;
    }
    return appendLegal(list, n, pseudo, genQuiets(pseudo), legal);
}

// Counts what genLegal would list, by set operations:
// unpinned pieces and pawns count their target sets at once; pinned ones keep
// the targets on their pin line; king moves, en passant and castling are
// tested one by one. In check, the evasions are generated and tested.
template <Color Us> int Board::countLegalMovesFor() const {
    constexpr Color Them = ~Us;
    Square k = kingSquare[Us];
    if (inCheck) {
        Move list[MaxMoves];
        int n = genEvasionsFor<Us>(list), legal = 0;
        Bitboard pinned = pinnedPieces<Us>(k);
        for (int i = 0; i < n; ++i) legal += isLegalEvasionFor<Us>(list[i], pinned);
        return legal;
    }
    Bitboard occ = occupancy(), own = colorBb[Us], enemies = colorBb[Them], empty = ~occ;
    Bitboard pinned = pinnedPieces<Us>(k);
    int n = 0;

    Bitboard knights = pieces(Knight, Us) & ~pinned;
    while (knights) n += popCount(knightAttacks[popLsb(knights)] & ~own);
    Bitboard diag = (pieces(Bishop, Us) | pieces(Queen, Us));
    while (diag) {
        Square s = popLsb(diag);
        Bitboard targets = bishopAttacks(s, occ) & ~own;
        if (pinned & bit(s)) targets &= rayThrough[k][s];
        n += popCount(targets);
    }
    Bitboard line = (pieces(Rook, Us) | pieces(Queen, Us));
    while (line) {
        Square s = popLsb(line);
        Bitboard targets = rookAttacks(s, occ) & ~own;
        if (pinned & bit(s)) targets &= rayThrough[k][s];
        n += popCount(targets);
    }

    // Pawns: one step forward is a shift by 8; the last rank counts four promotions.
    constexpr Bitboard LastRank = Us == White ? 0xFFull : 0xFFull << 56;
    constexpr Bitboard ThirdRank = Us == White ? 0xFFull << 40 : 0xFFull << 16;
    auto ahead = [](Bitboard b) { return Us == White ? b >> 8 : b << 8; };
    Bitboard pawns = pieces(Pawn, Us);
    Bitboard free = pawns & ~pinned;
    Bitboard single = ahead(free) & empty;
    Bitboard twice = ahead(single & ThirdRank) & empty;
    Bitboard towardsA = Us == White ? (free & ~fileMask[0]) >> 9 : (free & ~fileMask[0]) << 7;
    Bitboard towardsH = Us == White ? (free & ~fileMask[7]) >> 7 : (free & ~fileMask[7]) << 9;
    towardsA &= enemies;
    towardsH &= enemies;
    n += popCount(single & ~LastRank) + 4 * popCount(single & LastRank) + popCount(twice);
    n += popCount(towardsA & ~LastRank) + 4 * popCount(towardsA & LastRank);
    n += popCount(towardsH & ~LastRank) + 4 * popCount(towardsH & LastRank);
    Bitboard pinnedPawns = pawns & pinned;
    while (pinnedPawns) {
        Square s = popLsb(pinnedPawns);
        Bitboard targets = pawnAttacks[Us][s] & enemies;
        Square front = s + forward(Us);
        if (!(occ & bit(front))) {
            targets |= bit(front);
            if (rowOf(s) == pawnStartRow(Us) && !(occ & bit(front + forward(Us))))
                targets |= bit(front + forward(Us));
        }
        targets &= rayThrough[k][s];
        n += popCount(targets & ~LastRank) + 4 * popCount(targets & LastRank);
    }
    if (epSquare) {
        Square ep = Square(epSquare);
        Bitboard takers = pawnAttacks[Them][ep] & pawns;
        while (takers) n += !epExposesKing<Us>(*this, popLsb(takers), ep);
    }

    Bitboard kingTargets = kingAttacks[k] & ~own;
    while (kingTargets) n += !attackedBy<Them>(*this, popLsb(kingTargets), occ);
    if (castleRights[Us]) n += (canCastleFor<Us>(true) != 0) + (canCastleFor<Us>(false) != 0);
    return n;
}

int Board::countLegalMoves() const {
    return forColor(sideToMove, [&](auto us) { return countLegalMovesFor<us>(); });
}

} // namespace quill
