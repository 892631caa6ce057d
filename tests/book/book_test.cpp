/*
 * Checks a seeded random generator against a second implementation, a book file reader on files
 * made by the writer, and the writer on counts, Polyglot images and paths it cannot write. Books
 * go through real scratch files: a test writes one, opens it, looks entries up and removes it. The
 * reader tests share one table of entries whose positions double as the expected file indices, so
 * reordering it breaks them. Damaged books are made by editing or cutting a valid image in memory,
 * and lookups in them must end in a real match or in the entry count, which stands for "none".
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>

#include "book/book.h"
#include "book/book_writer.h"
#include "book_fixture.h"

using namespace quill;
using namespace quill::test;

namespace {

// The generator's step written out word by word, as a reference.
struct ReferenceRandom {
    // Unsigned words, so the sums and differences in next() wrap modulo 2^64 instead of
    // overflowing.
    uint64_t a, b, c, d;
    // Both rotations need n from 1 to 63: with 0 the opposite shift would be by 64 bits, which is
    // undefined.
    static uint64_t rotl(uint64_t x, int n) { return x << n | x >> (64 - n); }
    static uint64_t rotr(uint64_t x, int n) { return x >> n | x << (64 - n); }
    explicit ReferenceRandom(int32_t seed) {
        // The seed is sign-extended into all four words: -1 gives 0xFFFFFFFFFFFFFFFF and INT32_MIN
        // gives 0xFFFFFFFF80000000.
        a = b = c = d = uint64_t(int64_t(seed));
        // The words start out equal, so 64 steps are run and their outputs dropped before the
        // first value is handed out.
        for (int i = 0; i < 64; ++i) next();
    }
    uint32_t next() {
        // Taken from the old words, so it has to come before they are replaced.
        uint64_t e = a + c - d - b;
        uint64_t na = a ^ rotl(b, 5), nb = b + rotr(c, 27), nc = c - rotr(d, 23);
        // The added constant gets seed 0 moving: from an all-zero state the first step leaves a, b
        // and c at 0 but sets d to the constant. Without it every output for that seed would be 0.
        uint64_t nd = d ^ (rotr(e, 17) + 0x053145413F35EFE6ULL);
        a = na, b = nb, c = nc, d = nd;
        return uint32_t(d);
    }
};

TEST(BookRandom, MatchesTheStepAndRepeatsPerSeed) {
    // The negative seeds would expose a generator that zero-extends the seed instead of
    // sign-extending it.
    for (int32_t seed : {0, 1, -1, 123456789, INT32_MIN}) {
        BookRandom random(seed);
        ReferenceRandom reference(seed);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(random.next(), reference.next()) << seed << " step " << i;
    }
    BookRandom x(1000), y(1000), z(1001);
    int same = 0;
    for (int i = 0; i < 64; ++i) {
        uint32_t vx = x.next();
        EXPECT_EQ(vx, y.next());
        // Two unrelated 32-bit values agree about once in 2^32 draws, so the neighbouring seeds
        // 1000 and 1001 should give no match in 64; the limit below still lets one coincidence
        // pass.
        same += vx == z.next();
    }
    EXPECT_LT(same, 2);
}

// Keys chosen so that runs of equal keys sit at the start, in the middle
// and at the end of the file, with single entries between them.
const std::vector<BookEntry> RunsFixture = {
    {0x10, 1, 5},
    {0x10, 2, 4},
    {0x10, 3, 3},
    {0x20, 1, 1},
    {0x8000000000000000ULL, 1, 9},
    {0x8000000000000000ULL, 2, 8},
    {0x8000000000000001ULL, 1, 1},
    {0xFFFFFFFFFFFFFFFFULL, 4, 7},
    {0xFFFFFFFFFFFFFFFFULL, 5, 6},
};

// The table is already in the order the writer puts out, keys ascending, so entry i of the file
// must be entry i of the table.
TEST(BookFile, WrittenEntriesReadBackInOrder) {
    std::string path = writeBook(RunsFixture);
    Book book;
    ASSERT_TRUE(book.open(path));
    ASSERT_EQ(book.entryCount, RunsFixture.size());
    for (uint32_t i = 0; i < book.entryCount; ++i) {
        BookEntry e;
        ASSERT_TRUE(book.readEntry(i, e));
        EXPECT_EQ(e.key, RunsFixture[i].key) << i;
        EXPECT_EQ(e.move, RunsFixture[i].move) << i;
        EXPECT_EQ(e.count, RunsFixture[i].count) << i;
    }
    BookEntry e;
    // The entry count is one past the last valid index and must be refused.
    EXPECT_FALSE(book.readEntry(book.entryCount, e));
    book.close();
    EXPECT_FALSE(book.isOpen());
    EXPECT_EQ(book.entryCount, 0u);
    std::remove(path.c_str());
}

TEST(BookFile, FindFirstOnRunsAndAbsentKeys) {
    std::string path = writeBook(RunsFixture);
    Book book;
    ASSERT_TRUE(book.open(path));
    // A present key gives the index of the first entry of its run: three entries of 0x10 put 0x20
    // at 3, and the two from index 4 put 0x8000000000000001 at 6. An absent key gives the entry
    // count, 9. Keys with the top bit set catch a signed comparison, which would order them before
    // 0x10.
    const struct {
        uint64_t key;
        uint32_t index;
    } cases[] = {
        {0x10, 0},
        {0x20, 3},
        {0x8000000000000000ULL, 4},
        {0x8000000000000001ULL, 6},
        {0xFFFFFFFFFFFFFFFFULL, 7},
        // absent: below the first, between runs, just above a run, above all but the last
        {0x0, 9},
        {0x11, 9},
        {0x7FFFFFFFFFFFFFFFULL, 9},
        {0xFFFFFFFFFFFFFFFEULL, 9},
    };
    for (const auto& c : cases) EXPECT_EQ(book.findFirst(c.key), c.index) << std::hex << c.key;
    std::remove(path.c_str());
}

TEST(BookFile, FilterMarksExactlyTheLow19BitsOfStoredKeys) {
    std::string path = writeBook(RunsFixture);
    Book book;
    ASSERT_TRUE(book.open(path));
    for (const BookEntry& e : RunsFixture) EXPECT_TRUE(book.filterHas(e.key)) << std::hex << e.key;
    // Same low 19 bits as a stored key: marked; other keys: clear.
    EXPECT_TRUE(book.filterHas(0x10 | (uint64_t(0xABC) << 19)));
    // Clear although 0x11 differs from a stored key in one bit, and 0x30 is the bitwise union of
    // two stored keys.
    EXPECT_FALSE(book.filterHas(0x11));
    EXPECT_FALSE(book.filterHas(0x30));
    // The patterns are 0x10, 0x20, 0, 1 and 0x7FFFF: repeated keys set the same bit again, and the
    // top bit of the large keys falls outside the low 19.
    int bits = 0;
    for (uint8_t byte : book.filter) bits += std::popcount(byte);
    EXPECT_EQ(bits, 5); // five distinct keys, five distinct low-19-bit patterns
    book.close();
    for (uint8_t byte : book.filter) ASSERT_EQ(byte, 0);
    std::remove(path.c_str());
}

// 40000 + 40000 is 80000, which must stop at 65535; wrapped to 16 bits it would become 14464. A
// count of 0 still makes an entry.
TEST(BookWriter, MergesAndSaturatesCounts) {
    BookWriter writer;
    writer.add(7, 100, 40000);
    writer.add(7, 100, 40000);
    writer.add(7, 101, 3);
    writer.add(7, 101, 4);
    writer.add(3, 5, 0);
    std::vector<BookEntry> list = writer.entries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].key, 3u);
    EXPECT_EQ(list[0].count, 0);
    EXPECT_EQ(list[1].move, 100);
    EXPECT_EQ(list[1].count, 65535);
    EXPECT_EQ(list[2].move, 101);
    EXPECT_EQ(list[2].count, 7);
    // Header: entry count and number of positions, little-endian.
    std::vector<uint8_t> image = encodeBook(list);
    ASSERT_EQ(image.size(), BookEntriesOffset + 3 * BookEntrySize);
    EXPECT_EQ(image[16], 3);
    // Two positions for three entries, as both moves of key 7 share one position.
    EXPECT_EQ(image[20], 2);
    EXPECT_EQ(image[BookEntriesOffset], 3); // low byte of the first key
}

TEST(BookWriter, PolyglotInputAndItsErrors) {
    // Weights of one key and move merge; input order does not matter.
    std::string good = scratchPath("good.bin");
    writeBytes(good, polyglotImage({{0x463b96181691fc9cULL, bookMove("e2", "e4"), 30},
                                    {0x0000000000000001ULL, bookMove("a7", "a8", 4), 2},
                                    {0x463b96181691fc9cULL, bookMove("e2", "e4"), 12},
                                    {0x463b96181691fc9cULL, bookMove("d2", "d4"), 65535}}));
    BookWriter writer;
    std::string error;
    ASSERT_TRUE(writer.addPolyglot(good, error)) << error;
    std::vector<BookEntry> list = writer.entries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].key, 1u);
    EXPECT_EQ(list[1].move, bookMove("d2", "d4"));
    EXPECT_EQ(list[1].count, 65535);
    EXPECT_EQ(list[2].move, bookMove("e2", "e4"));
    EXPECT_EQ(list[2].count, 42);

    // Two 16-byte entries less 3 bytes leave 29: the first is whole, the second has 13. Messages
    // count entries from 1, and the whole first entry must not be kept either.
    std::vector<uint8_t> cut =
        polyglotImage({{5, bookMove("e2", "e4"), 1}, {6, bookMove("e2", "e4"), 1}});
    cut.resize(cut.size() - 3);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* expect;
    } bad[] = {
        {"cut", cut, "entry 2 is cut off"},
        {"castle-flag",
         polyglotImage(
             {{5, bookMove("e2", "e4"), 1}, {6, uint16_t(0x8000 | bookMove("e2", "e4")), 1}}),
         "entry 2: invalid move"},
        {"same-square", polyglotImage({{5, bookMove("e2", "e2"), 1}}), "entry 1: invalid move"},
        {"bad-promo", polyglotImage({{5, bookMove("a7", "a8", 5), 1}}), "entry 1: invalid move"},
        {"promo-mid-board", polyglotImage({{5, bookMove("e2", "e4", 4), 1}}),
         "entry 1: invalid move"},
    };
    for (const auto& b : bad) {
        std::string path = scratchPath(b.name);
        writeBytes(path, b.bytes);
        // A new writer for each file, so its size shows what this file alone added.
        BookWriter w;
        EXPECT_FALSE(w.addPolyglot(path, error)) << b.name;
        EXPECT_NE(error.find(b.expect), std::string::npos) << b.name << ": " << error;
        EXPECT_EQ(w.size(), 0u) << b.name; // nothing from a rejected file
        std::remove(path.c_str());
    }
    BookWriter w;
    EXPECT_FALSE(w.addPolyglot(scratchPath("missing"), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    std::remove(good.c_str());
}

TEST(BookWriter, WritingAgainReplacesTheBook) {
    // Windows' rename does not replace an existing file by itself.
    std::string path = scratchPath("again.cb");
    std::string error;
    // The second pass writes over the book of the first, so a count of 9 read back proves the
    // replacement.
    for (uint16_t count : {3, 9}) {
        BookWriter writer;
        writer.add(1, 2, count);
        ASSERT_TRUE(writer.write(path, error)) << error;
    }
    Book book;
    ASSERT_TRUE(book.open(path));
    BookEntry entry;
    ASSERT_TRUE(book.readEntry(0, entry));
    EXPECT_EQ(entry.count, 9);
    book.close();
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::remove(path.c_str());
}

TEST(BookWriter, FailedWriteLeavesNoFile) {
    BookWriter writer;
    writer.add(1, 2, 3);
    std::string error;
    // The parent folder does not exist, so neither the book nor a temporary file beside it can be
    // created.
    std::string path = scratchPath("nodir") + "/book.cb";
    EXPECT_FALSE(writer.write(path, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Files that are not books, or broken books: open fails or every lookup
// ends cleanly.
TEST(BookFile, CorruptFiles) {
    std::vector<uint8_t> valid = encodeBook({{0x10, 1, 5}, {0x20, 2, 6}, {0x30, 3, 7}});
    // Overwrites only the little-endian entry count at offset 16, so the header disagrees with the
    // entries that follow.
    auto withCount = [&](uint32_t count) {
        std::vector<uint8_t> b = valid;
        for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(count >> (8 * i));
        return b;
    };
    auto truncated = [&](size_t size) {
        return std::vector<uint8_t>(valid.begin(), valid.begin() + size);
    };
    // Room for 1000 entries of 12 bytes after the header and filter, with the count then set to
    // 1000 (bytes E8 03 00 00). The length is consistent, so the file opens and its random,
    // unsorted keys reach the search. The fixed start value repeats the same bytes in each run.
    std::vector<uint8_t> garbage(BookEntriesOffset + 12 * 1000);
    uint32_t x = 12345;
    for (uint8_t& byte : garbage) byte = uint8_t((x = x * 1103515245 + 12345) >> 16);
    for (int i = 0; i < 4; ++i) garbage[16 + i] = uint8_t(1000 >> (8 * i));

    // A count below what the file holds is accepted, one above it is refused. The huge count tests
    // the width of the size arithmetic: in 32 bits, the offset plus 0xFFFFFFFF entries would wrap
    // to one entry less than the offset and seem to fit.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
    } cases[] = {
        {"empty", {}, false},
        {"short-header", truncated(20), false},
        {"header-only", truncated(BookHeaderSize), false},
        {"half-filter", truncated(BookHeaderSize + BookFilterSize / 2), false},
        {"count-beyond-file", withCount(4), false},
        {"huge-count", withCount(0xFFFFFFFFu), false},
        {"entry-cut", truncated(valid.size() - 1), false},
        {"fewer-claimed", withCount(2), true},
        {"zero-claimed", withCount(0), true},
        {"unsorted-garbage", garbage, true},
    };
    for (const auto& c : cases) {
        std::string path = scratchPath(c.name);
        writeBytes(path, c.bytes);
        Book book;
        EXPECT_EQ(book.open(path), c.opens) << c.name;
        EXPECT_EQ(book.isOpen(), c.opens) << c.name;
        // A refused file must leave no trace, even when reading stopped halfway through the
        // filter.
        if (!c.opens) {
            EXPECT_EQ(book.entryCount, 0u) << c.name;
            for (uint8_t byte : book.filter) ASSERT_EQ(byte, 0) << c.name;
        }
        // Whatever the file holds, a lookup returns an entry with the key or "none".
        for (uint64_t key : {uint64_t(0x10), uint64_t(0x30), uint64_t(0x25), ~uint64_t(0)}) {
            // After a refused open the entry count is 0, so the only acceptable answer is 0.
            uint32_t i = book.findFirst(key);
            BookEntry e;
            if (i != book.entryCount) {
                ASSERT_TRUE(book.readEntry(i, e)) << c.name;
                EXPECT_EQ(e.key, key) << c.name;
            }
        }
        std::remove(path.c_str());
    }
    Book book;
    EXPECT_FALSE(book.open(scratchPath("missing")));
    // On Linux a directory can be opened for reading and fails only when read, so a successful
    // open call is not enough.
    EXPECT_FALSE(book.open(::testing::TempDir())); // a directory
    EXPECT_FALSE(book.isOpen());
}

TEST(BookFile, FileShrinkingUnderAnOpenBook) {
    std::string path = writeBook(RunsFixture);
    Book book;
    ASSERT_TRUE(book.open(path));
    // The open book still counts nine entries while the file holds one, so reads past the first
    // must fail and a search that meets such a read must end in "none".
    std::filesystem::resize_file(path, BookEntriesOffset + BookEntrySize); // one entry left
    BookEntry e;
    EXPECT_TRUE(book.readEntry(0, e));
    EXPECT_FALSE(book.readEntry(5, e));
    EXPECT_EQ(book.findFirst(0xFFFFFFFFFFFFFFFFULL), book.entryCount);
    EXPECT_TRUE(book.readEntry(0, e)); // a failed read does not poison later ones
    std::remove(path.c_str());
}

} // namespace
