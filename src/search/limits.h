// The records that cross between protocols, engine and search: the search
// request and the report the search hands to its callback.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"

namespace quill {

// A search request. A reset record asks for an unlimited single-line search
// of all legal moves.
struct SearchLimits {
    std::vector<Move> searchMoves; // restrict the root to these (empty: all)
    int32_t mate = 0;              // moves; stop once a mate this short is proven
    int8_t depth = 0;              // plies, 0 = none
    uint64_t nodes = 0;            // 0 = none
    int32_t multiPV = 1;
    int32_t softTime = 0;   // ms; 0 = no time limit, -1 = almost none
    int32_t hardTime = 0;   // ms, taken after a sharp fail low
    bool ponder = false;    // limits apply only after the ponder hit
    bool fixedTime = false; // softTime is an exact budget
    bool infinite = false;  // the result waits for a stop, even when nothing is left to search

    void reset() { *this = SearchLimits(); }
};

enum ReportFlag : uint32_t {
    ReportNodes = 0x1,
    ReportNps = 0x2,
    ReportHashFull = 0x4,
    ReportDepth = 0x8,
    ReportSelDepth = 0x10,
    ReportCurrMoveNumber = 0x20,
    ReportCurrMove = 0x40,
    ReportTime = 0x80,
    ReportPV = 0x100, // pvIndex, score, bound, pv and pvLength
    ReportBestMove = 0x400,
    ReportPonder = 0x800,
};

// What the search has to say at one moment; a field is valid only when its
// flag is set. `pv` points into the search's own storage and is valid only
// during the callback.
struct SearchReport {
    uint64_t nodes = 0;
    uint64_t nps = 0;
    uint64_t tbHits = 0;  // tablebase probes that found the position, with the nodes
    int32_t hashFull = 0; // per mille of the hash table used by this search
    int8_t depth = 0;
    int32_t selDepth = 0;
    int32_t currMoveNumber = 0; // 0-based
    Move currMove = 0;
    int32_t time = 0;    // ms since the search started
    int32_t pvIndex = 0; // 0-based line number
    int32_t score = 0;
    int32_t bound = 0; // 1 upper, 2 lower, otherwise exact
    const Move* pv = nullptr;
    int32_t pvLength = 0;
    Move bestMove = 0;
    Move ponderMove = 0;
    uint32_t flags = 0;

    void clear() { *this = SearchReport(); }
};

struct Search;
// Receives every report of a search, on the searching thread.
using ReportCallback = void (*)(SearchReport& report, void* context, Search& search);

} // namespace quill
