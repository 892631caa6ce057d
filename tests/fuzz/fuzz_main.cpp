// libFuzzer entry point of one target, named when the program is built
// (QUILL_FUZZ_TARGET, a name from the table in fuzz_support.cpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bitboard.h"
#include "core/board.h"
#include "eval/eval.h"
#include "eval/startup.h"
#include "fuzz_targets.h"

namespace {
int (*target)(const uint8_t*, size_t) = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    for (int i = 0; i < quill::fuzz::fuzzTargetCount; ++i)
        if (std::strcmp(quill::fuzz::fuzzTargets[i].name, QUILL_FUZZ_TARGET) == 0)
            target = quill::fuzz::fuzzTargets[i].run;
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", QUILL_FUZZ_TARGET);
        std::abort();
    }
    if (!quill::initGlobalTables()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return target(data, size);
}
