// Runs the search benchmark and prints its signature and speed.
#include <cstdio>

#include "eval/startup.h"
#include "tools/bench.h"

int main() {
    if (!quill::initGlobalTables()) return 1;
    quill::BenchResult r = quill::runBench();
    std::printf("%llu nodes in %llu msec (%llu nps)\n", (unsigned long long)r.nodes,
                (unsigned long long)r.ms, (unsigned long long)r.nps);
    quill::freeGlobalTables();
    return r.complete ? 0 : 1;
}
