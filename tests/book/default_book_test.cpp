// The book shipped at the top of the source tree.
#include <gtest/gtest.h>

#include "book/book.h"
#include "book/polyglot.h"
#include "book_fixture.h"

using namespace quill;
using namespace quill::booktest;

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
    const struct { const char* from; const char* to; uint16_t count; } expected[] = {
        {"e2", "e4", 12135}, {"d2", "d4", 11257}, {"g1", "f3", 3745}, {"c2", "c4", 3294}};
    for (const auto& x : expected) {
        BookEntry e;
        ASSERT_TRUE(book.readEntry(i++, e));
        EXPECT_EQ(e.key, key);
        EXPECT_EQ(e.move, bookMove(x.from, x.to)) << x.from << x.to;
        EXPECT_EQ(e.count, x.count) << x.from << x.to;
    }
}

} // namespace
