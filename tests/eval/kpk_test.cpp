/*
 * Checks the king and pawn against king table three ways: its stored bytes against a fresh
 * computation, the bit of each illegal placement, and known positions through probeKpk. The first
 * two read kpkBitbase directly and so depend on its index layout; the last sees only the probe's
 * answers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bitboard.h"
#include "eval/eval.h"
#include "eval/kpk.h"

using namespace quill;

namespace {

TEST(Kpk, ConstantMatchesRetrogradeComputation) {
    std::vector<uint8_t> bits(KpkBytes);
    // A change to what computeKpk produces needs a matching kpkBitbase, since all KpkBytes are
    // compared.
    computeKpk(bits.data());
    EXPECT_EQ(std::memcmp(bits.data(), kpkBitbase, KpkBytes), 0);
}

// Eight positions share a byte, lowest bit first: index 13 is bit 5 of byte 1.
bool bit(uint32_t i) { return (kpkBitbase[i >> 3] >> (i & 7)) & 1; }

TEST(Kpk, IllegalIndicesReadAsNotWon) {
    int illegal = 0;
    for (uint32_t i = 0; i < uint32_t(KpkPositions); ++i) {
        Square sk = Square(i & 63), wk = Square((i >> 6) & 63);
        int weakToMove = (i >> 12) & 1, p = int(i >> 13);
        // The low two bits of p give a file from a to d, the rest the rank from index 1 up: p = 5
        // gives file 1, rank index 2.
        Square pawn = makeSquare(p & 3, 1 + (p >> 2));
        // With the strong side to move, the weak king cannot already be in check from the pawn.
        bool legal = distance[sk][wk] > 1 && pawn != sk && pawn != wk &&
                     (weakToMove || !(pawnAttacks[White][pawn] & squareBit[wk]));
        if (!legal) {
            ++illegal;
            // A set bit means no win, so an illegal index never reads as one.
            ASSERT_TRUE(bit(i)) << "index " << i;
        }
    }
    EXPECT_GT(illegal, 0);
}

struct KpkCase {
    Square strongKing, weakKing, pawn;
    Color toMove; // White is the strong side in the table
    bool win;
    const char* what;
};

const KpkCase Cases[] = {
    {SqE6, SqE8, SqE5, White, true, "king on the sixth in front of the pawn, either side to move"},
    {SqE6, SqE8, SqE5, Black, true, "king on the sixth in front of the pawn, either side to move"},
    {SqE5, SqE7, SqE4, White, false, "opposition: the defender holds"},
    {SqE5, SqE7, SqE4, Black, true, "opposition lost: the defender must give way"},
    {SqD3, SqE6, SqE2, White, true, "Kd3, e2 against Ke6"},
    {SqD3, SqE7, SqE2, Black, true, "Kd3, e2 against Ke7"},
    {SqA1, SqA8, SqA2, White, false, "rook pawn, defender in the corner"},
    {SqG6, SqH8, SqH5, White, false, "rook pawn on the h-file, defender in the corner"},
    {SqB6, SqA8, SqA7, Black, false, "stalemate: no legal king move"},
    {SqA1, SqF7, SqE7, White, false, "promotion square guarded by the defender only"},
    {SqD7, SqF7, SqE7, White, true, "promotion square guarded by both kings"},
    {SqA1, SqH1, SqE7, White, true, "promotion with the defender far away"},
    {SqA1, SqD8, SqE7, Black, false, "the defender takes the unguarded pawn"},
    {SqF6, SqD8, SqE7, Black, false, "Ke8 draws: White can only stalemate or drop the pawn"},
    {SqF7, SqD8, SqE6, Black, true, "the guarded pawn cannot be taken and promotes"},
    {SqA1, SqE4, SqE2, White, false, "defender in front of the pawn, attacker far away"},
    {SqE1, SqE4, SqE2, White, false, "defender blocks the pawn"},
};

TEST(Kpk, KnownPositionsInAllOrientations) {
    for (const KpkCase& c : Cases) {
        // As given (pawn on files a..h as written), then mirrored by file,
        // then seen from Black (ranks mirrored, colours and side swapped).
        for (int fileMirror : {0, 7}) {
            // XOR 7 turns file e (4) into d (3), so pawns on both board halves are probed.
            Square sk = c.strongKing ^ fileMirror, wk = c.weakKing ^ fileMirror,
                   p = c.pawn ^ fileMirror;
            EXPECT_EQ(probeKpk(White, sk, wk, p, c.toMove), c.win)
                << c.what << " mirror " << fileMirror;
            // XOR 56 flips the rank and keeps the file; inverting toMove leaves the same side,
            // strong or weak, on move.
            EXPECT_EQ(probeKpk(Black, sk ^ 56, wk ^ 56, p ^ 56, ~c.toMove), c.win)
                << c.what << " for Black, mirror " << fileMirror;
        }
    }
}

} // namespace
