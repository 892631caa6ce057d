// The PGN position filter on a large file: a PGN repeated to the size asked
// for (written to a scratch directory and removed afterwards), filtered as
// "filterpgn" does it. Prints the input size, megabytes and positions per
// second, and the peak memory of the process, which should not grow with
// the size of the input.
//
//   bench-filterpgn GAMES.pgn [REPEATS]   (REPEATS defaults to 45)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/bitboard.h"
#include "core/board.h"
#include "core/files.h"
#include "eval/startup.h"
#include "tools/pgn.h"
#include "usage.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-filterpgn GAMES.pgn [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 45;
    if (repeats < 1) {
        std::fprintf(stderr, "bench-filterpgn: REPEATS must be at least 1\n");
        return 2;
    }
    std::string games;
    if (!quill::readWholeFile(argv[1], games)) {
        std::fprintf(stderr, "bench-filterpgn: cannot read %s\n", argv[1]);
        return 1;
    }
    size_t gameCount = 0;
    for (size_t at = games.find("[Event "); at != std::string::npos;
         at = games.find("[Event ", at + 1))
        ++gameCount;

    if (!quill::initGlobalTables()) return 1;

    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("bench-filterpgn-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path input = dir / "games.pgn", output = dir / "out.fen";
    {
        std::ofstream out(input, std::ios::binary);
        for (int i = 0; i < repeats; ++i) out << games << "\n";
        if (!out) {
            std::fprintf(stderr, "bench-filterpgn: cannot write %s\n", input.string().c_str());
            fs::remove_all(dir);
            return 1;
        }
    }
    games.clear();
    games.shrink_to_fit();
    const double megabytes = double(fs::file_size(input)) / 1e6;

    const auto start = std::chrono::steady_clock::now();
    const quill::FilterResult result = quill::filterPgn(input.string(), output.string());
    const uint64_t positions = result.positions;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove_all(dir);
    if (!result.ok()) {
        std::fprintf(stderr, "bench-filterpgn: the filter failed\n");
        return 1;
    }

    std::printf("input: %zu games, %.1f MB\n", gameCount * size_t(repeats), megabytes);
    std::printf("positions: %llu in %.2f s\n", static_cast<unsigned long long>(positions), seconds);
    std::printf("speed: %.1f MB/s, %.0f positions/s\n", megabytes / seconds,
                double(positions) / seconds);
    std::printf("peak memory: %ld KB\n", peakMemoryKb());
    quill::freeGlobalTables();
    return 0;
}
