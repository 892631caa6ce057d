// Polyglot position keys and book-move coding.
#include "book/polyglot.h"

namespace quill {

namespace {

// Polyglot numbers squares from a1 upwards; the engine from a8 downwards.
constexpr int polyglotSquare(Square s) { return s ^ 56; }

} // namespace

uint64_t polyglotKey(const Board& board) {
    uint64_t key = 0;
    for (int s = 0; s < 64; ++s) {
        Piece p = board.squares[s];
        PieceType t = pieceType(p);
        if (t < Pawn || t > King) continue;
        // Kinds interleave the colours: black pawn 0, white pawn 1, black knight 2, ...
        int kind = 2 * (t - 1) + (pieceColor(p) == White ? 1 : 0);
        key ^= PolyglotRandom[64 * kind + polyglotSquare(Square(s))];
    }
    if (kingSideRookFile(board.castleRights[White]) >= 0)
        key ^= PolyglotRandom[PolyglotCastleOffset + 0];
    if (queenSideRookFile(board.castleRights[White]) >= 0)
        key ^= PolyglotRandom[PolyglotCastleOffset + 1];
    if (kingSideRookFile(board.castleRights[Black]) >= 0)
        key ^= PolyglotRandom[PolyglotCastleOffset + 2];
    if (queenSideRookFile(board.castleRights[Black]) >= 0)
        key ^= PolyglotRandom[PolyglotCastleOffset + 3];
    // The board keeps an en-passant square only when a pawn of the side to
    // move can capture there, which is exactly when Polyglot hashes it.
    if (board.epSquare)
        key ^= PolyglotRandom[PolyglotEnPassantOffset + fileOf(Square(board.epSquare))];
    if (board.sideToMove == White) key ^= PolyglotRandom[PolyglotTurnOffset];
    return key;
}

Move decodeBookMove(const Board& board, uint16_t bookMove) {
    Square to = Square((bookMove & 63) ^ 56);
    Square from = Square(((bookMove >> 6) & 63) ^ 56);
    int promo = (bookMove >> 12) & 7;
    if (promo > 4) return MoveNone; // no such piece: matches no legal move
    Piece mover = board.squares[from];
    Piece target = board.squares[to];
    if (pieceType(mover) == King && pieceType(target) == Rook &&
        pieceColor(target) == pieceColor(mover)) {
        int file = fileOf(to) < fileOf(from) ? 2 : 6;
        return makeMove(from, makeSquare(file, rowOf(from)), MoveCastling);
    }
    Move m = makeMove(from, to);
    if (promo) m |= Move(promo + 1) << 12;
    return m;
}

uint16_t encodeBookMove(const Board& board, Move move) {
    Square from = moveFrom(move);
    Square to = moveTo(move);
    if (isCastling(move)) {
        Color us = pieceColor(board.squares[from]);
        uint8_t rights = board.castleRights[us];
        int rookFile =
            isKingSideCastle(move) ? kingSideRookFile(rights) : queenSideRookFile(rights);
        if (rookFile >= 0) to = makeSquare(rookFile, rowOf(from));
    }
    uint16_t code = uint16_t(polyglotSquare(to) | polyglotSquare(from) << 6);
    int promo = movePromo(move);
    if (promo >= Knight) code |= uint16_t((promo - 1) << 12);
    return code;
}

} // namespace quill
