// Parallel search benchmark: nodes per second at 1, 2, 4, 8 and 14 threads on
// ten middlegame positions for a fixed time each, then the time to reach a
// fixed depth, both with the speed-up over one thread. The processor time the
// threads got is shown beside it: nodes per processor second that fall with
// more threads mean the threads get in each other's way (shared lines,
// memory), while a wall-clock speed-up below the thread count at a steady
// per-second rate means they did not get a processor each (a busy machine).
// A reference UCI engine (Stockfish, say) can run the same positions with
// the same thread counts and table size in the same run, each thread count
// of both engines one after the other. Then the memory a helper thread costs
// and (not on Windows) the deepest stack a search thread used, measured on a
// painted stack.
//
//   bench-threads [ms per position (default 2000)] [depth (default 14)]
//                 [thread counts (default 1,2,4,8,14)] [reference engine command]
#include <pthread.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/board.h"
#include "eval/eval.h"
#include "eval/startup.h"
#include "search/private_search.h"
#include "search/search.h"
#include "search/tt.h"
#include "usage.h"

using namespace quill;

namespace {

const char* const Positions[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24",
    "2kr2nr/pp1n1ppp/2p1p3/q7/1b1P1B2/P1N2Q1P/1PP1BPP1/R3K2R w KQ - 1 14",
    "r5n1/p2q3k/4b2p/3pB3/2PP1QpP/8/PP4P1/5RK1 w - - 1 28",
    "2kr1b1r/ppp3p1/5nbp/4B3/2P5/3P2Nq/PP2BP2/R2Q1RK1 b - - 0 16",
    "r2q1rk1/pp2ppbp/2p2np1/6B1/3PP1b1/Q1P2N2/P4PPP/3RKB1R b K - 0 13",
    "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R w KQ - 0 8",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R b KQ - 3 6",
    "r2qr1k1/1b1nbppp/p2p1n2/1p2p3/3PP3/1BP2N1P/PP1N1PP1/R1BQR1K1 w - - 0 13",
};
constexpr int PositionCount = int(std::size(Positions));
constexpr int TableMb = 64;

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A main search with its helpers and a private table of TableMb.
struct Rig {
    PrivateSearch own;

    explicit Rig(int threads) : own(uint64_t(TableMb) << 20, threads) {
        if (!own.ready()) {
            std::fprintf(stderr, "bench-threads: no memory for a %d MB table\n", int(TableMb));
            std::exit(1);
        }
    }

    // Searches one position from fresh tables; returns nodes and seconds.
    std::pair<uint64_t, double> run(const char* fen, const SearchLimits& limits) {
        own.clear();
        Board board;
        if (!board.fromFen(fen)) return {0, 0.0};
        double start = nowSeconds();
        own.run(board, limits);
        return {own.search().totalNodes(), nowSeconds() - start};
    }
};

#if !defined(_WIN32)
// A UCI engine on two pipes, started by the shell.
class Reference {
  public:
    explicit Reference(const char* command) {
        int toEngine[2], fromEngine[2];
        if (pipe(toEngine) != 0 || pipe(fromEngine) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(toEngine[0], 0);
            dup2(fromEngine[1], 1);
            close(toEngine[1]);
            close(fromEngine[0]);
            execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toEngine[0]);
        close(fromEngine[1]);
        in = fdopen(fromEngine[0], "r");
        out = fdopen(toEngine[1], "w");
        send("uci");
        ok = waitFor("uciok") != nullptr;
    }
    ~Reference() {
        if (out) {
            send("quit");
            std::fclose(out);
        }
        if (in) std::fclose(in);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
    bool ready() const { return ok; }

    void send(const std::string& line) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
    }
    // Reads up to the line that starts with `prefix`; the last "nodes N" of
    // an info line goes to `nodes`.
    const char* waitFor(const char* prefix, uint64_t* nodes = nullptr) {
        while (std::fgets(buffer, sizeof buffer, in)) {
            if (nodes && std::strncmp(buffer, "info ", 5) == 0)
                if (const char* n = std::strstr(buffer, " nodes "))
                    *nodes = std::strtoull(n + 7, nullptr, 10);
            if (std::strncmp(buffer, prefix, std::strlen(prefix)) == 0) return buffer;
        }
        return nullptr;
    }
    void setup(int threads) {
        send("setoption name Threads value " + std::to_string(threads));
        send("setoption name Hash value " + std::to_string(TableMb));
    }
    // One search from a fresh table; returns nodes and seconds.
    std::pair<uint64_t, double> run(const char* fen, const std::string& go) {
        send("ucinewgame");
        send(std::string("position fen ") + fen);
        send("isready");
        waitFor("readyok");
        uint64_t nodes = 0;
        double start = nowSeconds();
        send(go);
        waitFor("bestmove", &nodes);
        return {nodes, nowSeconds() - start};
    }

  private:
    pid_t pid = -1;
    FILE* in = nullptr;
    FILE* out = nullptr;
    bool ok = false;
    char buffer[65536];
};
#else
// No reference engine on Windows.
class Reference {
  public:
    explicit Reference(const char*) {}
    bool ready() const { return false; }
    void setup(int) {}
    std::pair<uint64_t, double> run(const char*, const std::string&) { return {0, 0}; }
};
#endif

#if defined(__linux__)
// Resident memory of the process, kilobytes.
long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}
#endif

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
        probe->selDepth = rig.own.search().highestSelDepth();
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

