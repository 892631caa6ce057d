// Perft speed: million leaves per second on fixed positions, each count
// checked against its known value. If Debian's stockfish is installed, its
// own "go perft 6" from the start position runs in the same program, timed
// from the command to its node line, for a side-by-side ratio.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bitboard.h"
#include "core/board.h"
#include "eval/startup.h"
#include "tools/perft.h"

#if defined(__unix__)
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace quill;

namespace {

struct BenchPosition {
    const char* name;
    const char* fen;
    int depth;
    uint64_t count;
};

const BenchPosition Positions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5,
     193690690},
    {"chess960", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 6, 227689589},
};

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

#if defined(__unix__)
// Runs the reference engine's start-position perft 6; returns its rate in
// million leaves per second, or 0 when it cannot be run.
double referencePerft(const char* path) {
    if (access(path, X_OK) != 0) return 0;
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return 0;
    if (pipe(fromChild) != 0) {
        close(toChild[0]), close(toChild[1]);
        return 0;
    }
    pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]), close(fromChild[0]);
        execl(path, path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]), close(fromChild[1]);
    FILE* in = fdopen(fromChild[0], "r");
    FILE* out = fdopen(toChild[1], "w");
    if (!in || !out) return 0;
    auto send = [&](const char* line) {
        std::fputs(line, out);
        std::fflush(out);
    };
    // Reads lines until one starts with `prefix`; returns it, or "" at the end.
    auto waitFor = [&](const char* prefix) {
        char line[512];
        while (std::fgets(line, sizeof line, in))
            if (std::strncmp(line, prefix, std::strlen(prefix)) == 0) return std::string(line);
        return std::string();
    };
    send("uci\n");
    waitFor("uciok");
    send("isready\n");
    waitFor("readyok");
    double start = nowSeconds();
    send("position startpos\ngo perft 6\n");
    std::string result = waitFor("Nodes searched");
    double elapsed = nowSeconds() - start;
    send("quit\n");
    std::fclose(out);
    std::fclose(in);
    waitpid(pid, nullptr, 0);
    size_t colon = result.find(':');
    if (colon == std::string::npos) return 0;
    double nodes = std::strtod(result.c_str() + colon + 1, nullptr);
    std::printf("%-10s depth %d %12.0f nodes %8.0f ms %8.1f Mnps  (reference engine)\n",
                "stockfish", 6, nodes, elapsed * 1000, nodes / elapsed / 1e6);
    return nodes / elapsed / 1e6;
}
#endif

} // namespace

int main() {
    if (!initGlobalTables()) return 1;

    [[maybe_unused]] double startRate = 0;
    bool allOk = true;
    for (const auto& p : Positions) {
        Board b;
        if (!b.fromFen(p.fen)) return 1;
        double start = nowSeconds();
        uint64_t n = perft(b, p.depth);
        double elapsed = nowSeconds() - start;
        double rate = double(n) / elapsed / 1e6;
        if (p.depth == 6 && std::strcmp(p.name, "start") == 0) startRate = rate;
        bool ok = n == p.count;
        allOk = allOk && ok;
        std::printf("%-10s depth %d %12llu nodes %8.0f ms %8.1f Mnps  %s\n", p.name, p.depth,
                    static_cast<unsigned long long>(n), elapsed * 1000, rate,
                    ok ? "ok" : "WRONG COUNT");
    }
#if defined(__unix__)
    double reference = referencePerft("/usr/games/stockfish");
    if (reference > 0)
        std::printf("start position: %.2f times the reference engine's rate\n",
                    startRate / reference);
    else
        std::printf("reference engine not installed (apt-get install stockfish): no comparison\n");
#endif
    return allOk ? 0 : 1;
}
