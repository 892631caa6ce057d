// The search benchmark: eight fixed positions to depth 13 with a fresh
// search and a private 1 MB table, one thread. Its node count is the
// search's signature: a change not meant to alter the search leaves it alone.
// Other table sizes, thread counts and depths measure other things (the
// node count of several threads varies from run to run).
#pragma once

#include <cstdint>

namespace quill {

namespace nnue {
struct Network;
}

constexpr int BenchDepth = 13;
constexpr int BenchPositionCount = 8;
extern const char* const BenchPositions[BenchPositionCount];

constexpr int32_t BenchHashMb = 1;

struct BenchSettings {
    int32_t hashMb = BenchHashMb;
    int32_t threads = 1;
    int depth = BenchDepth;
    const nnue::Network* network = nullptr; // evaluates instead of the classical evaluation
};

struct BenchResult {
    bool tableAllocated = true; // false: the table of that size could not be had, nothing ran
    uint64_t nodes = 0;
    uint64_t ms = 0; // wall time, at least 1
    uint64_t nps = 0;
    // False when the table or a position could not be set up: the count is
    // then no signature.
    bool complete = true;
};

// Runs the benchmark synchronously on the calling thread (and its helpers),
// without output.
BenchResult runBench(const BenchSettings& settings = {});

} // namespace quill