std::vector<int> threadCounts(const char* text) {
    std::vector<int> counts;
    for (const char* p = text; *p;) {
        int n = std::atoi(p);
        if (n >= 1 && n <= int(MaxSearchThreads)) counts.push_back(n);
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return counts;
}

// The rows of one measurement for Quill and, when it runs, the reference:
// nodes and seconds summed over the positions, processor seconds of Quill.
struct Row {
    int threads;
    uint64_t nodes = 0, refNodes = 0;
    double seconds = 0, refSeconds = 0, cpu = 0;
};

} // namespace

int main(int argc, char** argv) {
    int ms = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
    int depth = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 60) : 14;
    std::vector<int> counts = threadCounts(argc > 3 ? argv[3] : "1,2,4,8,14");
    if (counts.empty()) counts = {1};
    std::unique_ptr<Reference> reference;
    if (argc > 4) {
        reference = std::make_unique<Reference>(argv[4]);
        if (!reference->ready()) {
            std::fprintf(stderr, "bench-threads: the reference engine does not answer \"uci\"\n");
            return 1;
        }
    }
    const bool withReference = reference != nullptr;
    if (!initGlobalTables()) return 1;

    // Both engines at each thread count, one after the other, so that a
    // change in the machine's load meets both alike.
    auto measure = [&](int threads, const SearchLimits& limits, const std::string& go) {
        Row row{threads};
        Rig rig(threads);
        double cpuStart = processorSeconds();
        for (const char* fen : Positions) {
            auto [n, s] = rig.run(fen, limits);
            row.nodes += n;
            row.seconds += s;
        }
        row.cpu = processorSeconds() - cpuStart;
        if (withReference) {
            reference->setup(threads);
            for (const char* fen : Positions) {
                auto [n, s] = reference->run(fen, go);
                row.refNodes += n;
                row.refSeconds += s;
            }
        }
        return row;
    };

    std::printf("Fixed time: %d ms per position, %d positions, %d MB table\n", ms, PositionCount,
                TableMb);
    std::printf("%8s %14s %12s %9s %10s %14s", "threads", "nodes", "nps", "speed-up", "cpu-s",
                "nodes/cpu-s");
    if (withReference) std::printf(" %12s %9s", "ref nps", "speed-up");
    std::printf("\n");
    double baseNps = 0, baseRefNps = 0;
    for (int threads : counts) {
        SearchLimits limits;
        limits.softTime = limits.hardTime = ms;
        limits.fixedTime = true;
        Row row = measure(threads, limits, "go movetime " + std::to_string(ms));
        double nps = double(row.nodes) / std::max(row.seconds, 1e-9);
        double refNps = double(row.refNodes) / std::max(row.refSeconds, 1e-9);
        if (baseNps == 0) baseNps = nps, baseRefNps = refNps;
        std::printf("%8d %14llu %12.0f %8.2fx %10.2f %14.0f", threads,
                    (unsigned long long)row.nodes, nps, nps / baseNps, row.cpu,
                    double(row.nodes) / std::max(row.cpu, 1e-9));
        if (withReference)
            std::printf(" %12.0f %8.2fx", refNps, refNps / std::max(baseRefNps, 1e-9));
        std::printf("\n");
    }

    std::printf("\nTime to depth %d, summed over the positions\n", depth);
    std::printf("%8s %10s %9s", "threads", "seconds", "speed-up");
    if (withReference) std::printf(" %12s %9s", "ref seconds", "speed-up");
    std::printf("\n");
    double baseSeconds = 0, baseRefSeconds = 0;
    for (int threads : counts) {
        SearchLimits limits;
        limits.depth = int8_t(depth);
        Row row = measure(threads, limits, "go depth " + std::to_string(depth));
        if (baseSeconds == 0) baseSeconds = row.seconds, baseRefSeconds = row.refSeconds;
        std::printf("%8d %10.3f %8.2fx", threads, row.seconds, baseSeconds / row.seconds);
        if (withReference)
            std::printf(" %12.3f %8.2fx", row.refSeconds,
                        baseRefSeconds / std::max(row.refSeconds, 1e-9));
        std::printf("\n");
    }

    // What a helper costs: its Search (with the root list and the tables of
    // the move ordering) and the evaluation caches it fills, plus the part of
    // its stack it touches. The resident set shows the total for the
    // largest thread count after a search.
    std::printf("\nA helper's Search object: %zu KB, its evaluation caches: %llu KB\n",
                sizeof(Search) / 1024,
                (unsigned long long)((DefaultEvalCacheBytes + DefaultPawnHashBytes) / 1024));
#if defined(__linux__)
    {
        const int most = *std::max_element(counts.begin(), counts.end());
        long before = residentKb();
        Rig rig(most);
        SearchLimits limits;
        limits.softTime = limits.hardTime = std::min(ms, 1000);
        limits.fixedTime = true;
        rig.run(Positions[0], limits);
        long after = residentKb();
        const long grown = after - before - long(TableMb) * 1024;
        std::printf("Resident with %d threads after a search, beside the table: %ld MB, %ld KB a "
                    "thread\n",
                    most, grown / 1024, grown / most);
    }
#endif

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
    freeGlobalTables();
    return 0;
}
