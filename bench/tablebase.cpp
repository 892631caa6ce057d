// Tablebase benchmark: nodes per processor second of a fixed-depth search,
// one thread, on middlegame positions (where no probe finds a table and the
// speed should not change) and on endgames whose captures lead into the
// tables, first without tables and then with the folder given, with the
// probes that found a position (tbhits).
//
//   bench-tablebase [folder of .rtbw/.rtbz files] [depth (default 12)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/bitboard.h"
#include "core/board.h"
#include "eval/eval.h"
#include "eval/startup.h"
#include "search/private_search.h"
#include "search/search.h"
#include "search/tablebase_search.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"
#include "usage.h"

using namespace quill;

namespace {

struct Group {
    const char* name;
    const char* positions[4];
};

const Group Groups[] = {
    {"middlegame",
     {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24",
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "8/1P2Qr1k/2b3pp/2pBp3/5q2/1N2R3/6KP/8 w - - 5 54"}},
    {"endgame",
     {"8/8/3k4/3p4/2PR4/3K4/8/4r3 w - - 0 1", "8/5k2/8/4PK2/8/8/3r4/4R3 b - - 0 1",
      "6k1/8/8/1p6/1P3R2/5K2/8/3r4 w - - 0 1", "8/8/4k3/8/2NnP3/4K3/8/8 w - - 0 1"}},
};

struct Figures {
    uint64_t nodes = 0, hits = 0;
    double seconds = 0;
};

Figures run(const Group& group, int depth) {
    PrivateSearch own(uint64_t(16) << 20);
    if (!own.ready()) return {};
    Figures f;
    for (const char* fen : group.positions) {
        own.clear();
        Board board;
        if (!board.fromFen(fen)) continue;
        SearchLimits limits;
        limits.depth = int8_t(depth);
        double start = processorSeconds();
        own.run(board, limits);
        f.seconds += processorSeconds() - start;
        f.nodes += own.search().totalNodes();
        f.hits += own.search().totalTablebaseHits();
    }
    return f;
}

void print(const char* tables, const Group& group, const Figures& f) {
    std::printf("%-8s %-11s %12llu %10.3f %12.0f %10llu\n", tables, group.name,
                (unsigned long long)f.nodes, f.seconds,
                f.seconds > 0 ? double(f.nodes) / f.seconds : 0.0, (unsigned long long)f.hits);
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "";
    const int depth = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 60) : 12;
    if (!initGlobalTables()) return 1;

    std::printf("depth %d, one thread, processor time\n", depth);
    std::printf("%-8s %-11s %12s %10s %12s %10s\n", "tables", "positions", "nodes", "cpu-s", "nps",
                "tbhits");
    for (const Group& group : Groups) print("none", group, run(group, depth));
    if (folder.empty()) return 0;
    // The searches probe these tables, as an engine's probe its own.
    tablebase::Tablebases tables;
    tablebaseSettings.tables.store(&tables, std::memory_order_release);
    tablebase::PathReport found = tables.setPath(folder);
    std::printf("%d tables, the largest of %d pieces\n", found.tables, found.largest);
    for (const Group& group : Groups) print("set", group, run(group, depth));
    tablebaseSettings.tables.store(nullptr, std::memory_order_release);
    freeGlobalTables();
    return 0;
}
