// Moves as text: coordinate notation (e2e4, e7e8q, "0000"; castling as the
// king's move, as king-takes-rook or as O-O), SAN (Nbd2, exd5, e8=Q+, O-O-O#)
// and a text drawing of the board.
//
// Readers take a cursor into a NUL-terminated text and advance it over what
// they consume; on failure they return 0 and leave it where it was. They
// never read past the terminating NUL. What they return is a candidate: a
// move from outside is played only after Board::isValidMove accepts it.
#pragma once

#include <string>

#include "core/board.h"

namespace quill {

// Squares and an optional promotion letter; no flags, no position.
Move parseCoordMove(const char*& cursor);
// Coordinates (or O-O / O-O-O) read against a position: capture, en-passant
// and castling flags set; e1g1, e1h1 and O-O name the same castling move.
Move parseMove(const Board& board, const char*& cursor);
// The same without moving the caller's cursor.
Move parseMoveAt(const Board& board, const char* text);
// Writes the move and returns the end of the text; no NUL is written. Move 0
// and the null move are "0000".
char* writeCoordMove(char* buffer, Move m, bool castleAsOO);
// Coordinate text in the style the position's castling flags ask for.
std::string formatMove(const Board& board, Move m);
// Plain coordinates: castling as the king's two-square step, or as the king
// taking its own rook when `kingTakesRook` (the rook named by the castling
// rights of the side to move, so `board` must be the position the move is
// played in).
std::string formatCoordMove(const Board& board, Move m, bool kingTakesRook);
// SAN of a legal move of the position.
std::string moveToSan(const Board& board, Move m);
// SAN or long algebraic text; the legal move it names, or 0.
Move parseSan(const Board& board, const char*& cursor);
// The board drawing and the FEN: 25 lines, each with its line feed.
std::string boardDrawing(const Board& board);

} // namespace quill
