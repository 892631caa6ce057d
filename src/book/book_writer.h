// Building book files: moves and counts are gathered from Polyglot books and
// from text files of opening lines, merged per position and move, and written
// in the engine's book layout (see book.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "book/book.h"

namespace quill {

class BookWriter {
  public:
    // Adds `count` to the count of a move in a position, saturating at 65,535.
    void add(uint64_t key, uint16_t move, uint32_t count);

    // A Polyglot book: big-endian 16-byte entries key, move, weight, learn.
    // Each weight is added to the count of its key and move. On failure
    // (unreadable file, size not a multiple of 16, an entry whose move cannot
    // be a move) nothing is added and `error` says why, with the entry number.
    bool addPolyglot(const std::string& path, std::string& error);

    // Opening lines: one game start per text line, SAN moves separated by
    // blanks, each from the standard start position. Every move adds one to
    // its count in the position where it was played. On failure nothing is
    // added and `error` names the line and the move.
    bool addLines(const std::string& path, std::string& error);

    // The entries in file order: by key, then by count (highest first), then by move.
    std::vector<BookEntry> entries() const;
    size_t size() const { return counts.size(); }

    // Writes the book to a temporary file beside `path` and renames it over
    // `path` only when every byte was written; on failure `path` is untouched.
    bool write(const std::string& path, std::string& error) const;

  private:
    std::map<std::pair<uint64_t, uint16_t>, uint32_t> counts;
};

// One input of the book tool.
struct BookInput {
    bool polyglot; // a Polyglot book, else a file of opening lines
    std::string path;
};

// The book tool: merges the inputs and writes the book to `output`. When an
// input fails, or the inputs hold no moves, nothing is written and `error`
// says why. `entries` receives the number of entries written.
bool buildBook(const std::vector<BookInput>& inputs, const std::string& output, std::string& error,
               size_t& entries);

// The bytes of a book file holding these entries (already in file order).
std::vector<uint8_t> encodeBook(const std::vector<BookEntry>& entries);

} // namespace quill
