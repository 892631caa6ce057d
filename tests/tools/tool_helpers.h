// Helpers of the tool tests: scratch files and positions reached by moves in
// coordinates (read without the SAN reader the tools use).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/board.h"
#include "core/notation.h"
#include "engine/engine.h"

namespace quill::tooltest {

// A fresh scratch directory per test, removed with the object.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        static int serial = 0;
        path = std::filesystem::path(::testing::TempDir()) /
               ("quill_tools_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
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

inline void playCoord(Board& board, const std::string& coord) {
    Move m = findLegalMove(board, parseMoveAt(board, coord.c_str()));
    ASSERT_NE(m, 0u) << coord << " in " << board.fen();
    UndoInfo undo;
    board.play(m, undo);
}

// The FEN after each move (the move number counted on after Black's move).
inline std::vector<std::string> fensAfter(const std::string& startFen,
                                          const std::vector<std::string>& coords) {
    Board board;
    board.reset();
    if (!startFen.empty()) {
        EXPECT_TRUE(board.fromFen(startFen)) << startFen;
    }
    std::vector<std::string> fens;
    for (const std::string& c : coords) {
        playCoord(board, c);
        if (board.sideToMove == White) board.nextMoveNumber();
        fens.push_back(board.fen());
    }
    return fens;
}

} // namespace quill::tooltest
