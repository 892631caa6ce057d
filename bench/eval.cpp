// Evaluation speed over a fixed set of positions: evaluations per second with
// both caches missing (every call computes the full score), with only the
// pawn hash warm (what most search nodes see), and with the evaluation cache
// warm (one probe per call). Prints a checksum of the scores so that runs can
// be compared.
//
// usage: bench-eval [seconds-per-figure]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/bitboard.h"
#include "core/board.h"
#include "eval/eval.h"
#include "eval/startup.h"

using namespace quill;

namespace {

const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1",
    "r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - - 0 1",
    "3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - 0 1",
    "2br2k1/2q3rn/p2NppQ1/2p1P3/Pp5R/4P3/1P3PPP/3R2K1 w - - 0 1",
    "r1b1kb1r/3q1ppp/pBp1pn2/8/Np3P2/5B2/PPP3PP/R2Q1RK1 w kq - 0 1",
    "4k1r1/2p3r1/1pR1p3/3pP2p/3P2qP/P4N2/1PQ4P/5R1K b - - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1",
    "7k/p7/1R5K/6r1/6p1/6P1/8/8 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/8/8/3K4/4P3/8 w - - 0 1",
    "8/8/8/8/8/2k5/8/KBN5 w - - 0 1",
    "4k3/pb6/8/8/8/8/PB6/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/R3K2r w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/2q3K1 w - - 0 1",
    "8/P3k3/8/8/7p/8/8/7K w - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
};

enum Mode { Cold, PawnsWarm, Warm };

// Evaluations per second over the position set for `seconds`.
double run(Eval& eval, const std::vector<Board>& boards, Mode mode, double seconds) {
    using Clock = std::chrono::steady_clock;
    long calls = 0, sink = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        for (int rep = 0; rep < 200; ++rep) {
            for (const Board& b : boards) {
                // Spoil the slots this call probes so that it cannot hit.
                if (mode != Warm) eval.evalCache.slot(b.key).key = ~b.key;
                if (mode == Cold) eval.pawnHash.slot(b.pawnKey).key = ~b.pawnKey;
                sink += eval.evaluate(b);
            }
        }
        calls += 200 * long(boards.size());
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    if (sink == 42) std::puts(""); // keeps the calls from being optimised away
    return calls / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(seconds > 0)) seconds = 1.0;
    if (!initGlobalTables()) {
        std::fputs("cannot allocate the attack tables\n", stderr);
        return 1;
    }

    std::vector<Board> boards;
    for (const char* fen : Fens) {
        Board b;
        if (!b.fromFen(fen)) {
            std::fprintf(stderr, "bad position: %s\n", fen);
            return 1;
        }
        boards.push_back(b);
    }

    static Eval eval;
    if (!eval.setEvalCacheSize(DefaultEvalCacheBytes) ||
        !eval.setPawnHashSize(DefaultPawnHashBytes)) {
        std::fputs("cannot allocate the caches\n", stderr);
        return 1;
    }
    eval.clearCaches();
    long checksum = 0;
    for (const Board& b : boards) checksum += eval.evaluate(b);
    std::printf("%zu positions, sum of scores %ld\n", boards.size(), checksum);
    const char* names[] = {"cold (both caches miss)", "pawn hash warm", "warm (cache hits)"};
    for (Mode mode : {Cold, PawnsWarm, Warm}) {
        eval.clearCaches();
        double rate = run(eval, boards, mode, seconds);
        std::printf("%-26s %10.0f evaluations/s  %7.1f ns each\n", names[mode], rate, 1e9 / rate);
    }
    freeGlobalTables();
    return 0;
}
