// The book shipped at the top of the source tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "book/book.h"
#include "book/polyglot.h"
#include "book_fixture.h"
#include "core/notation.h"
#include "search/movepicker.h"

using namespace quill;
using namespace quill::test;

namespace {

// The test data directory is tests/data of the source tree; the book sits at the top.
std::string defaultBookPath() {
    std::string dir = QUILL_TEST_DATA;
    const std::string tail = "/tests/data";
    if (dir.size() >= tail.size() && dir.compare(dir.size() - tail.size(), tail.size(), tail) == 0)
        dir.resize(dir.size() - tail.size());
    return dir + "/" + BookFileName;
}

const std::string DefaultBookPath = defaultBookPath();

TEST(DefaultBook, StartPositionEntries) {
    Book book;
    ASSERT_TRUE(book.open(DefaultBookPath)) << DefaultBookPath;
    EXPECT_GT(book.entryCount, 100000u);
    Board start;
    start.reset();
    uint64_t key = polyglotKey(start);
    ASSERT_TRUE(book.filterHas(key));
    uint32_t i = book.findFirst(key);
    ASSERT_LT(i, book.entryCount);
    // The four main first moves, most played first, with the source book's weights.
    const struct {
        const char* from;
        const char* to;
        uint16_t count;
    } expected[] = {
        {"e2", "e4", 12135}, {"d2", "d4", 11257}, {"g1", "f3", 3745}, {"c2", "c4", 3294}};
    for (const auto& x : expected) {
        BookEntry e;
        ASSERT_TRUE(book.readEntry(i++, e));
        EXPECT_EQ(e.key, key);
        EXPECT_EQ(e.move, bookMove(x.from, x.to)) << x.from << x.to;
        EXPECT_EQ(e.count, x.count) << x.from << x.to;
    }
}

TEST(DefaultBook, StartPositionChoices) {
    Book book;
    ASSERT_TRUE(book.open(DefaultBookPath));
    Board start;
    start.reset();
    EXPECT_EQ(bookListing(book, start),
              (std::vector<std::string>{"e4 count 12135 score 39", "d4 count 11257 score 36",
                                        "Nf3 count 3745 score 12", "c4 count 3294 score 10",
                                        "avoid moves:", "g3 count 243", "b3 count 38",
                                        "f4 count 35", "Nc3 count 16", "b4 count 16", "e3 count 7",
                                        "d3 count 5", "g4 count 4", "a3 count 2"}));
    // Played in proportion to the counts among the four candidates (total 30,431).
    book.random.reseed(2015);
    const struct {
        Move move;
        double share;
    } expected[] = {{makeMove(SqE2, SqE4), 12135 / 30431.0},
                    {makeMove(SqD2, SqD4), 11257 / 30431.0},
                    {makeMove(SqG1, SqF3), 3745 / 30431.0},
                    {makeMove(SqC2, SqC4), 3294 / 30431.0}};
    const int draws = 6000;
    int seen[4] = {}, others = 0;
    for (int i = 0; i < draws; ++i) {
        Move m = book.pickMove(start);
        int j = 0;
        while (j < 4 && expected[j].move != m) ++j;
        j < 4 ? ++seen[j] : ++others;
    }
    EXPECT_EQ(others, 0);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(double(seen[j]) / draws, expected[j].share, 0.025) << j;
}

// Follows every book move from the start position. Each entry of a reached
// position must be a legal move there; a wrong key or move decoding would
// lose the positions or the moves.
struct BookWalk {
    Book& book;
    std::set<uint64_t> seen;
    uint64_t entries = 0, legal = 0;

    void walk(Board& board, int depth) {
        uint64_t key = polyglotKey(board);
        if (!seen.insert(key).second) return;
        uint32_t i = book.findFirst(key);
        BookEntry e;
        while (i < book.entryCount && book.readEntry(i, e) && e.key == key) ++entries, ++i;
        BookMoves in, out;
        book.probe(board, BookCandidates, in);
        book.probe(board, BookRejected, out);
        legal += in.size + out.size;
        if (depth == 0) return;
        for (const BookMoves* list : {&in, &out}) {
            for (int j = 0; j < list->size; ++j) {
                Move m = list->moves[j];
                MoveGen gen(board);
                bool check = board.givesCheck(m, gen.discoverers());
                UndoInfo undo;
                board.makeMove(m, undo, check);
                walk(board, depth - 1);
                board.unmakeMove(undo);
            }
        }
    }
};

// Walks the default book from the start position to the given depth.
BookWalk walkDefaultBook(Book& book, int depth) {
    EXPECT_TRUE(book.open(DefaultBookPath));
    Board start;
    start.reset();
    BookWalk w{book, {}, 0, 0};
    w.walk(start, depth);
    return w;
}

TEST(DefaultBook, EveryEntryNearTheStartIsLegal) {
    Book book;
    BookWalk w = walkDefaultBook(book, 4);
    EXPECT_GT(w.seen.size(), 500u);
    EXPECT_EQ(w.legal, w.entries);
}

TEST(SlowDefaultBook, EveryReachableEntryIsLegal) {
    Book book;
    BookWalk w = walkDefaultBook(book, 40);
    std::printf("reachable book positions %zu, entries %llu, legal %llu\n", w.seen.size(),
                (unsigned long long)w.entries, (unsigned long long)w.legal);
    EXPECT_GT(w.seen.size(), 50000u);
    EXPECT_EQ(w.legal, w.entries);
}

} // namespace
