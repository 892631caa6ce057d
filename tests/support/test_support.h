// What the unit tests share: boards from FEN, squares by name, the legal
// moves of a position, moves in coordinates read with the engine's own
// reader, and scratch files. The helpers of one subsystem's tests (book
// images, flipped FENs, FENs along a line) build on these in the same
// namespace.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/board.h"
#include "core/game.h"
#include "core/notation.h"
#include "search/movepicker.h"

namespace quill::test {

// --- Positions and moves ---

// A board from a FEN the test expects to be accepted.
inline Board boardFromFen(const std::string& fen) {
    Board b;
    EXPECT_TRUE(b.fromFen(fen)) << fen;
    return b;
}

// "e4" to its square.
inline Square sq(const char* s) { return makeSquare(s[0] - 'a', '8' - s[1]); }

inline Bitboard discoverersOf(const Board& b) {
    return b.discoveredCandidates(b.sideToMove, b.kingSquare[~b.sideToMove]);
}

inline Bitboard pinnedOf(const Board& b) {
    return b.pinnedPieces(b.sideToMove, b.kingSquare[b.sideToMove]);
}

// Every legal move, in the staged generator's order.
inline std::vector<Move> legalMoves(const Board& b) {
    std::vector<Move> list;
    MoveGen gen(b);
    while (Move m = gen.next()) list.push_back(m);
    return list;
}

// A move in coordinates ("e2e4", "a7a8q", "e1g1") when it is legal here, else 0.
inline Move legalMove(const Board& board, const std::string& coord) {
    return findLegalMove(board, parseMoveAt(board, coord.c_str()));
}

inline void playMove(Board& board, Move m) {
    UndoInfo undo;
    board.play(m, undo);
}

// Plays a legal move given in coordinates; fails the test when it is not.
inline void playCoord(Board& board, const std::string& coord) {
    Move m = legalMove(board, coord);
    ASSERT_NE(m, 0u) << coord << " in " << board.fen();
    playMove(board, m);
}

// --- Scratch files ---

// A file name in the test scratch directory, unique per call.
inline std::string scratchPath(const std::string& stem) {
    static int serial = 0;
    return ::testing::TempDir() + "quill_" + stem + "_" + std::to_string(::getpid()) + "_" +
           std::to_string(++serial);
}

// A fresh scratch directory per test, removed with the object.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() : path(scratchPath("dir")) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
        out << text;
        return file(name);
    }
};

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace quill::test
