// Helpers for the book tests: Polyglot images made in memory and books written
// to scratch files.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/test_support.h"
#include "book/book.h"
#include "book/book_writer.h"
#include "core/board.h"

namespace quill::test {

struct PolyglotEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// Big-endian 16-byte entries: key, move, weight, learn (learn = 0).
inline std::vector<uint8_t> polyglotImage(const std::vector<PolyglotEntry>& entries) {
    std::vector<uint8_t> out;
    for (const PolyglotEntry& e : entries) {
        for (int i = 7; i >= 0; --i) out.push_back(uint8_t(e.key >> (8 * i)));
        out.push_back(uint8_t(e.move >> 8)), out.push_back(uint8_t(e.move));
        out.push_back(uint8_t(e.weight >> 8)), out.push_back(uint8_t(e.weight));
        for (int i = 0; i < 4; ++i) out.push_back(0);
    }
    return out;
}

// Polyglot move from square names ("e2", "e4"), promotion 0..4.
inline uint16_t bookMove(const char* from, const char* to, int promo = 0) {
    auto sq = [](const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); };
    return uint16_t(sq(to) | sq(from) << 6 | promo << 12);
}

// Writes a book holding these entries and returns its path.
inline std::string writeBook(const std::vector<BookEntry>& entries) {
    BookWriter writer;
    for (const BookEntry& e : entries) writer.add(e.key, e.move, e.count);
    std::string path = scratchPath("book");
    std::string error;
    EXPECT_TRUE(writer.write(path, error)) << error;
    return path;
}

} // namespace quill::test
