// The search's use of the endgame tablebases: the settings the options
// write, and the score band of tablebase results.
#pragma once

#include <atomic>

#include "core/types.h"

namespace quill {

// A tablebase win scores ScoreTablebaseWin less its ply: above every
// evaluation, below every mate score, so that a mate the search finds still
// ranks above it. The band below it holds the ply (and the root's distance).
constexpr Score ScoreTablebaseWin = 30000;
constexpr Score TablebaseBand = 256;

namespace tablebase {
class Tablebases;
}

// Written by the options (any thread), read at each search start.
struct TablebaseSettings {
    // The tables the searches probe: the engine's own (or a tool's), set
    // before any search starts; null: none.
    std::atomic<const tablebase::Tablebases*> tables{nullptr};
    std::atomic<int> probeLimit{7}; // largest piece count probed, 0: none
    std::atomic<int> probeDepth{1}; // plies left, at least, for an interior probe
    std::atomic<bool> rule50{true}; // cursed wins and blessed losses are draws
};
extern TablebaseSettings tablebaseSettings;

} // namespace quill
