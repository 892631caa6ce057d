// Draws the search scores without searching: the fifty-move rule,
// insufficient material and repetitions of the positions since the last
// irreversible move (game history included).
#pragma once

#include <cassert>
#include <cstdint>

#include "core/board.h"
#include "core/game.h"

namespace quill {

// The keys of the positions since the last irreversible game move, followed
// by those the search has entered. The game part is bounded by
// GameKeys::GameLimit (older positions are dropped; more than 100 reversible
// plies are a fifty-move draw anyway) and the search pushes at most one key
// per ply below 240 plus the null moves among them, so Capacity never fills.
struct GameKeys {
    static constexpr uint32_t Capacity = 512;
    static constexpr uint32_t GameLimit = 256;

    uint64_t keys[Capacity];
    bool irreversible[Capacity];
    uint16_t barriers[Capacity]; // indices of the irreversible entries, oldest first
    uint16_t count = 0;
    uint16_t barrierCount = 0;

    void clearKeys() { count = barrierCount = 0; }

    // The search's push, paired with popKey.
    void pushKey(uint64_t key, bool irreversibleFlag) {
        assert(count < Capacity);
        if (irreversibleFlag) barriers[barrierCount++] = count;
        irreversible[count] = irreversibleFlag;
        keys[count++] = key;
    }
    void popKey() {
        assert(count > 0);
        --count;
        if (irreversible[count]) --barrierCount;
    }

    // The engine's push of a game position: when the game part is full the
    // oldest entry is dropped first.
    void pushGameKey(uint64_t key, bool irreversibleFlag);
    // The list of a search of the game's current position: the positions
    // since the last irreversible move, the first of them a barrier (nothing
    // before it is compared), and of a longer run only the last GameLimit.
    void setGame(const Game& game);
    // The list of a position that starts a game: nothing before it repeats.
    void setFirst(uint64_t key) {
        clearKeys();
        pushKey(key, true);
    }

    // Does the current position (the last entry, with this key) repeat one
    // 2, 4, 6 ... plies earlier, back to the last irreversible entry?
    bool isRepetition(uint64_t key) const {
        int limit = barrierCount > 0 ? barriers[barrierCount - 1] : 0;
        for (int i = int(count) - 3; i >= limit; i -= 2)
            if (keys[i] == key) return true;
        return false;
    }
};

enum DrawRule : int { DrawNone = 0, DrawMaterial = 1, DrawFiftyMoves = 2 };

// Pawns, rooks or queens on the board (by the material signature): mating
// material whatever else stands there.
constexpr uint64_t MatingMaterialFields =
    63 * (materialUnit(Pawn, White) | materialUnit(Pawn, Black) | materialUnit(Rook, White) |
          materialUnit(Rook, Black) | materialUnit(Queen, White) | materialUnit(Queen, Black));

// 2 under the fifty-move rule (only when a legal move exists: a mate or
// stalemate stays what it is), 1 for insufficient mating material, else 0:
// the game's own rules (core/game.h). Every node asks, so the common
// answers come without a call.
inline int drawByRule(const Board& board) {
    if (board.halfmoveClock >= 100 && fiftyMoveDraw(board)) return DrawFiftyMoves;
    if (board.materialKey & MatingMaterialFields) return DrawNone;
    return insufficientMatingMaterial(board) ? DrawMaterial : DrawNone;
}

} // namespace quill
