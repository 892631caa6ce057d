// The change log of one move. makeMove records which board words and squares
// it changed, with their old values, plus a few flagged scalars; unmakeMove
// writes them back. The record does not know what kind of move was made, so
// one unmake serves every move, castling and the null move alike.
#pragma once

#include <cstdint>

namespace quill {

// Which optional scalars an UndoInfo holds.
constexpr uint32_t UndoPawnKey = 1; // savedPawnKey
constexpr uint32_t UndoNonPawn = 2; // savedNonPawn
constexpr uint32_t UndoKing = 4;    // savedKingSquare and savedInCheck
constexpr uint32_t UndoCastle = 8;  // savedCastle

struct UndoInfo {
    uint32_t flags;
    uint64_t savedKey;
    uint64_t savedPawnKey;
    // Old values of logged board words (Board::words index in wordIndex).
    // Seven at most: a capture-promotion made in check.
    uint64_t wordValue[7];
    int16_t savedPsqMid, savedPsqEnd;
    int16_t savedNonPawn[2];
    uint8_t wordIndex[7];
    uint8_t wordCount;
    // Old codes of logged squares; four at most (castling).
    uint8_t squareCode[4];
    uint8_t squareIndex[4];
    uint8_t savedEp;
    uint8_t squareCount;
    uint8_t savedHalfmove; // halfmoveClock before the move
    uint8_t savedCastle[2];
    uint8_t savedKingSquare;
    uint8_t savedInCheck;
};

} // namespace quill
