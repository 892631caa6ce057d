/*
 * Builds books in scratch files, opens them and checks what Book returns for a position. Entries
 * go to disk through writeBook or BookWriter and come back through probe, which lists candidate or
 * rejected moves, pickMove, which draws one candidate at random, and bookListing, which shows both
 * groups as text. The draws use the book's own generator, so a test that counts or compares them
 * reseeds it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "book/book.h"
#include "book/book_writer.h"
#include "book/polyglot.h"
#include "book_fixture.h"
#include "core/notation.h"
#include "search/movepicker.h"

using namespace quill;
using namespace quill::test;

namespace {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A book for one position: (book move, count) pairs in file order.
struct OnePositionBook {
    Board board;
    std::string path;
    Book book;
    // All entries get the key of the one position, so the board must be parsed before the body
    // runs.
    OnePositionBook(const std::string& fen, const std::vector<std::pair<uint16_t, uint16_t>>& moves)
        : board(boardFromFen(fen)) {
        std::vector<BookEntry> entries;
        for (const auto& [m, c] : moves) entries.push_back({polyglotKey(board), m, c});
        path = writeBook(entries);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function, which
        // GoogleTest does not support in a constructor.
        EXPECT_TRUE(book.open(path));
    }
    ~OnePositionBook() { std::remove(path.c_str()); }
};

// A failed ASSERT leaves just this helper; the calling test carries on with a book that may not be
// open.
void writeAndOpen(const BookWriter& writer, const std::string& path, Book& book) {
    std::string error;
    ASSERT_TRUE(writer.write(path, error)) << error;
    ASSERT_TRUE(book.open(path));
}

// The board must be the position before the moves, since SAN is worked out from it.
std::vector<std::string> sanList(const Board& board, const BookMoves& moves) {
    std::vector<std::string> out;
    for (int i = 0; i < moves.size; ++i) out.push_back(moveToSan(board, moves.moves[i]));
    return out;
}

// The counts total 95. Nf3 has 5 of them, about 5.3 %, and falls under the limit. Measured against
// the best move, 5 of 60 would be 8.3 % and pass, so the numbers also pin down what the share is
// taken of.
TEST(BookProbe, EightPercentRule) {
    OnePositionBook b(
        StartFen,
        {{bookMove("e2", "e4"), 60}, {bookMove("d2", "d4"), 30}, {bookMove("g1", "f3"), 5}});
    BookMoves moves;
    EXPECT_EQ(b.book.probe(b.board, BookCandidates, moves), 90u);
    EXPECT_EQ(sanList(b.board, moves), (std::vector<std::string>{"e4", "d4"}));
    EXPECT_EQ(moves.counts[0], 60u);
    EXPECT_EQ(moves.counts[1], 30u);
    // The list object is reused, so a probe must replace the earlier moves, not append to them.
    EXPECT_EQ(b.book.probe(b.board, BookRejected, moves), 5u);
    EXPECT_EQ(sanList(b.board, moves), (std::vector<std::string>{"Nf3"}));
    // Scores are percentages of the candidate sum, rounded down: 60 * 100 / 90 gives 66 and 30 *
    // 100 / 90 gives 33.
    EXPECT_EQ(bookListing(b.book, b.board),
              (std::vector<std::string>{"e4 count 60 score 66", "d4 count 30 score 33",
                                        "avoid moves:", "Nf3 count 5"}));

    // The 5 % move is never played; the others in proportion 60 : 30.
    b.book.random.reseed(20151);
    int e4 = 0, d4 = 0, other = 0;
    for (int i = 0; i < 9000; ++i) {
        Move m = b.book.pickMove(b.board);
        if (m == makeMove(SqE2, SqE4))
            ++e4;
        else if (m == makeMove(SqD2, SqD4))
            ++d4;
        else
            ++other;
    }
    EXPECT_EQ(other, 0);
    // The standard deviation is about 45 draws, so 250 leaves room for chance yet catches an even
    // split of 4500 each.
    EXPECT_NEAR(e4, 6000, 250);
    EXPECT_NEAR(d4, 3000, 250);
}

// With a total of zero there is no share to compare or draw from, so pickMove must give MoveNone,
// while the listing still shows the moves as avoided.
TEST(BookProbe, ZeroCountsAreAvoided) {
    OnePositionBook b(StartFen, {{bookMove("e2", "e4"), 0}, {bookMove("d2", "d4"), 0}});
    BookMoves moves;
    EXPECT_EQ(b.book.probe(b.board, BookCandidates, moves), 0u);
    EXPECT_EQ(moves.size, 0);
    EXPECT_EQ(b.book.pickMove(b.board), MoveNone);
    // The writer orders equal counts by book move: d2d4 before e2e4.
    EXPECT_EQ(bookListing(b.book, b.board),
              (std::vector<std::string>{"avoid moves:", "d4 count 0", "e4 count 0"}));
}

TEST(BookProbe, CastlingWrittenAsKingTakesRook) {
    OnePositionBook b("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
                      {{bookMove("e1", "h1"), 20}, {bookMove("e1", "a1"), 10}});
    BookMoves moves;
    EXPECT_EQ(b.book.probe(b.board, BookCandidates, moves), 30u);
    ASSERT_EQ(moves.size, 2);
    // The book code names the rook's square h1, but the engine's move ends on g1 and carries the
    // castling flag.
    EXPECT_EQ(moves.moves[0], makeMove(SqE1, SqG1, MoveCastling));
    EXPECT_EQ(moves.moves[1], makeMove(SqE1, SqC1, MoveCastling));
    EXPECT_EQ(sanList(b.board, moves), (std::vector<std::string>{"O-O", "O-O-O"}));
}

TEST(BookProbe, IllegalBookMovesAreSkipped) {
    // e2e5 is no move, e1f2 is blocked, e1g1 is not castling here (no rook on
    // h1 is taken): only the legal moves come out, with the legal move's flags.
    OnePositionBook b("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
                      {{bookMove("e2", "e5"), 50},
                       {bookMove("e1", "f2"), 50},
                       {bookMove("e4", "d5"), 40},
                       {bookMove("e1", "g1"), 50},
                       {bookMove("g1", "f3"), 30}});
    BookMoves moves;
    // The sum is 40 + 30; the three illegal entries of 50 would raise it to 220.
    EXPECT_EQ(b.book.probe(b.board, BookCandidates, moves), 70u);
    ASSERT_EQ(moves.size, 2);
    // The book code holds no capture bit, so this flag has to come from the matching legal move.
    EXPECT_EQ(moves.moves[0], makeMove(SqE4, SqD5, MoveCapture));
    EXPECT_EQ(moves.moves[1], makeMove(SqG1, SqF3));
    b.book.random.reseed(7);
    for (int i = 0; i < 200; ++i) {
        Move m = b.book.pickMove(b.board);
        ASSERT_TRUE(m == moves.moves[0] || m == moves.moves[1]) << m;
    }
}

// Random move codes and counts for a real position (a damaged or foreign
// file): only legal moves come out, and a run longer than any position can
// have is cut without harm.
TEST(BookProbe, GarbageMovesOfARealPosition) {
    // The second position adds promotions on a8 and b8 and castling, so their special codes are
    // encoded too.
    for (const char* fen : {StartFen, "r3k2r/pPpppppp/8/8/8/8/PpPPPPPP/R3K2R w KQkq - 0 1"}) {
        Board board = boardFromFen(fen);
        std::vector<Move> legal;
        MoveGen gen(board);
        for (Move m; (m = gen.next()) != MoveNone;) legal.push_back(m);
        // Every eighth entry is a legal move, the rest random codes.
        std::vector<BookEntry> entries;
        uint32_t x = 99;
        for (int i = 0; i < 3000; ++i) {
            // Wrapping 32-bit arithmetic with a fixed start gives the same data in each run. The
            // move code uses the upper half, as the low bits of such a generator repeat quickly.
            x = x * 1664525 + 1013904223;
            uint16_t code =
                i % 8 ? uint16_t(x >> 16) : encodeBookMove(board, legal[(i / 8) % legal.size()]);
            entries.push_back({polyglotKey(board), code, uint16_t(x >> 4)});
        }
        std::string path = writeBook(entries);
        Book book;
        ASSERT_TRUE(book.open(path));
        int listed = 0;
        for (BookProbeMode mode : {BookCandidates, BookRejected}) {
            BookMoves moves;
            uint32_t sum = book.probe(board, mode, moves);
            uint32_t counted = 0;
            for (int i = 0; i < moves.size; ++i) {
                EXPECT_NE(std::find(legal.begin(), legal.end(), moves.moves[i]), legal.end())
                    << moves.moves[i];
                counted += moves.counts[i];
            }
            EXPECT_EQ(sum, counted);
            listed += moves.size;
        }
        // Without this, two empty lists would pass the loops above with nothing checked.
        EXPECT_GT(listed, 0) << fen;
        for (int i = 0; i < 100; ++i) {
            Move m = book.pickMove(board);
            // MoveNone is allowed because widely spread counts can leave no move above the limit.
            EXPECT_TRUE(m == MoveNone || std::find(legal.begin(), legal.end(), m) != legal.end())
                << m;
        }
        std::remove(path.c_str());
    }
}

// The steps depend on their order: the last one clears the filter, after which the book cannot
// find even its own position.
TEST(BookProbe, PositionNotInBook) {
    OnePositionBook b(StartFen, {{bookMove("e2", "e4"), 60}});
    Board other = boardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    BookMoves moves;
    EXPECT_EQ(b.book.probe(other, BookCandidates, moves), 0u);
    // Even with every filter bit set, an absent key finds nothing.
    std::fill(b.book.filter.begin(), b.book.filter.end(), uint8_t(0xFF));
    EXPECT_EQ(b.book.probe(other, BookCandidates, moves), 0u);
    EXPECT_EQ(b.book.pickMove(other), MoveNone);
    EXPECT_TRUE(bookListing(b.book, other).empty());
    // With the filter bit clear, the file is not consulted at all.
    std::fill(b.book.filter.begin(), b.book.filter.end(), uint8_t(0));
    EXPECT_EQ(b.book.probe(b.board, BookCandidates, moves), 0u);
    Book closed;
    EXPECT_EQ(closed.pickMove(b.board), MoveNone);
}

TEST(BookProbe, SameSeedSameChoices) {
    OnePositionBook b(StartFen, {{bookMove("e2", "e4"), 40},
                                 {bookMove("d2", "d4"), 30},
                                 {bookMove("c2", "c4"), 20},
                                 {bookMove("g1", "f3"), 10}});
    auto sequence = [&](int32_t seed) {
        b.book.random.reseed(seed);
        std::vector<Move> s;
        for (int i = 0; i < 64; ++i) s.push_back(b.book.pickMove(b.board));
        return s;
    };
    EXPECT_EQ(sequence(1234), sequence(1234));
    EXPECT_NE(sequence(1234), sequence(1235));
}

// Polyglot book made here -> quill4-book's writer -> Book: same moves and counts.
TEST(BookProbe, PolyglotRoundTrip) {
    Board start = boardFromFen(StartFen);
    Board afterE4 = boardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    std::string src = scratchPath("round.bin");
    // The two positions are interleaved and e2e4 appears twice, so the writer must group by key
    // and merge: 500 + 100 becomes 600, and five entries become four.
    writeBytes(src, polyglotImage({{polyglotKey(afterE4), bookMove("c7", "c5"), 700},
                                   {polyglotKey(start), bookMove("e2", "e4"), 500},
                                   {polyglotKey(afterE4), bookMove("e7", "e5"), 300},
                                   {polyglotKey(start), bookMove("d2", "d4"), 400},
                                   {polyglotKey(start), bookMove("e2", "e4"), 100}}));
    BookWriter writer;
    std::string error, out = scratchPath("round.cb");
    ASSERT_TRUE(writer.addPolyglot(src, error)) << error;
    Book book;
    writeAndOpen(writer, out, book);
    EXPECT_EQ(book.entryCount, 4u);
    EXPECT_EQ(bookListing(book, start),
              (std::vector<std::string>{"e4 count 600 score 60", "d4 count 400 score 40"}));
    EXPECT_EQ(bookListing(book, afterE4),
              (std::vector<std::string>{"c5 count 700 score 70", "e5 count 300 score 30"}));
    std::remove(src.c_str());
    std::remove(out.c_str());
}

TEST(BookWriter, OpeningLines) {
    std::string src = scratchPath("lines.txt");
    {
        // The inner block closes the stream, so the text is flushed before addLines reads it.
        // Extra blanks, an empty line, a tab and a CR LF ending must not disturb the parsing.
        std::ofstream f(src);
        f << "e4 e5 Nf3 Nc6 Bc4 Bc5 O-O \n\n  e4 c5\td4 \nd4 d5 c4\r\n";
    }
    BookWriter writer;
    std::string error, out = scratchPath("lines.cb");
    ASSERT_TRUE(writer.addLines(src, error)) << error;
    Book book;
    writeAndOpen(writer, out, book);
    // Each line adds one to each of its moves. Two of three lines start with e4, and 2 * 100 / 3
    // gives 66.
    EXPECT_EQ(bookListing(book, boardFromFen(StartFen)),
              (std::vector<std::string>{"e4 count 2 score 66", "d4 count 1 score 33"}));
    // The position after six moves of the first line, where the seventh, O-O, is stored with count
    // 1.
    Board italian =
        boardFromFen("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    BookMoves moves;
    EXPECT_EQ(book.probe(italian, BookCandidates, moves), 1u);
    ASSERT_EQ(moves.size, 1);
    EXPECT_EQ(moves.moves[0], makeMove(SqE1, SqG1, MoveCastling));

    // Moves are numbered from one across both sides. In the last case the knights on b3 and f3 can
    // both reach d2.
    const struct {
        const char* text;
        const char* expect;
    } bad[] = {
        {"e4 e5\ne4 e4\n", "line 2, move 2 'e4'"},
        {"Nf3 Zz9\n", "line 1, move 2 'Zz9'"},
        {"e4!\n", "line 1, move 1 'e4!'"},
        {"d4 d5 Nd2 Nd7 Ngf3 Ngf6 Nb3 Nb6 Nd2\n", "line 1, move 9 'Nd2'"}, // ambiguous
    };
    for (const auto& b : bad) {
        // The temporary stream closes at the end of this statement, so addLines sees the full
        // text.
        std::ofstream(src, std::ios::trunc) << b.text;
        BookWriter w;
        EXPECT_FALSE(w.addLines(src, error)) << b.text;
        EXPECT_NE(error.find(b.expect), std::string::npos) << error;
        EXPECT_EQ(w.size(), 0u);
    }
    std::remove(src.c_str());
    std::remove(out.c_str());
}

} // namespace
