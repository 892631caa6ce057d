// MoveGen: the staged move picker. It hands out the legal moves of one
// position one at a time, in the order the search wants to try them,
// generating each class only when the earlier ones did not end the node. Its
// behaviour is a zero-terminated phase program chosen at construction. A
// plain value on the stack of the searching function; it never allocates.
#pragma once

#include "core/board.h"
#include "search/history.h"

namespace quill {

enum PickMode : int32_t {
    PickSearch = 0,           // main search
    PickLegal = 1,            // all legal moves, generator order
    PickQuiescence = 2,       // captures and queen promotions
    PickQuiescenceChecks = 3, // the same, then quiet checks
};

// Phase codes of the programs. In the main search the codes above
// PhaseGenQuiets (quiet moves, bad captures) are the late stages.
enum PickPhase : uint32_t {
    PhaseEnd = 0,
    PhaseHashMove = 1,
    PhaseGenCaptures = 2,
    PhaseGoodCaptures = 3,
    PhaseGenQsCaptures = 4,
    PhaseQsCaptures = 5,
    PhaseGenChecks = 6,
    PhaseChecks = 7,
    PhaseKiller1 = 8,
    PhaseKiller2 = 9,
    PhaseGenCastling = 10,
    PhaseCastling = 11,
    PhaseGenQuiets = 12,
    PhaseQuiets = 13,
    PhaseResetBad = 14,
    PhaseBadCaptures = 15,
    PhaseGenEvasions = 16,
    PhaseEvasions = 17,
    PhaseGenLegal = 18,  // Board::genLegal's list
    PhaseUnchecked = 21, // hands out the list as it stands
};

// Picks legal moves one at a time from the lists Board's gen* (core/movegen.cpp) fill at once.
struct MoveGen {
    PickMode mode;
    const Board* board;
    const Move* hints;           // hash move, killer 1, killer 2; null in mode 1
    const HistoryTable* history; // null in mode 1
    // Discovered-check candidates of the side to move: computed at once for
    // the search modes, which all read them; in mode 1 on the first call of
    // discoverers() (perft reads them, SAN and book look-ups do not).
    mutable Bitboard discoverersBb;
    mutable bool discoverersKnown;
    Bitboard pinned; // side to move's pieces pinned to its king
    const uint32_t* program;
    uint32_t index;
    uint32_t count;
    uint32_t badCount;
    Move moves[MaxMoves];
    Move badCaptures[128];
    Move played[4];
    uint32_t playedCount;

    // All legal moves, in generator order.
    explicit MoveGen(const Board& b);
    // Search order; `hints` points at a PlyFrame's hashMove.
    MoveGen(const Board& b, const Move* hints, const HistoryTable* history, PickMode mode);

    // The next legal move (low 18 bits), or 0 when none is left.
    Move next();
    uint32_t currentPhase() const { return *program; }
    Bitboard discoverers() const {
        if (!discoverersKnown) computeDiscoverers();
        return discoverersBb;
    }

  private:
    void init(const Board& b, PickMode m);
    void computeDiscoverers() const;
    bool wasPlayed(Move m) const;
    void scoreCaptures();
    void scoreQuiets();
    void scoreEvasions();
    void sortMoves();
    template <typename Accept> Move nextOf(const Move* list, uint32_t size, Accept accept);
    void startList(int n);
    void startSorted(int n, void (MoveGen::*score)());
};

} // namespace quill
