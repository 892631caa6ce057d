#include "tools/perft.h"

#include "search/cooperative.h"
#include "search/movepicker.h"
#include "search/search.h"

namespace quill {

// The last ply only counts: Board::countLegalMoves gives the number of moves
// that the legal-move generator would hand out (the tests hold the two equal).
uint64_t perft(Board& board, int depth) {
    if (depth <= 1) return uint64_t(board.countLegalMoves());
    MoveGen gen(board);
    uint64_t nodes = 0;
    // Taken once for the level: it describes the position before any move, and unmaking restores
    // that position before each further use.
    const Bitboard discoverers = gen.discoverers();
    UndoInfo undo;
    while (Move m = gen.next()) {
        // The check test is an argument, so it is evaluated on the board before the move is made.
        board.makeMove(m, undo, board.givesCheck(m, discoverers));
        // The ply above the last counts its children directly, without a call.
        nodes += depth == 2 ? uint64_t(board.countLegalMoves()) : perft(board, depth - 1);
        // The undo record is reused by the next move, so each move must be taken back before
        // another is made.
        board.unmakeMove(undo);
    }
    return nodes;
}

// Subtrees of this depth are counted without a look at the stop flag: a few
// million leaves at most, some milliseconds.
constexpr int UnstoppableDepth = 4;

uint64_t perft(Board& board, int depth, const std::atomic<bool>& stop, bool& complete) {
    complete = !stop.load(std::memory_order_relaxed);
    if (!complete) return 0;
    if (depth <= UnstoppableDepth) return perft(board, depth);
    // Where threads take turns, the command loop gets its turn between subtrees.
    cooperative::pauseIfDue(clockMs());
    MoveGen gen(board);
    uint64_t nodes = 0;
    const Bitboard discoverers = gen.discoverers();
    UndoInfo undo;
    while (Move m = gen.next()) {
        board.makeMove(m, undo, board.givesCheck(m, discoverers));
        nodes += perft(board, depth - 1, stop, complete);
        board.unmakeMove(undo);
        if (!complete) break;
    }
    return nodes;
}

// A count holds only for its depth, so the two change together. Twins must agree; when just one of
// a pair fails, suspect code that treats the colours differently.
const PerftCase perftSelfTest[] = {
    {"8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", 6, 824064},
    {"8/8/1k6/8/2pP4/8/5BK1/8 b - d3 0 1", 6, 824064},
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467},
    {"8/5k2/8/2Pp4/2B5/1K6/8/8 w - d6 0 1", 6, 1440467},
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, 661072},
    {"4k2r/8/8/8/8/8/8/5K2 b k - 0 1", 6, 661072},
    {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, 803711},
    {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", 6, 803711},
    {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206},
    {"r3k2r/7b/8/8/8/8/1B4BQ/R3K2R b KQkq - 0 1", 4, 1274206},
    {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476},
    {"r3k2r/8/5Q2/8/8/3q4/8/R3K2R w KQkq - 0 1", 4, 1720476},
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001},
    {"3K4/8/8/8/8/8/4p3/2k2R2 b - - 0 1", 6, 3821001},
    {"8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, 1004658},
    {"5K2/8/1Q6/2N5/8/1p2k3/8/8 w - - 0 1", 5, 1004658},
    {"4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 6, 217342},
    {"8/k7/8/8/8/8/1p6/4K3 b - - 0 1", 6, 217342},
    {"8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
    {"8/8/8/8/8/k7/p1K5/8 b - - 0 1", 6, 92683},
    {"K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217},
    {"8/8/8/8/8/p7/8/k1K5 b - - 0 1", 6, 2217},
    {"8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584},
    {"8/8/8/8/1k6/8/K1p5/8 b - - 0 1", 7, 567584},
    {"8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527},
    {"8/5k2/8/5N2/5Q2/2K5/8/8 w - - 0 1", 4, 23527},
    {nullptr, 0, 0},
};

} // namespace quill
