// Precomputed bitboard tables: bit counting and scanning, leaper and slider
// attacks (magic multiplication), square-pair geometry and pawn masks.
// Built once at start-up (initTables, then initSlidingTables) and read-only
// afterwards, so every thread shares them without locks.
#pragma once

#include "core/types.h"

namespace quill {

extern uint8_t popCount16[65536];
extern uint8_t lsb16[65536];
extern Bitboard squareBit[64];
// Entries 64..255 hold all bits, so clearing the 255 of an empty bit scan is harmless.
extern Bitboard allBut[256];

extern Bitboard pawnAttacks[2][64];
extern Bitboard knightAttacks[64];
extern Bitboard kingAttacks[64];
extern Bitboard bishopRays[64];
extern Bitboard rookRays[64];
extern Bitboard queenRays[64];

// Light squares: a8, c8, ..., b7, d7, ...; h1 is light too.
constexpr Bitboard LightSquares = 0xAA55AA55AA55AA55ull;
constexpr Bitboard DarkSquares = ~LightSquares;

// Direction codes from a towards b: 0 not aligned, 1 up (-8), 2 down (+8),
// 3 towards file a (-1), 4 towards file h (+1), 5 towards a8 (-9),
// 6 towards h8 (-7), 7 towards a1 (+7), 8 towards h1 (+9).
extern uint8_t direction[64][64];
constexpr int8_t directionDelta[9] = {0, -8, 8, -1, 1, -9, -7, 7, 9};
extern Bitboard segment[64][64];
extern Bitboard rayThrough[64][64];
extern uint8_t adjacent[64][64];
extern uint8_t distance[64][64];
// Bit t set when a piece of type t moves from a to b on an empty board.
extern uint8_t movePattern[64][64];

extern Bitboard fileMask[8];
extern Bitboard adjacentFiles[8];
extern Bitboard frontSpan[2][64];
extern Bitboard passedMask[2][64];
extern Bitboard attackSpan[2][64];

extern const uint64_t bishopMagic[64];
extern const uint64_t rookMagic[64];

// One square's slider look-up: everything an attack probe reads lies in one
// entry, so a probe touches one line of the cache besides the attack array.
struct MagicEntry {
    Bitboard* table;
    Bitboard mask;
    uint64_t magic;
    uint32_t shift;

    Bitboard attacks(Bitboard occ) const { return table[((occ & mask) * magic) >> shift]; }
};
extern MagicEntry bishopMagics[64];
extern MagicEntry rookMagics[64];

void initTables();
// Returns false when the attack arrays cannot be allocated.
bool initSlidingTables();
void freeSlidingTables();

// Count of set bits: four probes of the 16-bit table, or the processor's
// instruction where the build enables it (same result; 64-bit ARM always
// does). 32-bit ARM keeps the table: there the builtin is a library call
// (bench under emulation: 14 % more instructions), and bit arithmetic on the
// halves costs 3 % more. So do x86-64 builds for any processor: without the
// popcnt instruction the builtin is a library call.
inline int popCount(Bitboard b) {
#if defined(__GNUC__) && defined(QUILL_HW_POPCOUNT)
    return __builtin_popcountll(b);
#else
    return popCount16[b & 0xFFFF] + popCount16[(b >> 16) & 0xFFFF] +
           popCount16[(b >> 32) & 0xFFFF] + popCount16[b >> 48];
#endif
}

// Lowest set square, or SqNone (255) for an empty set: the 16-bit table, or
// the processor's instruction where the build enables it (same result). On
// 32-bit ARM the 64-bit builtin is a library call, but the scan of one 32-bit
// half is two instructions (rbit, clz): under emulation bench runs 4 % fewer
// instructions with it than with the table, 13 % more with the 64-bit builtin.
// Every x86-64 and 64-bit ARM processor has the instruction (bsf; rbit, clz).
inline Square lsb(Bitboard b) {
#if defined(__GNUC__) && defined(QUILL_HW_BITSCAN)
    return b ? Square(__builtin_ctzll(b)) : SqNone;
#elif defined(__GNUC__) && defined(QUILL_HALF_BITSCAN)
    if (uint32_t(b)) return Square(__builtin_ctz(uint32_t(b)));
    return b ? Square(32 + __builtin_ctz(uint32_t(b >> 32))) : SqNone;
#endif
    if (b & 0xFFFF) return Square(lsb16[b & 0xFFFF]);
    if (b & 0xFFFF0000u) return Square(16 + lsb16[(b >> 16) & 0xFFFF]);
    if (b & 0xFFFF00000000ull) return Square(32 + lsb16[(b >> 32) & 0xFFFF]);
    if (b) return Square(48 + lsb16[b >> 48]);
    return SqNone;
}

inline Square popLsb(Bitboard& b) {
    Square s = lsb(b);
    b &= b - 1;
    return s;
}

inline bool moreThanOne(Bitboard b) { return (b & (b - 1)) != 0; }

inline Bitboard bishopAttacks(Square s, Bitboard occ) { return bishopMagics[s].attacks(occ); }
inline Bitboard rookAttacks(Square s, Bitboard occ) { return rookMagics[s].attacks(occ); }
inline Bitboard queenAttacks(Square s, Bitboard occ) {
    return bishopAttacks(s, occ) | rookAttacks(s, occ);
}

} // namespace quill
