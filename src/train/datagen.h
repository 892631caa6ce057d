// The data generator: Quill plays itself from varied openings at a fixed
// node count a move, on several threads, and appends each finished game's
// quiet positions with the search's score and the game's result to a data
// file (train/training_data.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quill::train {

struct DatagenSettings {
    std::string output;   // the data file; an existing one is mended and appended to
    std::string bookPath; // opening book (empty: openings from random plies alone)
    uint32_t threads = 1;
    uint64_t nodes = 5000;        // nodes a move
    uint64_t targetPositions = 0; // stop once the file holds this many (0: no target)
    uint64_t maxGames = 0;        // stop after this many games of this run (0: no limit)
    uint32_t minutes = 0;         // stop after this long (0: no limit)
    uint64_t seed = 1;            // games are numbered; game n's seed derives from (seed, n)
    uint32_t hashMb = 8;          // each thread's own table
    int32_t randomPlies = 8;      // random plies of an opening from the start position
    int32_t balancedBound = 300;  // an opening is kept when a short search scores within it
    int32_t winScore = 2000;      // adjudicated won after ...
    int32_t winPlies = 4;         // ... this many plies at or beyond winScore
    int32_t drawScore = 10;       // adjudicated drawn after ...
    int32_t drawPlies = 12;       // ... this many plies within drawScore ...
    int32_t drawFromPly = 80;     // ... from this ply of the game on
    int32_t maxPlies = 500;       // a game this long is drawn
    uint32_t reportSeconds = 10;  // between two progress lines (0: none)
};

struct DatagenTotals {
    uint64_t games = 0;     // games the file holds
    uint64_t positions = 0; // records the file holds
    uint64_t gamesThisRun = 0;
    uint64_t positionsThisRun = 0;
    bool failed = false; // the file could not be opened or written
};

// Runs until the target, the game or time limit, or until `stop` is set (the
// game being played is then dropped: the file holds whole games only).
// Progress lines go to standard output.
DatagenTotals generateData(const DatagenSettings& settings, const std::atomic<bool>& stop);

} // namespace quill::train
