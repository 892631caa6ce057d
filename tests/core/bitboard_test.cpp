/*
 * Checks the precomputed bitboard tables and bit helpers against hand-made sets and slow reference
 * loops. Squares count from a8 = 0 along each row to h1 = 63, so White's pawns move towards lower
 * numbers. The bits helper builds the expected sets, and checkSlider compares the magic lookups
 * with walkAttacks, which uses no table.
 */
#include <gtest/gtest.h>

#include "core/bitboard.h"

using namespace quill;

namespace {

Bitboard bits(std::initializer_list<int> squares) {
    Bitboard b = 0;
    // The shifted one must be 64 bits wide, as squares run up to 63.
    for (int s : squares) b |= Bitboard(1) << s;
    return b;
}

// Slider attacks by walking each ray, stopping after the first occupied square.
Bitboard walkAttacks(int sq, Bitboard occ, bool diagonal) {
    static constexpr int Diag[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    static constexpr int Line[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    Bitboard result = 0;
    for (const auto& d : diagonal ? Diag : Line) {
        for (int f = (sq & 7) + d[0], r = (sq >> 3) + d[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
             f += d[0], r += d[1]) {
            // The square is added before the occupancy test, so the first blocker counts as
            // attacked whatever its colour.
            result |= Bitboard(1) << (f + 8 * r);
            if (occ >> (f + 8 * r) & 1) break;
        }
    }
    return result;
}

// Every subset of the relevant mask (Carry-Rippler enumeration), plus bits
// outside the mask, which must not change the answer.
void checkSlider(bool diagonal) {
    // An ASSERT that fails in here ends this call at the first wrong occupancy, but not the
    // calling test.
    for (int s = 0; s < 64; ++s) {
        Square sq = Square(s);
        Bitboard mask = diagonal ? bishopMagics[s].mask : rookMagics[s].mask;
        Bitboard outside = ~mask & 0x8142241818244281ull;
        Bitboard subset = 0;
        do {
            for (Bitboard occ : {subset, subset | outside}) {
                Bitboard got = diagonal ? bishopAttacks(sq, occ) : rookAttacks(sq, occ);
                ASSERT_EQ(got, walkAttacks(s, occ, diagonal))
                    << (diagonal ? "bishop" : "rook") << " square " << s << " occupancy " << occ;
            }
            // Subtracting the mask steps to the next subset. For mask 101 the values run 000, 001,
            // 100, 101 and back to 000, which ends the loop. The test comes last because the empty
            // subset is also the start.
            subset = (subset - mask) & mask;
        } while (subset);
    }
}

} // namespace

TEST(Bitboard, MagicAttacksMatchRayWalkForEveryOccupancy) {
    checkSlider(true);
    checkSlider(false);
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ(queenAttacks(Square(s), 0x0F0F00FF00F0F0F0ull),
                  walkAttacks(s, 0x0F0F00FF00F0F0F0ull, true) |
                      walkAttacks(s, 0x0F0F00FF00F0F0F0ull, false));
}

TEST(Bitboard, MasksAndShifts) {
    EXPECT_EQ(rookMagics[SqA8].mask,
              bits({SqA7, SqA6, SqA5, SqA4, SqA3, SqA2, SqB8, SqC8, SqD8, SqE8, SqF8, SqG8}));
    // Each ray's last square is left out of the mask, since a piece there hides nothing behind it.
    EXPECT_EQ(bishopMagics[SqD5].mask, bishopRays[SqD5] & ~bits({SqA8, SqH1, SqA2, SqG8}));
    // The shift is 64 minus the number of mask squares: a bishop on a8 has the six squares b7 to
    // g2, hence 58.
    EXPECT_EQ(bishopMagics[SqA8].shift, 58);
    EXPECT_EQ(bishopMagics[SqD5].shift, 55);
    EXPECT_EQ(rookMagics[SqA8].shift, 52);
    EXPECT_EQ(rookMagics[SqD5].shift, 54);
}

TEST(Bitboard, CountAndScan) {
    EXPECT_EQ(lsb(0), SqNone);
    EXPECT_EQ(lsb(bits({SqH1})), SqH1);
    EXPECT_EQ(popCount(~Bitboard(0)), 64);
    EXPECT_EQ(popCount(0), 0);
    Bitboard b = bits({48, 49});
    EXPECT_EQ(popLsb(b), 48);
    EXPECT_EQ(popLsb(b), 49);
    EXPECT_EQ(b, 0u);
    // Every single bit and a few mixed sets, against a bit loop.
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(lsb(Bitboard(1) << s), s);
        Bitboard above = ~Bitboard(0) << s;
        EXPECT_EQ(lsb(above), s);
        EXPECT_EQ(popCount(above), 64 - s);
    }
    // SqNone, which lsb returns for an empty set, is a valid index here and removes no square.
    EXPECT_EQ(allBut[SqNone], ~Bitboard(0));
    EXPECT_EQ(allBut[SqE4], ~bits({SqE4}));
}

TEST(Bitboard, LeaperTables) {
    // Pawns on the a-file attack one square only; a wrapped shift would add one on the h-file. On
    // the last rank the set is empty.
    EXPECT_EQ(pawnAttacks[White][SqA7], bits({SqB8}));
    EXPECT_EQ(pawnAttacks[White][SqA8], 0u);
    EXPECT_EQ(pawnAttacks[Black][SqA7], bits({SqB6}));
    EXPECT_EQ(pawnAttacks[Black][SqE4], bits({SqD3, SqF3}));
    EXPECT_EQ(knightAttacks[SqA8], bits({SqB6, SqC7}));
    EXPECT_EQ(popCount(knightAttacks[SqD4]), 8);
    EXPECT_EQ(kingAttacks[SqH1], bits({SqG1, SqG2, SqH2}));
    EXPECT_EQ(popCount(rookAttacks(SqA8, 0)), 14);
    EXPECT_EQ(rookAttacks(SqA8, bits({SqA5})),
              bits({SqA7, SqA6, SqA5, SqB8, SqC8, SqD8, SqE8, SqF8, SqG8, SqH8}));
}

TEST(Bitboard, PairGeometry) {
    struct Case {
        Square a, b;
        int dir;
    };
    // The code depends on the order of the squares: e4 to e8 is 1, e4 to e1 is 2. Equal squares
    // and pairs on no common line give 0.
    for (Case c :
         {Case{SqD5, SqA8, 5}, Case{SqD5, SqH1, 8}, Case{SqD5, SqA5, 3}, Case{SqA8, SqH1, 8},
          Case{SqA8, SqB6, 0}, Case{SqE4, SqE4, 0}, Case{SqE4, SqE8, 1}, Case{SqE4, SqE1, 2},
          Case{SqE4, SqH4, 4}, Case{SqE4, SqH7, 6}, Case{SqE4, SqB1, 7}})
        EXPECT_EQ(direction[c.a][c.b], c.dir) << int(c.a) << "->" << int(c.b);

    // A segment includes both ends, while rayThrough leaves out the first square and runs from the
    // second to the edge.
    EXPECT_EQ(segment[SqD5][SqA8], bits({SqD5, SqC6, SqB7, SqA8}));
    EXPECT_EQ(segment[SqD5][SqB6], 0u);
    EXPECT_EQ(rayThrough[SqD5][SqC6], bits({SqC6, SqB7, SqA8}));
    // A ray along a rank must stop at the edge, not wrap onto the next rank.
    EXPECT_EQ(rayThrough[SqF4][SqG4], bits({SqG4, SqH4}));
    EXPECT_EQ(rayThrough[SqB3][SqA2], bits({SqA2}));

    // The values combine bits: neighbouring squares add 64 to what a longer move has, 40 + 64 =
    // 104 on a diagonal and 48 + 64 = 112 on a line.
    EXPECT_EQ(movePattern[SqA8][SqB7], 104);
    EXPECT_EQ(movePattern[SqA8][SqB8], 112);
    EXPECT_EQ(movePattern[SqA8][SqC7], 4);
    EXPECT_EQ(movePattern[SqA8][SqC6], 40);
    EXPECT_EQ(movePattern[SqA8][SqH8], 48);
    EXPECT_EQ(movePattern[SqA8][SqA8], 0);

    EXPECT_EQ(distance[SqA8][SqH1], 7);
    // Distance is the larger of the file and rank differences, here 2 rather than 1 + 2.
    EXPECT_EQ(distance[SqE4][SqF6], 2);
    EXPECT_EQ(adjacent[SqE4][SqF5], 1);
    EXPECT_EQ(adjacent[SqE4][SqE4], 0);
    EXPECT_EQ(adjacent[SqH4][SqA5], 0);
}

TEST(Bitboard, PawnStructureMasks) {
    Bitboard cde = fileMask[2] | fileMask[3] | fileMask[4];
    // Rows 0 to 2 are ranks 8 to 6, the ones ahead of a white pawn on d5.
    Bitboard rows0to2 = 0xFFFFFFull;
    EXPECT_EQ(passedMask[White][SqD5], cde & rows0to2);
    // For Black, ahead means higher rows: the mask keeps rows 4 to 7, ranks 4 to 1, and the pawn's
    // own file is left out.
    EXPECT_EQ(attackSpan[Black][SqD5], (fileMask[2] | fileMask[4]) & 0xFFFFFFFF00000000ull);
    EXPECT_EQ(frontSpan[White][SqA2], fileMask[0] & ~bits({SqA2, SqA1}));
    EXPECT_EQ(adjacentFiles[0], fileMask[1]);
    EXPECT_EQ(adjacentFiles[7], fileMask[6]);
    EXPECT_EQ(frontSpan[Black][SqH1], 0u);
}
