// Perft: the number of leaves of the legal-move tree of a position, the
// exactness check of move generation, make and unmake.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/board.h"

namespace quill {

// Depth 1..120. The board is changed during the call and restored before it
// returns. Nothing is allocated: each level keeps its generator and undo
// record on the stack, and the last level only counts.
uint64_t perft(Board& board, int depth);

// The same count, ended early once `stop` is set: it is read between
// subtrees small enough to be counted in moments. `complete` is false when
// the count was cut short (the nodes counted until then are returned).
uint64_t perft(Board& board, int depth, const std::atomic<bool>& stop, bool& complete);

// The built-in self-test: positions with known counts, each followed by its
// colour-mirrored twin; the table ends with an entry whose fen is null.
struct PerftCase {
    const char* fen;
    uint8_t depth;
    uint64_t count;
};
extern const PerftCase perftSelfTest[];

} // namespace quill
