#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/board.h"

using namespace quill;

namespace {

struct RoundTrip {
    const char* in;
    const char* out; // nullptr: written back unchanged
};

const RoundTrip RoundTrips[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", nullptr},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", nullptr},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", nullptr},
    // No black pawn attacks e3: the en-passant square is dropped.
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    // A black pawn on d4 can take on e3: kept.
    {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", nullptr},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", nullptr},
    // Standard start written with file letters.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    // Chess960: file letters both ways.
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", nullptr},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", nullptr},
    {"1rk4r/8/8/8/8/8/8/RK5R w KQkq - 0 1", "1rk4r/8/8/8/8/8/8/RK5R w HAhb - 0 1"},
    // Fields ending early take the defaults.
    {"8/8/8/8/8/8/8/k6K", "8/8/8/8/8/8/8/k6K w - - 0 1"},
    {"4k3/8/8/8/8/8/8/4K3 b", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
    {"4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    // Halfmove clock modulo 256, move number at least 1.
    {"4k3/8/8/8/8/8/8/4K3 w - - 300 0", "4k3/8/8/8/8/8/8/4K3 w - - 255 1"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 7", "4k3/8/8/8/8/8/8/4K3 w - - 255 7"},
    // A move number beyond the 32-bit signed range is capped; it counts on
    // no further (below).
    {"4k3/8/8/8/8/8/8/4K3 b - - 0 99999999999999999999", "4k3/8/8/8/8/8/8/4K3 b - - 0 2147483647"},
    {"4k3/8/8/8/8/8/8/4K3 b - - 0 2147483648", "4k3/8/8/8/8/8/8/4K3 b - - 0 2147483647"},
    // A castling letter with no rook behind it is ignored; a file letter
    // is never moved to another rook.
    {"4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
    {"1r2k3/8/8/8/8/8/8/RK6 w Aa - 0 1", "1r2k3/8/8/8/8/8/8/RK6 w A - 0 1"},
    {"r3k1r1/8/8/8/8/8/8/1R2K2R w BHha - 0 1", "r3k1r1/8/8/8/8/8/8/1R2K2R w HBa - 0 1"},
};

} // namespace

TEST(Fen, RoundTrips) {
    for (const auto& c : RoundTrips) {
        Board b;
        ASSERT_NE(b.fromFen(c.in), nullptr) << c.in;
        EXPECT_EQ(b.fen(), c.out ? c.out : c.in) << c.in;
        EXPECT_TRUE(b.isValid()) << c.in;
        Board again;
        ASSERT_TRUE(again.fromFen(b.fen())) << c.in;
        EXPECT_EQ(again.key, b.key) << c.in;
        // The next move's number reads back too.
        b.nextMoveNumber();
        ASSERT_TRUE(again.fromFen(b.fen())) << c.in;
        EXPECT_EQ(again.moveNumber, b.moveNumber) << c.in;
    }
}

TEST(Fen, EnPassantKeyOnlyWhenCapturable) {
    Board withEp, withoutEp;
    ASSERT_TRUE(withEp.fromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    ASSERT_TRUE(withoutEp.fromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    EXPECT_EQ(withEp.epSquare, 0);
    EXPECT_EQ(withEp.key, withoutEp.key);

    Board kept, plain;
    ASSERT_TRUE(kept.fromFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"));
    ASSERT_TRUE(plain.fromFen("4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1"));
    EXPECT_EQ(kept.epSquare, SqE3);
    EXPECT_EQ(kept.key, plain.key ^ epKey[4]);
    // A target that no double push can have produced is dropped too.
    ASSERT_TRUE(kept.fromFen("4k3/8/8/8/3pP3/8/8/4K3 b - e5 0 1"));
    EXPECT_EQ(kept.epSquare, 0);
}

TEST(Fen, CastlingLetters) {
    Board b;
    ASSERT_TRUE(b.fromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"));
    EXPECT_EQ(b.castleRights[White], 0x18);
    EXPECT_EQ(b.castleRights[Black], 0x18);
    EXPECT_EQ(b.chess960, 0);
    EXPECT_EQ(b.kqCastleLetters, 0);

    // King on b1 with rooks on a1 and h1, read with KQkq.
    ASSERT_TRUE(b.fromFen("rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1"));
    EXPECT_EQ(b.castleRights[White], 0x18);
    EXPECT_EQ(b.chess960, 1);
    EXPECT_EQ(b.kqCastleLetters, 1);
    EXPECT_EQ(b.fen(), "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1");

    // K names the outermost rook; a file letter names an inner one.
    ASSERT_TRUE(b.fromFen("4k3/8/8/8/8/8/8/R3K1RR w G - 0 1"));
    EXPECT_EQ(b.castleRights[White], 0x07);
    ASSERT_TRUE(b.fromFen("4k3/8/8/8/8/8/8/R3K1RR w K - 0 1"));
    EXPECT_EQ(b.castleRights[White], 0x08);

    // A king away from its back rank has no castling rights.
    ASSERT_TRUE(b.fromFen("r3k2r/8/8/8/8/8/4K3/R6R w KQkq - 0 1"));
    EXPECT_EQ(b.castleRights[White], 0);
    EXPECT_EQ(b.castleRights[Black], 0x18);
}

TEST(Fen, Rejected) {
    const char* rejected[] = {
        "",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", // digit 9
        "rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", // digit 0
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", // unknown letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1",   // no white king
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNK w kq - 0 1",   // two white kings
        "8/8/8/8/8/8/8/8 w - - 0 1",                                // no kings at all
        "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",                           // pawn on rank 1
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                           // pawn on rank 8
        "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",                    // nine pawns
        "4k3/8/8/8/8/8/PPPPPPPP/NNNBBRRK w - - 0 1", // promoted piece, no pawn missing
        "4k3/8/8/8/8/8/PPPPPPP1/QQQQKQQQ w - - 0 1", // seven promoted, one pawn missing
        "4k3/8/8/8/8/8/8/4K2r b - - 0 1",            // side not to move in check
        "4k3/8/8/8/8/8/8/3kK3 w - - 0 1",            // kings adjacent (two black kings too)
        "4k3/8/8/8/8/8/8/2k1K3 w - - 0 1",           // two black kings
        "3k4/8/8/8/8/8/8/4K3 w - ex",                // en-passant file without rank
        "4k33P/8/8/8/8/8/8/4K3 w - - 0 1",           // piece beyond file h
    };
    for (const char* fen : rejected) {
        Board b;
        EXPECT_EQ(b.fromFen(fen), nullptr) << fen;
    }
    // Without pawns a side may have eight promoted pieces.
    Board ok;
    EXPECT_NE(ok.fromFen("4k3/8/8/8/8/8/8/QQQQKQQQ w - - 0 1"), nullptr);
    EXPECT_NE(ok.fromFen("4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"), nullptr);
}

TEST(Fen, RejectionSaysWhyAndLeavesTheBoardAsItWas) {
    const struct {
        const char* fen;
        FenError error;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", FenError::BadPlacement},
        {"4k33P/8/8/8/8/8/8/4K3 w - - 0 1", FenError::RankTooLong},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1", FenError::KingCount},
        {"4k3/8/8/8/8/8/8/2k1K3 w - - 0 1", FenError::KingCount},
        {"3k4/8/8/8/8/8/8/4K3 w - ex", FenError::BadEnPassant},
        {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", FenError::PawnOnEdgeRank},
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", FenError::TooManyPieces},
        {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", FenError::KingCapturable},
    };
    for (const auto& c : cases) {
        Board b;
        ASSERT_TRUE(b.fromFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 7 30"));
        const std::string before = b.fen();
        const uint64_t key = b.key;
        const FenResult result = b.fromFen(c.fen);
        EXPECT_EQ(result.end, nullptr) << c.fen;
        EXPECT_EQ(int(result.error), int(c.error)) << c.fen << ": " << fenErrorText(result.error);
        EXPECT_EQ(b.fen(), before) << c.fen;
        EXPECT_EQ(b.key, key) << c.fen;
        EXPECT_TRUE(b.isValid()) << c.fen;
    }
    Board b;
    EXPECT_EQ(int(b.fromFen(static_cast<const char*>(nullptr)).error), int(FenError::NoText));
    EXPECT_EQ(int(b.fromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1").error), int(FenError::None));
}

TEST(Fen, ReturnsCursorAfterLastField) {
    Board b;
    const char* text = "4k3/8/8/8/8/8/8/4K3 w - - 0 1 bm e4; id \"x\";";
    const char* end = b.fromFen(text);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, " bm e4; id \"x\";");
    // EPD form: four fields, then the operations.
    text = "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2;";
    end = b.fromFen(text);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, "bm Kd2;");
}

// Malformed text of every kind: the reader must reject or accept without
// reading past the end, and an accepted board must be internally consistent.
TEST(Fen, RandomTextNeverBreaksTheBoard) {
    std::mt19937 rng(12345);
    const std::string alphabet = "pnbrqkPNBRQK12345678/ -wbKQkqABCDEFGHabcdefgh0919\t\r";
    const std::string seeds[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
    };
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = seeds[rng() % 4];
        int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            size_t pos = text.empty() ? 0 : rng() % text.size();
            switch (rng() % 4) {
            case 0:
                if (!text.empty()) text[pos] = alphabet[rng() % alphabet.size()];
                break;
            case 1: text.insert(pos, 1, alphabet[rng() % alphabet.size()]); break;
            case 2:
                if (!text.empty()) text.erase(pos, 1);
                break;
            case 3: text.resize(pos); break;
            }
        }
        if (rng() % 8 == 0) text += char(rng() % 256);
        // Copy into an exact-size heap buffer so a read past the end is caught.
        std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
        std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
        Board b;
        const char* end = b.fromFen(buffer.get());
        if (!end) continue;
        ++accepted;
        ASSERT_GE(end, buffer.get());
        ASSERT_LE(end, buffer.get() + text.size());
        ASSERT_TRUE(b.isValid()) << text;
        ASSERT_EQ(popCount(b.pieces(Pawn, White) & 0xFF000000000000FFull), 0) << text;
        Board again;
        ASSERT_TRUE(again.fromFen(b.fen())) << text << " -> " << b.fen();
        ASSERT_EQ(again.key, b.key) << text;
    }
    EXPECT_GT(accepted, 100); // the mutations must also produce boards, not only rejections
}
