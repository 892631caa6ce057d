// The search benchmark.
#include "tools/bench.h"

#include "search/private_search.h"
#include "search/search.h"

namespace quill {

// Runs one private search over a fixed list of positions, emptying it before each so that no
// result leans on an earlier one, and adds up the nodes visited. Speed is worked out once, from
// the totals after the loop.
const char* const BenchPositions[BenchPositionCount] = {
    "2kr2nr/pp1n1ppp/2p1p3/q7/1b1P1B2/P1N2Q1P/1PP1BPP1/R3K2R w KQ - 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r5n1/p2q3k/4b2p/3pB3/2PP1QpP/8/PP4P1/5RK1 w - - 1",
    "2kr1b1r/ppp3p1/5nbp/4B3/2P5/3P2Nq/PP2BP2/R2Q1RK1 b - - 0",
    "3r4/8/8/P7/1P6/1K3kpR/8/8 b - - 0 70",
    "8/8/8/P7/1n6/1P4k1/3K2p1/6B1 w - - 5 71",
    "8/1P2Qr1k/2b3pp/2pBp3/5q2/1N2R3/6KP/8 w - - 5 54",
    "r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24",
};

BenchResult runBench(const BenchSettings& settings) {
    BenchResult result;
    // Widening before the shift keeps large tables from overflowing: 2048 MB is already 2^31
    // bytes.
    PrivateSearch own(uint64_t(settings.hashMb) << 20, settings.threads);
    if (!own.ready()) {
        result.tableAllocated = false;
        result.complete = false;
        return result;
    }
    own.search().setNetwork(settings.network);

    SearchLimits limits;
    limits.depth = int8_t(settings.depth);

    uint32_t start = clockMs();
    for (const char* fen : BenchPositions) {
        own.clear();
        Board board;
        board.reset();
        // An unreadable position is passed over while the others still run, so the node total is
        // then partial.
        if (!board.fromFen(fen)) {
            result.complete = false;
            continue;
        }
        // The position stands as a game would set it: the first of its game.
        own.run(board, limits);
        result.nodes += own.search().totalNodes();
    }
    result.ms = clockMs() - start;
    // A run too short for the millisecond clock would otherwise divide by zero below.
    if (result.ms == 0) result.ms = 1;
    result.nps = result.nodes * 1000 / result.ms;
    return result;
}

} // namespace quill
