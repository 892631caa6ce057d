// The tokenizer and the number readers of command lines.
#include "protocol/tokens.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/text.h"

namespace quill {

size_t skipBlanks(const std::string& line, size_t position) {
    while (position < line.size() && isCLocaleSpace(line[position])) ++position;
    return position;
}

std::string nextToken(const std::string& line, size_t& position) {
    size_t i = skipBlanks(line, position);
    // An embedded NUL is not white space, so a call that reaches one returns an empty token and
    // leaves position there: the line ends at the NUL.
    size_t start = i;
    while (i < line.size() && !isCLocaleSpace(line[i]) && line[i] != '\0') ++i;
    position = i;
    return line.substr(start, i - start);
}

void skipSpaces(const char*& cursor) {
    while (isFenGap(*cursor) && *cursor != '\r' && *cursor != '\n') ++cursor;
}

int32_t parseInt(const std::string& text) {
    // Text beyond 64 bits saturates in strtoll, so it still lands in the clamps below.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

uint64_t parseUint64(const std::string& text) {
    // strtoull also accepts "-5" (as 2^64 - 5); a negative node count means
    // nothing sensible, so it reads as 0 like text without digits.
    size_t i = 0;
    while (i < text.size() && isCLocaleSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '-') return 0;
    // strtoull sets errno only on failure; a stale ERANGE would turn a good number into
    // UINT64_MAX.
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return UINT64_MAX;
    return uint64_t(value);
}

bool readInteger(const std::string& text, int64_t& value) {
    size_t i = skipBlanks(text, 0);
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t digits = i;
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int d = text[i] - '0';
        // Tested before multiplying, so n cannot overflow; once at INT64_MAX it stays there while
        // the remaining digits are consumed.
        n = n > (INT64_MAX - d) / 10 ? INT64_MAX : n * 10 + d;
    }
    // "-" has no digits and "12x" leaves a rest: both fail before value is written.
    if (i == digits || skipBlanks(text, i) != text.size()) return false;
    // n is at most INT64_MAX, so negating cannot overflow; the lowest result is -INT64_MAX, not
    // INT64_MIN.
    value = negative ? -n : n;
    return true;
}

} // namespace quill
