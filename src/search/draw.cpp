// Draw by rule and the bounded game part of the repetition list.
#include "search/draw.h"

#include "search/movepicker.h"

namespace quill {

namespace {

constexpr Bitboard LightSquares = 0xAA55AA55AA55AA55ull;
constexpr Bitboard DarkSquares = 0x55AA55AA55AA55AAull;

bool hasPieces(uint64_t mk, Color c) {
    return materialCount(mk, Knight, c) + materialCount(mk, Bishop, c) > 0;
}

// One side has only minor pieces, the other nothing but its king.
int loneMinorsDraw(const Board& board, Color c) {
    const uint64_t mk = board.materialKey;
    int knights = materialCount(mk, Knight, c);
    if (knights == 1 && materialCount(mk, Bishop, c) == 0) return DrawMaterial;
    if (knights > 0) return DrawNone;
    Bitboard bishops = board.pieces(Bishop, c);
    return (bishops & ~LightSquares) == 0 || (bishops & ~DarkSquares) == 0 ? DrawMaterial
                                                                           : DrawNone;
}

} // namespace

int drawByRule(const Board& board) {
    if (board.halfmoveClock >= 100) {
        MoveGen gen(board);
        if (gen.next() != 0) return DrawFiftyMoves;
    }
    const uint64_t mk = board.materialKey;
    for (Color c : {White, Black})
        if (materialCount(mk, Pawn, c) | materialCount(mk, Rook, c) | materialCount(mk, Queen, c))
            return DrawNone;
    bool white = hasPieces(mk, White), black = hasPieces(mk, Black);
    if (!white && !black) return DrawMaterial;
    if (!black) return loneMinorsDraw(board, White);
    if (!white) return loneMinorsDraw(board, Black);
    return DrawNone;
}

void GameKeys::pushGameKey(uint64_t key, bool irreversibleFlag) {
    if (count >= GameLimit) {
        // Drop the oldest entry; barriers move down with their entries.
        for (uint32_t i = 1; i < count; ++i) {
            keys[i - 1] = keys[i];
            irreversible[i - 1] = irreversible[i];
        }
        --count;
        barrierCount = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (irreversible[i]) barriers[barrierCount++] = uint16_t(i);
    }
    pushKey(key, irreversibleFlag);
}

} // namespace quill
