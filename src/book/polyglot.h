// Polyglot position keys and book-move coding, the hashing that chess
// interfaces and published opening books share.
//
// Book move, 16 bits, squares numbered a1 = 0 .. h8 = 63:
//   bits  0..5   to square
//   bits  6..11  from square
//   bits 12..14  promotion (0 none, 1 knight, 2 bishop, 3 rook, 4 queen)
// Castling is written as the king moving onto its own rook (e1h1, e8a8).
#pragma once

#include <cstdint>

#include "core/board.h"
#include "core/types.h"

namespace quill {

constexpr int PolyglotRandomCount = 781;
extern const uint64_t PolyglotRandom[PolyglotRandomCount];

// Table offsets of the non-piece terms.
constexpr int PolyglotCastleOffset =
    768; // White king side, White queen side, Black king side, Black queen side
constexpr int PolyglotEnPassantOffset = 772; // + file of the en-passant square
constexpr int PolyglotTurnOffset = 780;      // White to move

uint64_t polyglotKey(const Board& board);

// The engine's move for a book move in this position: squares flipped to the
// engine's numbering, promotion type shifted, king-takes-own-rook turned into
// castling. No flags other than castling are set and legality is not tested.
Move decodeBookMove(const Board& board, uint16_t bookMove);

// The book move of an engine move in this position (the inverse of
// decodeBookMove on the low 15 bits; castling goes onto the castling rook).
uint16_t encodeBookMove(const Board& board, Move move);

} // namespace quill
