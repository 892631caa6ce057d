// Character classes of the text readers (FEN, SAN lines, PGN), fixed here so
// that no reader depends on the global locale.
#pragma once

#include <cstdint>

namespace quill {

// White space of the C locale: space, \t, \n, \v, \f and \r. Takes a char or
// a stream's int; EOF and bytes above 127 are not white space.
constexpr bool isCLocaleSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What the FEN reader steps over: the white space above and every other
// control byte 1..31 as well, which text pasted from interfaces can carry
// between the fields. The NUL byte ends the text and is no gap.
constexpr bool isFenGap(char c) {
    const uint8_t byte = uint8_t(c);
    return isCLocaleSpace(byte) || (byte >= 1 && byte < 32);
}

} // namespace quill
