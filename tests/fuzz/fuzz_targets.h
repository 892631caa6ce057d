// Fuzz targets: each takes arbitrary bytes, hands them to one reader of
// outside input and then checks what must hold for whatever the reader
// accepted, not only that nothing crashed. A broken rule prints what broke
// and aborts, so that libFuzzer keeps the input and the corpus replay fails.
//
// The same bodies run under libFuzzer (fuzz_main.cpp, one program per target)
// and in the unit tests, which replay every committed input under
// tests/fuzz/<target>/. The global tables must be built before the first call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"

namespace quill::fuzz {

// FEN text.
int fuzzFen(const uint8_t* data, size_t size);
// Blank-separated move texts (coordinate, castling, SAN) played from a few
// fixed positions; the first byte picks the position.
int fuzzMove(const uint8_t* data, size_t size);
// A book file: header, then the entries; the first byte also decides how
// the presence filter is made (see book_target.cpp).
int fuzzBook(const uint8_t* data, size_t size);
// The book tool's Polyglot input (.bin).
int fuzzPolyglot(const uint8_t* data, size_t size);
// The book tool's opening-line input (SAN lines).
int fuzzLines(const uint8_t* data, size_t size);
// Input lines for a live UCI protocol with its engine.
int fuzzUci(const uint8_t* data, size_t size);
// Input lines for a live xboard protocol with its engine.
int fuzzXboard(const uint8_t* data, size_t size);
// The text of an EPD suite.
int fuzzEpd(const uint8_t* data, size_t size);
// A file of PGN games.
int fuzzPgn(const uint8_t* data, size_t size);
// A tablebase file's header, then probes of the table it describes.
int fuzzTablebase(const uint8_t* data, size_t size);
// A network file (see network_target.cpp for how the input makes one).
int fuzzNetwork(const uint8_t* data, size_t size);

struct FuzzTarget {
    const char* name; // also the corpus directory under tests/fuzz
    int (*run)(const uint8_t* data, size_t size);
};
extern const FuzzTarget fuzzTargets[];
extern const int fuzzTargetCount;

// Checks a position that a reader accepted: it is consistent, its FEN reads
// back to the same position, every legal move makes a consistent child and
// unmakes to the same board, the move-validity test agrees with the
// generator, the coordinate and SAN texts of every legal move read back as
// that move, and perft 2 equals the children's move counts.
void checkPosition(const Board& board);

// Developer commands on a live protocol, kept small: "bench", "pbench" and
// "pbook" (seconds to hours of searching) become an empty line, perft and
// divide deeper than 2 become depth 2, and "loadepd" and "filterpgn" name a
// file that does not exist. True when the line is such a command; `out` is
// then the line to send.
bool limitDevCommand(const std::string& line, std::string& out);

// The lines of a protocol's output, without their line feeds.
std::vector<std::string> outputLines(const std::string& output);

// Named in a failure report when set (the corpus replay sets the file name).
extern std::string currentInput;

[[noreturn]] void fail(const char* file, int line, const std::string& what);

// A scratch file name for this process (the targets write their input there).
std::string scratchFile(const char* stem);

} // namespace quill::fuzz

#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition)) ::quill::fuzz::fail(__FILE__, __LINE__, what);                           \
    } while (0)
