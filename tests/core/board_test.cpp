/*
 * Checks the board's derived state, meaning hash keys, piece-square sums, material counts and
 * check information, against values worked out by hand or assembled from the shared tables. The
 * key and score tables are tested first, because the board tests take their expected keys from
 * them. Boards are then built by reset, by clear, from FEN text or square by square, and results
 * of different routes are compared. The last tests damage a board or set up an unplayable one and
 * expect isValid to refuse it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "core/board.h"
#include "core/psqt.h"

using namespace quill;

TEST(Zobrist, GeneratorMatchesIndependentComputation) {
    // First outputs of the generator from the all-zero state, and the first
    // keys after the 64-step warm-up, computed separately with big integers.
    KeyGenerator gen;
    EXPECT_EQ(gen.next(), 0x053145413F35EFE6ull);
    EXPECT_EQ(gen.next(), 0x080F87E9A3A0BFADull);
    EXPECT_EQ(gen.next(), 0x6C138CA0369B537Dull);
    // The side key is drawn first and the en-passant keys follow by file, so one extra draw or a
    // changed order would alter these values.
    EXPECT_EQ(sideKey, 0x3F1492BD96F2A35Aull);
    EXPECT_EQ(epKey[0], 0x538CC469126E03A0ull);
    EXPECT_EQ(epKey[1], 0x4B3B0A8A541C5B16ull);
}

TEST(Zobrist, TableLayout) {
    for (int s = 0; s < 64; ++s) {
        // Indices 0 and 7 belong to no piece. Their zero keys mean that XORing them in leaves a
        // hash unchanged.
        EXPECT_EQ(pieceKey[0][s], 0u);
        EXPECT_EQ(pieceKey[7][s], 0u);
        EXPECT_NE(pieceKey[psqIndex(King, Black)][s], 0u);
    }
    // Having no castling rights must add nothing to the key.
    EXPECT_EQ(castleKey[White][0], 0u);
    EXPECT_EQ(castleKey[Black][0], 0u);
    EXPECT_NE(castleKey[White][0x88], 0u);
    EXPECT_NE(castleKey[White][0x18], castleKey[Black][0x18]);
}

TEST(PieceSquare, Entries) {
    EXPECT_EQ(psqTable[MiddleGame][psqIndex(Pawn, White)][SqE4], 77);
    EXPECT_EQ(psqTable[EndGame][psqIndex(Pawn, White)][SqE4], 92);
    // Black's entries are White's on the mirrored rank with the sign turned: 77 on e4 becomes -77
    // on e5.
    EXPECT_EQ(psqTable[MiddleGame][psqIndex(Pawn, Black)][SqE5], -77);
    EXPECT_EQ(psqTable[EndGame][psqIndex(Pawn, Black)][SqE5], -92);
    EXPECT_EQ(psqTable[MiddleGame][psqIndex(Knight, White)][SqG1], 330);
    EXPECT_EQ(psqTable[MiddleGame][psqIndex(King, White)][SqG1], 18);
    EXPECT_EQ(psqTable[EndGame][psqIndex(King, White)][SqG1], -20);
    EXPECT_EQ(psqTable[MiddleGame][psqIndex(Queen, Black)][SqD8], -(978 - 4));
    for (int ph = 0; ph < 2; ++ph)
        for (int s = 0; s < 64; ++s) {
            EXPECT_EQ(psqTable[ph][0][s], 0);
            EXPECT_EQ(psqTable[ph][7][s], 0);
        }
}

TEST(Board, ResetGivesStartPosition) {
    Board b;
    b.reset();
    EXPECT_EQ(b.fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Black's scores are negated, so the mirrored start position sums to zero in both phases.
    EXPECT_EQ(b.psqMid, 0);
    EXPECT_EQ(b.psqEnd, 0);
    // Two knights and two bishops at 3, two rooks at 5 and a queen at 9 give 6 + 6 + 10 + 9 = 31.
    EXPECT_EQ(b.nonPawnMaterial[White], 31);
    EXPECT_EQ(b.nonPawnMaterial[Black], 31);
    // Ten counts of six bits each, with the eight pawns of either side in the lowest two fields.
    uint64_t expected = 8ull | 8ull << 6 | 2ull << 12 | 2ull << 18 | 2ull << 24 | 2ull << 30 |
                        2ull << 36 | 2ull << 42 | 1ull << 48 | 1ull << 54;
    EXPECT_EQ(b.materialKey, expected);
    // Each hex digit is a rook file counted from 1: the low digit 8 is the king-side rook on h,
    // the high digit 1 the queen-side rook on a.
    EXPECT_EQ(b.castleRights[White], 0x18);
    EXPECT_EQ(b.chess960, 0);
    EXPECT_FALSE(b.inCheck);
    EXPECT_TRUE(b.isValid());

    Board fromText;
    ASSERT_TRUE(fromText.fromFen(b.fen()));
    EXPECT_EQ(fromText.key, b.key);
}

TEST(Board, ClearLeavesTwoKings) {
    Board b;
    b.clear();
    EXPECT_EQ(b.fen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(b.key, pieceKey[psqIndex(King, White)][SqE1] ^ pieceKey[psqIndex(King, Black)][SqE8]);
    EXPECT_TRUE(b.isValid());
}

TEST(Board, KeysAreXorOfTheirParts) {
    Board b;
    // The black pawn on d4 can capture on e3, which keeps the en-passant square and brings
    // epKey[4], the e-file key, into the hash.
    ASSERT_TRUE(b.fromFen("4k3/8/8/8/3pP3/8/8/4K2R b K e3 0 1"));
    uint64_t key = sideKey ^ epKey[4] ^ castleKey[White][0x08];
    key ^= pieceKey[psqIndex(King, White)][SqE1] ^ pieceKey[psqIndex(King, Black)][SqE8];
    key ^= pieceKey[psqIndex(Rook, White)][SqH1];
    uint64_t pawns = pieceKey[psqIndex(Pawn, White)][SqE4] ^ pieceKey[psqIndex(Pawn, Black)][SqD4];
    EXPECT_EQ(b.pawnKey, pawns);
    EXPECT_EQ(b.key, key ^ pawns);
    EXPECT_EQ(b.epSquare, SqE3);
}

TEST(Board, CheckAndEvasionMask) {
    Board b;
    // Rook on e8 checks the king on e1 through e2..e7.
    ASSERT_TRUE(b.fromFen("4r1k1/8/8/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_TRUE(b.inCheck);
    // The king's own square is masked off, since no other man can answer the check by landing
    // there.
    EXPECT_EQ(b.evasionMask, segment[SqE8][SqE1] & ~squareBit[SqE1]);
    // Knight and bishop together: double check, no square to block.
    ASSERT_TRUE(b.fromFen("6k1/8/8/8/1b6/3n4/8/4K3 w - - 0 1"));
    EXPECT_TRUE(b.inCheck);
    // With an empty mask only king moves remain.
    EXPECT_EQ(b.evasionMask, 0u);
}

TEST(Board, PutPieceAndRebuild) {
    Board b;
    b.clearSquares();
    Board before = b;
    // Colour 2, type 7 and square 64 are each out of range, and a refused call must leave the
    // board byte for byte as it was.
    EXPECT_FALSE(b.putPiece(2, Pawn, SqE4));
    EXPECT_FALSE(b.putPiece(White, 7, SqE4));
    EXPECT_FALSE(b.putPiece(White, Pawn, 64));
    EXPECT_EQ(std::memcmp(&before, &b, sizeof b), 0);

    ASSERT_TRUE(b.putPiece(White, King, SqG1));
    ASSERT_TRUE(b.putPiece(Black, King, SqG8));
    ASSERT_TRUE(b.putPiece(White, Rook, SqA1));
    ASSERT_TRUE(b.putPiece(Black, Pawn, SqH7));
    // NoPiece is accepted, unlike type 7, and b2 stays empty in the FEN below.
    ASSERT_TRUE(b.putPiece(White, NoPiece, SqB2));
    b.setSideToMove(Black);
    b.rebuildFromSquares();
    EXPECT_EQ(b.fen(), "6k1/7p/8/8/8/8/8/R5K1 b - - 0 1");
    EXPECT_TRUE(b.isValid());

    Board parsed;
    ASSERT_TRUE(parsed.fromFen(b.fen()));
    EXPECT_EQ(parsed.key, b.key);
    EXPECT_EQ(parsed.materialKey, b.materialKey);
}

TEST(Board, IsValidDetectsInconsistency) {
    Board b;
    b.reset();
    // Each check starts from a fresh copy of the valid board, so a refusal can come only from the
    // one change made to it.
    Board broken = b;
    broken.key ^= 1;
    EXPECT_FALSE(broken.isValid());
    broken = b;
    broken.squares[SqE4] = WhiteKnight; // in the array but in no bitboard
    EXPECT_FALSE(broken.isValid());
    broken = b;
    broken.psqMid = int16_t(broken.psqMid + 1);
    EXPECT_FALSE(broken.isValid());
}

// Positions an editor can build square by square that the generators cannot
// handle: isValid must refuse them, as the FEN reader does. (A square array
// without exactly one king per colour is the editor's to refuse before the
// rebuild, which keeps one king per colour.)
TEST(Board, IsValidRefusesUnplayableEditorPositions) {
    struct Placement {
        const char* what;
        std::vector<std::tuple<int, int, int>> men; // colour, type, square
        Color toMove;
    };
    const Placement cases[] = {
        {"pawn on the last rank",
         {{White, King, SqE1}, {Black, King, SqE8}, {White, Pawn, SqA8}},
         White},
        {"side not to move in check",
         {{White, King, SqH1}, {Black, King, SqA8}, {White, Queen, SqB8}},
         White},
        {"nine pawns",
         {{White, King, SqE1},
          {Black, King, SqE8},
          {White, Pawn, SqA2},
          {White, Pawn, SqB2},
          {White, Pawn, SqC2},
          {White, Pawn, SqD2},
          {White, Pawn, SqE2},
          {White, Pawn, SqF2},
          {White, Pawn, SqG2},
          {White, Pawn, SqH2},
          {White, Pawn, SqA3}},
         White},
    };
    for (const auto& c : cases) {
        Board b;
        b.clearSquares();
        // putPiece accepts even the pawn on a8, so these rules are left for isValid to enforce
        // after the rebuild.
        for (auto [colour, type, square] : c.men) ASSERT_TRUE(b.putPiece(colour, type, square));
        b.setSideToMove(c.toMove);
        b.rebuildFromSquares();
        EXPECT_FALSE(b.isValid()) << c.what;
    }
    // Two men claiming one square through the bitboards.
    Board b;
    b.reset();
    // The square array holds a single man per square, so this clash can only be written into the
    // bitboards.
    b.pieces(Knight, Black) |= squareBit[SqE4];
    b.pieces(Bishop, White) |= squareBit[SqE4];
    b.recompute();
    EXPECT_FALSE(b.isValid());
}
