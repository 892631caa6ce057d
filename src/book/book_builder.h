// The book line builder: explores the opening from the start position with
// deep searches and writes balanced lines (every move within a small window
// of equality), one per text line in SAN, in the form the book tool reads
// with --lines.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/board.h"

namespace quill {

struct Search;

struct BookLineSettings {
    int depth = 18;                  // search depth of each node
    int lineLength = 8;              // plies of a written line
    int window = 40;                 // candidates score within ±window centipawns
    uint64_t tableBytes = 256 << 20; // the private transposition table
};

// How many of the best root moves a node considers: 16 >> ply, kept within
// 2..8, and 1 when one move remains to be added.
int lineBreadth(int ply, int remaining);

// Expands `board` (reached by `line` from the start position) unless its key
// is in `visited`; writes each complete line to `out` (flushed at once) and
// calls `onLine` for it. Returns the number of lines written below the node.
// The board is restored before it returns.
uint64_t buildLines(std::ostream& out, std::set<uint64_t>& visited, Board& board, Search& search,
                    std::vector<Move>& line, int ply, int remaining,
                    const BookLineSettings& settings, const std::function<void()>& onLine);

// The whole build from the start position into the file `path` (truncated),
// with a search and table of its own. `written` is false when the file could
// not be opened or a write failed; the build runs to its end in any case.
uint64_t buildBookLines(const std::string& path, const BookLineSettings& settings,
                        const std::function<void()>& onLine, bool& written);

} // namespace quill
