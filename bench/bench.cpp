// Runs the search benchmark and prints its signature and speed.
#include <cstdio>

#include "core/bitboard.h"
#include "core/board.h"
#include "core/psqt.h"
#include "eval/eval.h"
#include "tools/bench.h"

// Sets up the shared tables, runs the benchmark once and prints its totals; exit status 1 means
// either that the sliding tables failed to initialise or that the run was incomplete.
int main() {
    quill::initTables();
    if (!quill::initSlidingTables()) return 1;
    quill::initZobrist();
    quill::initPsqTable();
    quill::initRecognisers();
    quill::BenchResult r = quill::runBench();
    std::printf("%llu nodes in %llu msec (%llu nps)\n", (unsigned long long)r.nodes,
                (unsigned long long)r.ms, (unsigned long long)r.nps);
    quill::freeSlidingTables();
    return r.complete ? 0 : 1;
}
