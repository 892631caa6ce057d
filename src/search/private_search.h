// A search of its own, for a tool, a bench program or a test: a
// transposition table, a main Search and its helper threads, owned together
// and ended together (the helpers first, the table last). It searches on the
// thread that calls it. A table that cannot be had is its one failure: the
// search is then not ready and searches nothing, for a tool's figures from a
// table other than the one asked for would mislead.
#pragma once

#include <cstdint>
#include <memory>

#include "core/board.h"
#include "search/draw.h"
#include "search/limits.h"

namespace quill {

struct Search;
class TransTable;
class HelperPool;

class PrivateSearch {
  public:
    // A table of `tableBytes` and `threads` search threads in all: the
    // calling one and threads - 1 helpers (fewer when no more can be made).
    explicit PrivateSearch(uint64_t tableBytes, int32_t threads = 1);
    ~PrivateSearch();
    PrivateSearch(const PrivateSearch&) = delete;
    PrivateSearch& operator=(const PrivateSearch&) = delete;

    // The table was had: the search runs.
    bool ready() const { return tableReady; }
    // Its settings, callback, reports and result.
    Search& search() { return *main; }
    // A fresh start: history, killers, evaluation caches and the table emptied.
    void clear();
    // Searches `root` under `limits` (Search::iterate), with `keys` the
    // repetition list of its game, or as the first position of a game.
    // Returns the score; ScoreNone, and nothing searched, when not ready.
    int run(const Board& root, const GameKeys& keys, const SearchLimits& limits, bool quiet = true);
    int run(const Board& root, const SearchLimits& limits, bool quiet = true);

  private:
    std::unique_ptr<TransTable> table;
    std::unique_ptr<Search> main;
    std::unique_ptr<HelperPool> helpers; // declared after main: destroyed before it
    std::unique_ptr<GameKeys> firstKeys; // the list of a game's first position
    bool tableReady = false;
};

} // namespace quill
