#include <gtest/gtest.h>

#include "book/polyglot.h"
#include "book_fixture.h"

using namespace quill;
using namespace quill::test;

namespace {

// The published Polyglot test positions and keys.
TEST(PolyglotKey, PublishedVectors) {
    const struct {
        const char* fen;
        uint64_t key;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ULL},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ULL},
        {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ULL},
        {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637ULL},
        {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560ULL},
    };
    for (const auto& c : cases) EXPECT_EQ(polyglotKey(boardFromFen(c.fen)), c.key) << c.fen;
    // Both ends of the table (the vectors above touch neither entry 0, the
    // black pawn on a1, nor the last pieces'-block corner).
    EXPECT_EQ(PolyglotRandom[0], 0x9D39247E33776D41ULL);
    EXPECT_EQ(PolyglotRandom[PolyglotRandomCount - 1], 0xF8D626AAAF278509ULL);
}

TEST(BookMoveCoding, DecodeAndEncode) {
    Board start = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Board castles = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Board castlesBlack = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    Board promo = boardFromFen("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    // Chess960: king b1, rook a1 castles queen side onto c1.
    Board c960 = boardFromFen("1r4kr/8/8/8/8/8/8/RK5R w HAhb - 0 1");
    const struct {
        const Board* board;
        uint16_t book;
        Move move;
    } cases[] = {
        {&start, bookMove("e2", "e4"), makeMove(SqE2, SqE4)},
        {&start, bookMove("g1", "f3"), makeMove(SqG1, SqF3)},
        {&castles, bookMove("e1", "h1"), makeMove(SqE1, SqG1, MoveCastling)},
        {&castles, bookMove("e1", "a1"), makeMove(SqE1, SqC1, MoveCastling)},
        {&castlesBlack, bookMove("e8", "h8"), makeMove(SqE8, SqG8, MoveCastling)},
        {&castlesBlack, bookMove("e8", "a8"), makeMove(SqE8, SqC8, MoveCastling)},
        {&promo, bookMove("a7", "a8", 4), makeMove(SqA7, SqA8) | Move(Queen) << 12},
        {&promo, bookMove("a7", "b8", 1), makeMove(SqA7, SqB8) | Move(Knight) << 12},
        {&c960, bookMove("b1", "a1"), makeMove(SqB1, SqC1, MoveCastling)},
        {&c960, bookMove("b1", "h1"), makeMove(SqB1, SqG1, MoveCastling)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeBookMove(*c.board, c.book), c.move) << c.board->fen() << " " << c.book;
        EXPECT_EQ(encodeBookMove(*c.board, c.move), c.book) << c.board->fen() << " " << c.move;
    }
    // A king moving next to, not onto, its rook is a plain move; a promotion
    // code no piece has decodes to nothing.
    EXPECT_EQ(decodeBookMove(castles, bookMove("e1", "f1")), makeMove(SqE1, SqF1));
    EXPECT_EQ(decodeBookMove(promo, bookMove("a7", "a8", 7)), MoveNone);
}

} // namespace
