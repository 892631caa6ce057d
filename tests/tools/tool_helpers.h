// Helpers of the tool tests: positions reached by moves in coordinates (read
// without the SAN reader the tools use).
#pragma once

#include <string>
#include <vector>

#include "../support/test_support.h"

namespace quill::test {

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

} // namespace quill::test
