// The words and numbers of a command line, as both protocols and the
// developer commands read them: the tokenizer and the number readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill {

// Tokenizer: skips C-locale white space, then takes the longest run of
// characters that are neither white space nor NUL. position moves behind it.
// An empty result means the line is exhausted.
std::string nextToken(const std::string& line, size_t& position);
// The first position at or after `position` that is not C-locale white space.
size_t skipBlanks(const std::string& line, size_t position);
// Skips characters 1..32 except carriage return and line feed.
void skipSpaces(const char*& cursor);
// Decimal integer the way strtol reads one (blanks, sign, digits up to the
// first non-digit; no digits give 0), saturated to the 32-bit range.
int32_t parseInt(const std::string& text);
// Unsigned 64-bit decimal, strtoull-like; saturated.
uint64_t parseUint64(const std::string& text);
// A value that must be a number: optional blanks, an optional sign, digits
// and optional blanks, nothing else; saturated to the 64-bit range. False
// (value untouched) for any other text.
bool readInteger(const std::string& text, int64_t& value);

} // namespace quill
