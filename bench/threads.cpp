// Parallel search benchmark: nodes per second at 1, 2, 4, 8 and 16 threads on a
// few positions for a fixed time each, then the time to reach a fixed depth,
// both with the speed-up over one thread. The processor time the threads got
// is shown beside it: nodes per processor second that fall with more threads
// mean the threads get in each other's way (shared lines, memory), while a
// wall-clock speed-up below the thread count at a steady per-second rate
// means they did not get a processor each (a busy machine). Finally (not on
// Windows) the deepest stack a search thread used, measured on a painted stack.
//
//   bench-threads [ms per position (default 2000)] [depth (default 14)]
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/bitboard.h"
#include "core/board.h"
#include "core/psqt.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/tt.h"
#include "usage.h"

using namespace quill;

namespace {

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24",
    "8/1P2Qr1k/2b3pp/2pBp3/5q2/1N2R3/6KP/8 w - - 5 54",
};
constexpr int PositionCount = int(std::size(Positions));
const int ThreadCounts[] = {1, 2, 4, 8, 16};

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A main search with its helpers and a private 64 MB table.
struct Rig {
    TransTable tt;
    std::unique_ptr<Search> search = std::make_unique<Search>();
    std::unique_ptr<HelperPool> pool;

    explicit Rig(int threads) {
        if (!tt.resize(uint64_t(64) << 20)) {
            std::fputs("bench-threads: no memory for a 64 MB table\n", stderr);
            std::exit(1);
        }
        search->setTable(&tt);
        pool = std::make_unique<HelperPool>(*search);
        search->setHelpers(pool.get());
        pool->setHelperCount(uint32_t(threads - 1));
    }
    ~Rig() { pool.reset(); }

    // Searches one position from fresh tables; returns nodes and seconds.
    std::pair<uint64_t, double> run(const char* fen, const SearchLimits& limits) {
        search->clearTables();
        Board board;
        if (!board.fromFen(fen)) return {0, 0.0};
        search->setRoot(board);
        double start = nowSeconds();
        search->run(limits);
        return {search->totalNodes(), nowSeconds() - start};
    }
};

#if !defined(_WIN32)
// Stack use: a search on a thread whose stack was filled with a pattern;
// the untouched part is found from the far end.
struct StackProbe {
    static constexpr size_t Size = size_t(16) << 20;
    static constexpr uint8_t Paint = 0xA5;
    const char* fen;
    int depth;
    uint32_t selDepth = 0;

    static void* body(void* self) {
        auto* probe = static_cast<StackProbe*>(self);
        Rig rig(1);
        SearchLimits limits;
        limits.depth = int8_t(probe->depth);
        rig.run(probe->fen, limits);
        probe->selDepth = rig.search->highestSelDepth();
        return nullptr;
    }

    size_t measure() {
        void* stack = nullptr;
        if (posix_memalign(&stack, 4096, Size) != 0) return 0;
        std::memset(stack, Paint, Size);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, stack, Size);
        pthread_t id;
        size_t used = 0;
        if (pthread_create(&id, &attributes, body, this) == 0) {
            pthread_join(id, nullptr);
            // Stacks grow downwards: the lowest touched byte marks the high-water line.
            const uint8_t* bytes = static_cast<const uint8_t*>(stack);
            size_t untouched = 0;
            while (untouched < Size && bytes[untouched] == Paint) ++untouched;
            used = Size - untouched;
        }
        pthread_attr_destroy(&attributes);
        std::free(stack);
        return used;
    }
};

#endif

} // namespace

int main(int argc, char** argv) {
    int ms = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
    int depth = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 60) : 14;
    initTables();
    if (!initSlidingTables()) return 1;
    initZobrist();
    initPsqTable();

    std::printf("Fixed time: %d ms per position, %d positions\n", ms, PositionCount);
    std::printf("%8s %14s %12s %9s %10s %14s\n", "threads", "nodes", "nps", "speed-up", "cpu-s",
                "nodes/cpu-s");
    double baseNps = 0;
    for (int threads : ThreadCounts) {
        Rig rig(threads);
        SearchLimits limits;
        limits.softTime = limits.hardTime = ms;
        limits.fixedTime = true;
        uint64_t nodes = 0;
        double seconds = 0;
        double cpuStart = processorSeconds();
        for (const char* fen : Positions) {
            auto [n, s] = rig.run(fen, limits);
            nodes += n;
            seconds += s;
        }
        double cpu = processorSeconds() - cpuStart;
        double nps = double(nodes) / std::max(seconds, 1e-9);
        if (threads == 1) baseNps = nps;
        std::printf("%8d %14llu %12.0f %8.2fx %10.2f %14.0f\n", threads, (unsigned long long)nodes,
                    nps, nps / baseNps, cpu, double(nodes) / std::max(cpu, 1e-9));
    }

    std::printf("\nTime to depth %d, summed over the positions\n", depth);
    std::printf("%8s %10s %9s\n", "threads", "seconds", "speed-up");
    double baseSeconds = 0;
    for (int threads : ThreadCounts) {
        Rig rig(threads);
        SearchLimits limits;
        limits.depth = int8_t(depth);
        double seconds = 0;
        for (const char* fen : Positions) seconds += rig.run(fen, limits).second;
        if (threads == 1) baseSeconds = seconds;
        std::printf("%8d %10.3f %8.2fx\n", threads, seconds, baseSeconds / seconds);
    }

#if defined(_WIN32)
    // Windows threads always run on a stack the system allocates.
    std::printf("\nStack use of a search thread: not measured on Windows\n");
#else
    // The deepest line reached tells the cost of a ply; a search may go down
    // to 240 plies, so that is what the stack must hold.
    size_t perPly = 0, deepest = 0;
    uint32_t deepestPly = 0;
    for (const char* fen : Positions) {
        StackProbe probe{fen, depth};
        size_t used = probe.measure();
        deepest = std::max(deepest, used);
        deepestPly = std::max(deepestPly, probe.selDepth);
        if (probe.selDepth > 0) perPly = std::max(perPly, used / probe.selDepth);
    }
    std::printf("\nDeepest stack of a search thread: %zu KB at a selective depth of %u plies\n",
                deepest / 1024, deepestPly);
    std::printf("About %zu bytes a ply: %zu KB for 240 plies; threads get %zu KB\n", perPly,
                perPly * 240 / 1024, ThreadStackSize / 1024);
#endif
    freeSlidingTables();
    return 0;
}
