// The opening book: a read-only file of Polyglot-keyed moves with counts,
// probed by binary search on disk behind a 64 KB presence filter.
//
// File layout, all numbers little-endian:
//   0       16 bytes   signature and version (not read)
//   16      u32        entryCount
//   20      u32        second word (the writer stores the number of positions; not used)
//   24      8 bytes    reserved (not read)
//   32      65,536     presence filter: bit (key & 7) of byte ((key >> 3) & 0xFFFF)
//                      is set when some entry's key has the same low 19 bits
//   65,568  12 x entryCount entries, sorted by key (unsigned), one position's
//                      entries consecutive
// Entry, 12 bytes: key u64 (Polyglot key), move u16 (Polyglot move), count u16.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/types.h"

namespace quill {

constexpr uint32_t BookHeaderSize = 32;
constexpr uint32_t BookFilterSize = 65536;
constexpr uint32_t BookEntriesOffset = BookHeaderSize + BookFilterSize; // 65,568
constexpr uint32_t BookEntrySize = 12;
// Moves of one position with at least this share (in percent, rounded down)
// of the position's total count are played.
constexpr uint32_t BookMinSharePercent = 8;

// The file name the engine looks for in its working directory.
constexpr const char* BookFileName = "quill2015.cb";

struct BookEntry {
    uint64_t key;
    uint16_t move;
    uint16_t count;
};

// Filter position of a key: byte index and bit.
constexpr uint32_t bookFilterByte(uint64_t key) { return uint32_t((key >> 3) & 0xFFFF); }
constexpr uint8_t bookFilterBit(uint64_t key) { return uint8_t(1u << (key & 7)); }

// The move-choice generator: the key generator's step on four words, seeded
// from the clock, so two engines started in the same millisecond agree.
// Written with words a, b, c, d, the step is the generator's with b and c
// swapped; all four words start equal, so the swap never shows.
struct BookRandom {
    KeyGenerator gen;
    explicit BookRandom(int32_t seed = 0) { reseed(seed); }
    // All four words = seed (sign-extended), then 64 steps discarded.
    void reseed(int32_t seed);
    // One step; the low 32 bits of the new fourth word.
    uint32_t next() { return uint32_t(gen.next()); }
};

// The current time in milliseconds as a signed 32-bit number (the seed).
int32_t bookClockSeed();

enum BookProbeMode : int { BookCandidates = 0, BookRejected = 1 };

// Output of a probe: the legal moves with their counts, in file order.
struct BookMoves {
    Move moves[MaxMoves];
    uint32_t counts[MaxMoves];
    int size = 0;
};

class Book {
  public:
    Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    // Opens a book file and reads its header and filter. Any failure (missing
    // file, short header or filter, more entries claimed than the file holds)
    // leaves no book open and returns false.
    [[nodiscard]] bool open(const std::string& path);
    void close();
    bool isOpen() const { return file != nullptr; }

    // Reads entry `index`; false when it is out of range or the read fails.
    [[nodiscard]] bool readEntry(uint32_t index, BookEntry& entry);
    // Index of the first entry with this key; entryCount when there is none
    // (a read failure counts as none).
    uint32_t findFirst(uint64_t key);
    // Fills `out` with the book moves of the position that are legal there:
    // in BookCandidates mode those with a nonzero count of at least
    // BookMinSharePercent of the position's total, in BookRejected mode the
    // others. Returns the sum of the counts listed.
    uint32_t probe(const Board& board, BookProbeMode mode, BookMoves& out);
    // A candidate chosen with probability count / total, or MoveNone.
    Move pickMove(const Board& board);

    bool filterHas(uint64_t key) const {
        return (filter[bookFilterByte(key)] & bookFilterBit(key)) != 0;
    }

    std::vector<uint8_t> filter; // BookFilterSize bytes, all zero while no book is open
    std::unique_ptr<std::ifstream> file;
    uint32_t entryCount = 0;
    BookRandom random;
};

// The lines of the "book" developer command for this position: each
// candidate as SAN " count " n " score " percent, then "avoid moves:" and the
// rejected moves as SAN " count " n.
std::vector<std::string> bookListing(Book& book, const Board& board);

} // namespace quill
