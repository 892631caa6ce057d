// The tools' own search: a table, a main search and its helpers.
#include "search/private_search.h"

#include <algorithm>

#include "search/search.h"
#include "search/threads.h"
#include "search/tt.h"

namespace quill {

PrivateSearch::PrivateSearch(uint64_t tableBytes, int32_t threads)
    : table(std::make_unique<TransTable>()), main(std::make_unique<Search>()),
      firstKeys(std::make_unique<GameKeys>()) {
    tableReady = table->resize(tableBytes);
    if (!tableReady) return;
    main->setTable(table.get());
    // Helpers take the table from the main search when they are made.
    if (threads > 1) {
        helpers = std::make_unique<HelperPool>(*main);
        main->setHelpers(helpers.get());
        helpers->setHelperCount(uint32_t(threads - 1));
    }
}

PrivateSearch::~PrivateSearch() = default;

void PrivateSearch::clear() {
    if (tableReady) main->clearTables();
}

int PrivateSearch::run(const Board& root, const GameKeys& keys, const SearchLimits& limits,
                       bool quiet) {
    if (!tableReady) return ScoreNone;
    return main->iterate(root, keys, limits, quiet);
}

int PrivateSearch::run(const Board& root, const SearchLimits& limits, bool quiet) {
    firstKeys->setFirst(root.key);
    return run(root, *firstKeys, limits, quiet);
}

} // namespace quill
