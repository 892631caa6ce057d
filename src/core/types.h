// Core value types: squares, colours, pieces, bitboards, moves, scores.
//
// Squares are numbered from Black's back rank down: 0 = a8, 7 = h8, 56 = a1,
// 63 = h1. file = sq & 7 (0 = a), row = sq >> 3 (0 = rank 8). Bit n of a
// bitboard is square n.
#pragma once

#include <cstdint>
#include <type_traits>

namespace quill {

using Bitboard = uint64_t;
using Score = int32_t;

enum Color : uint8_t { White = 0, Black = 1 };

constexpr Color operator~(Color c) { return Color(c ^ 1); }

// Calls f with the colour as a compile-time value, for the functions that
// are templates on the side to move:
//     return forColor(sideToMove, [&](auto us) { return workFor<us>(m); });
template <typename F> constexpr decltype(auto) forColor(Color c, F&& f) {
    if (c == White) return f(std::integral_constant<Color, White>{});
    return f(std::integral_constant<Color, Black>{});
}

enum PieceType : uint8_t {
    NoPiece = 0,
    Pawn = 1,
    Knight = 2,
    Bishop = 3,
    Rook = 4,
    Queen = 5,
    King = 6,
};

// Piece code: type | colour << 3. 0 is an empty square; 1..6 White, 9..14 Black.
// clang-format off
enum Piece : uint8_t {
    NoPieceCode = 0,
    WhitePawn = 1, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
    BlackPawn = 9, BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing,
};
// clang-format on

// Square 0..63; 255 is "no square" (a bit scan of an empty set).
// clang-format off
enum Square : uint8_t {
    SqA8 = 0, SqB8, SqC8, SqD8, SqE8, SqF8, SqG8, SqH8,
    SqA7, SqB7, SqC7, SqD7, SqE7, SqF7, SqG7, SqH7,
    SqA6, SqB6, SqC6, SqD6, SqE6, SqF6, SqG6, SqH6,
    SqA5, SqB5, SqC5, SqD5, SqE5, SqF5, SqG5, SqH5,
    SqA4, SqB4, SqC4, SqD4, SqE4, SqF4, SqG4, SqH4,
    SqA3, SqB3, SqC3, SqD3, SqE3, SqF3, SqG3, SqH3,
    SqA2, SqB2, SqC2, SqD2, SqE2, SqF2, SqG2, SqH2,
    SqA1, SqB1, SqC1, SqD1, SqE1, SqF1, SqG1, SqH1,
    SqNone = 255,
};
// clang-format on

constexpr Square operator+(Square s, int d) { return Square(int(s) + d); }
constexpr Square operator-(Square s, int d) { return Square(int(s) - d); }
constexpr Square operator^(Square s, int d) { return Square(int(s) ^ d); }
inline Square& operator++(Square& s) { return s = Square(int(s) + 1); }

constexpr int fileOf(Square s) { return s & 7; }
constexpr int rowOf(Square s) { return s >> 3; }
constexpr Square makeSquare(int file, int row) { return Square(file + 8 * row); }
// The same square seen from the other side: mirrors the rank, keeps the file.
constexpr Square flipSquare(Square s) { return Square(s ^ 56); }

constexpr PieceType pieceType(Piece p) { return PieceType(p & 7); }
constexpr Color pieceColor(Piece p) { return Color(p >> 3); }
constexpr Piece makePiece(PieceType t, Color c) { return Piece(t | c << 3); }

// Colour-relative geometry.
constexpr int forward(Color c) { return c == White ? -8 : 8; }
constexpr int backRow(Color c) { return c == White ? 7 : 0; }
constexpr int pawnStartRow(Color c) { return c == White ? 6 : 1; }
constexpr int promoFromRow(Color c) { return c == White ? 1 : 6; }
// Row counted from the colour's own side: 0 = own back rank, 7 = promotion rank.
constexpr int relativeRow(Color c, Square s) { return c == White ? 7 - rowOf(s) : rowOf(s); }

// Non-pawn material weight by piece type.
constexpr int16_t PieceWeight[7] = {0, 0, 3, 3, 5, 9, 0};

constexpr char PieceLetters[] = " PNBRQK";

// Move, 32 bits:
//   bits  0..5   from square
//   bits  6..11  to square
//   bits 12..14  promotion type (0 none, 2 knight .. 5 queen)
//   bit  15      castling (from = king, to = king's destination on file g or c)
//   bit  16      capture (every capture except en passant, promotions included)
//   bit  17      en passant (to = target square; bit 16 then clear)
//   bits 18..31  ordering score, written by move ordering only
// The identity of a move is move & MoveMask. 0 is "no move".
using Move = uint32_t;

constexpr Move MoveCastling = 0x8000;
constexpr Move MoveCapture = 0x10000;
constexpr Move MoveEnPassant = 0x20000;
constexpr Move MoveMask = 0x3FFFF;
constexpr Move MoveNone = 0;
// From h1 to h1, promotion field 1: never generated, marks a null move.
constexpr Move NullMove = 0x1FFF;

constexpr Square moveFrom(Move m) { return Square(m & 63); }
constexpr Square moveTo(Move m) { return Square((m >> 6) & 63); }
constexpr PieceType movePromo(Move m) { return PieceType((m >> 12) & 7); }
constexpr bool isCapture(Move m) { return (m & (MoveCapture | MoveEnPassant)) != 0; }
constexpr bool isCastling(Move m) { return (m & MoveCastling) != 0; }
constexpr bool isEnPassant(Move m) { return (m & MoveEnPassant) != 0; }
constexpr Move makeMove(Square from, Square to) { return Move(from) | Move(to) << 6; }
constexpr Move makeMove(Square from, Square to, Move flags) { return makeMove(from, to) | flags; }
// King-side castling has bit 2 of the destination file set (file g).
constexpr bool isKingSideCastle(Move m) { return (m & 0x100) != 0; }

// Castling-rights byte, one per colour: low nibble = king-side rook file + 1,
// high nibble = queen-side rook file + 1, 0 = right gone. 0x18 = files h and a.
constexpr int CastleIndexCount = 0x88 + 1;
constexpr int kingSideRookFile(uint8_t rights) { return (rights & 15) - 1; }
constexpr int queenSideRookFile(uint8_t rights) { return (rights >> 4) - 1; }

// Material signature: six bits per non-king kind, kind = (type - 1) * 2 + colour.
constexpr int materialKind(PieceType t, Color c) { return (t - 1) * 2 + c; }
constexpr uint64_t materialUnit(PieceType t, Color c) {
    return uint64_t(1) << (6 * materialKind(t, c));
}
constexpr int materialCount(uint64_t key, PieceType t, Color c) {
    return int((key >> (6 * materialKind(t, c))) & 63);
}

// Scores in centipawns from the side to move's view.
constexpr Score ScoreInfinity = 32511;
constexpr Score ScoreMateThreshold = 31511;
constexpr Score ScoreNone = -32768;

} // namespace quill
