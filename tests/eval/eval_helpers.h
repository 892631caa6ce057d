// Shared by the evaluation tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "../support/test_support.h"
#include "core/board.h"
#include "eval/eval.h"

namespace quill {

// Failure messages show a tapered pair as (mg, eg).
inline void PrintTo(const Tapered& t, std::ostream* os) {
    *os << "(" << t.mg << ", " << t.eg << ")";
}

} // namespace quill

namespace quill::test {

// The colour-flipped twin of a FEN: ranks mirrored, colours swapped, side to
// move swapped, castling letters and the en-passant rank mirrored.
inline std::string flipFen(const std::string& fen) {
    size_t end = fen.find(' ');
    std::string placement = fen.substr(0, end),
                rest = end == std::string::npos ? "" : fen.substr(end + 1);
    std::string ranks[8];
    int row = 0;
    for (char c : placement) {
        if (c == '/')
            ++row;
        else if (row < 8)
            ranks[row] += std::isalpha(static_cast<unsigned char>(c)) ? char(c ^ 0x20) : c;
    }
    std::string out;
    for (int r = 7; r >= 0; --r) out += ranks[r] + (r ? "/" : "");
    // Fields: side, castling, en passant, clocks.
    std::string fields[5];
    int n = 0;
    for (size_t i = 0; i < rest.size() && n < 5; ++i) {
        if (rest[i] == ' ') {
            if (!fields[n].empty()) ++n;
        } else {
            fields[n] += rest[i];
        }
    }
    std::string side = fields[0] == "b" ? "w" : "b";
    std::string castle = fields[1].empty() ? "-" : fields[1];
    if (castle != "-")
        for (char& c : castle) c = char(c ^ 0x20);
    std::string ep = fields[2].empty() ? "-" : fields[2];
    if (ep.size() == 2) ep[1] = char('1' + '8' - ep[1]);
    out += " " + side + " " + castle + " " + ep;
    if (!fields[3].empty()) out += " " + fields[3] + " " + (fields[4].empty() ? "1" : fields[4]);
    return out;
}

} // namespace quill::test
