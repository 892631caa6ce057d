// The tokenizer and the number readers that every command line goes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocol/tokens.h"

using namespace quill;

namespace {

// One `pos` is carried through successive calls: each call skips blanks, returns a token and
// leaves `pos` just past it. Here "go" fills indexes 2 and 3, so `pos` is 4, still on the blank
// that follows.
TEST(Tokenizer, TokensAndPositions) {
    std::string line = " \tgo  depth\r5\x0b\x0cx\n";
    size_t pos = 0;
    EXPECT_EQ(nextToken(line, pos), "go");
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(nextToken(line, pos), "depth");
    EXPECT_EQ(nextToken(line, pos), "5");
    EXPECT_EQ(nextToken(line, pos), "x");
    EXPECT_EQ(nextToken(line, pos), "");
    EXPECT_EQ(pos, line.size());
    EXPECT_EQ(nextToken(line, pos), "") << "an exhausted line stays exhausted";

    // The explicit length 5 keeps the bytes after the NUL; built from the literal alone, the
    // string would end at "ab".
    std::string withNul("ab\0cd", 5);
    pos = 0;
    EXPECT_EQ(nextToken(withNul, pos), "ab") << "a NUL ends a token";
    // Where char is signed, 0xe9 is negative, so a plain signed comparison with ' ' would take it
    // for a blank.
    std::string high = "\xe9t\xe9 x";
    pos = 0;
    EXPECT_EQ(nextToken(high, pos), "\xe9t\xe9")
        << "characters with the high bit set are not blanks";
}

// The pointer itself is advanced. Control characters such as 0x01 are skipped like spaces, but a
// carriage return stops the skip.
TEST(Tokenizer, SkipSpacesStopsAtLineEndsAndHighBytes) {
    const char* text = " \t\x01 e2e4";
    skipSpaces(text);
    EXPECT_STREQ(text, "e2e4");
    const char* cr = "  \r e2e4";
    skipSpaces(cr);
    EXPECT_STREQ(cr, "\r e2e4");
    const char* high = " \xa0x";
    skipSpaces(high);
    EXPECT_STREQ(high, "\xa0x");
}

TEST(Numbers, ReadLikeTheCLibrary) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"42", 42},
                 {"  -7", -7},
                 {"+13abc", 13},
                 {"abc", 0},
                 {"", 0},
                 {"12.9", 12},
                 {"0x1F", 0},
                 {"2147483647", INT32_MAX},
                 {"99999999999999999999", INT32_MAX},
                 {"-99999999999999999999", INT32_MIN},
                 {"\t\r 8\r", 8}};
    for (const Case& c : cases) EXPECT_EQ(parseInt(c.text), c.value) << c.text;
    EXPECT_EQ(parseUint64("18446744073709551615"), UINT64_MAX);
    // Overflow saturates instead of wrapping.
    EXPECT_EQ(parseUint64("99999999999999999999999"), UINT64_MAX);
    EXPECT_EQ(parseUint64("5000x"), 5000u);
    // Unlike strtoull, which would wrap a negative number round to a huge one, a minus sign gives
    // 0.
    EXPECT_EQ(parseUint64("-5"), 0u);
    EXPECT_EQ(parseUint64("nodes"), 0u);
}

// A value that must be a number: all of the text, or nothing.
TEST(Numbers, StrictReading) {
    // Out-of-range text still counts as read and is clamped; the lower clamp is -INT64_MAX, not
    // INT64_MIN, so negating a result cannot overflow.
    struct Case {
        const char* text;
        bool reads;
        int64_t value;
    } cases[] = {{"42", true, 42},
                 {" -7 ", true, -7},
                 {"+13", true, 13},
                 {"13abc", false, 0},
                 {"1 2", false, 0},
                 {"0x1F", false, 0},
                 {"", false, 0},
                 {"-", false, 0},
                 {"99999999999999999999", true, INT64_MAX},
                 {"-99999999999999999999", true, -INT64_MAX}};
    for (const Case& c : cases) {
        // Reset for each row, so a failed read cannot show the previous row's number.
        int64_t value = 0;
        EXPECT_EQ(readInteger(c.text, value), c.reads) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

} // namespace
