// The readers' character classes against the C library's own.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>

#include "core/text.h"

namespace quill {
namespace {

TEST(TextClasses, WhiteSpaceIsTheCLocales) {
    std::setlocale(LC_CTYPE, "C");
    EXPECT_FALSE(isCLocaleSpace(EOF));
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(isCLocaleSpace(c), std::isspace(c) != 0) << c;
        // A char above 127 arrives negative; it is no space either.
        EXPECT_EQ(isCLocaleSpace(char(c)), std::isspace(c) != 0) << c;
    }
}

TEST(TextClasses, FenGapsAreEveryByteFromOneToSpace) {
    for (int c = 0; c < 256; ++c) EXPECT_EQ(isFenGap(char(c)), c >= 1 && c <= 32) << c;
}

} // namespace
} // namespace quill
