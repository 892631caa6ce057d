// The book tool's two inputs, Polyglot books and SAN opening lines: the tool
// either fails with a message and writes nothing, or writes a book that the
// engine opens, with sorted entries, a matching filter and the counts the
// input gives.
#include <cstdio>
#include <fstream>
#include <map>
#include <string_view>
#include <utility>

#include "book/book.h"
#include "book/book_writer.h"
#include "book/polyglot.h"
#include "core/files.h"
#include "fuzz_targets.h"

namespace quill::fuzz {

namespace {

bool exists(const std::string& path) { return std::ifstream(path).good(); }

using Counts = std::map<std::pair<uint64_t, uint16_t>, uint32_t>;

// Runs the tool on the bytes as one input file. On success returns true and
// the book's entries by key and move.
bool runTool(const uint8_t* data, size_t size, bool polyglot, Counts& written) {
    std::string input = scratchFile(polyglot ? "in.bin" : "in.txt");
    std::string output = scratchFile("out.cb");
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        FUZZ_CHECK(out.good(), "cannot write " + input);
    }
    std::remove(output.c_str());
    std::string error;
    size_t entries = 0;
    bool ok = buildBook({{polyglot, input}}, output, error, entries);
    std::remove(input.c_str());
    if (!ok) {
        FUZZ_CHECK(!error.empty(), "failure without a message");
        FUZZ_CHECK(!exists(output) && !exists(output + ".tmp"), "output written after: " + error);
        return false;
    }
    FUZZ_CHECK(error.empty() && entries > 0, "success with a message or without entries");

    Book book;
    FUZZ_CHECK(book.open(output), "the written book does not open");
    FUZZ_CHECK(book.entryCount == entries, "entry count differs from the tool's");
    BookEntry previous{0, 0, 0};
    for (uint32_t i = 0; i < book.entryCount; ++i) {
        BookEntry e;
        FUZZ_CHECK(book.readEntry(i, e), "entry unreadable");
        FUZZ_CHECK(i == 0 || previous.key <= e.key, "entries out of key order");
        FUZZ_CHECK(book.filterHas(e.key), "filter bit missing");
        FUZZ_CHECK(written.emplace(std::make_pair(e.key, e.move), e.count).second,
                   "a move of a position written twice");
        previous = e;
    }
    book.close();
    std::remove(output.c_str());
    return true;
}

} // namespace

int fuzzPolyglot(const uint8_t* data, size_t size) {
    Counts written;
    if (!runTool(data, size, true, written)) return 0;
    // Weights of one key and move add up, capped at the largest count.
    Counts expected;
    for (size_t at = 0; at + 16 <= size; at += 16) {
        uint64_t key = 0;
        for (int i = 0; i < 8; ++i) key = key << 8 | data[at + i];
        uint16_t move = uint16_t(data[at + 8] << 8 | data[at + 9]);
        uint32_t& c = expected[{key, move}];
        c = std::min<uint32_t>(c + uint32_t(data[at + 10] << 8 | data[at + 11]), 65535);
    }
    FUZZ_CHECK(size % 16 == 0 && written == expected, "book differs from the Polyglot input");
    return 0;
}

int fuzzLines(const uint8_t* data, size_t size) {
    Counts written;
    if (!runTool(data, size, false, written)) return 0;
    // Each move played counts one, and every line that holds a move counts
    // one in the start position (later moves may return there too).
    uint32_t lines = 0, moves = 0;
    bool inMove = false, moveOnLine = false;
    // A byte-order mark at the start is no part of the first line.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    for (size_t i = first; i <= size; ++i) {
        bool lineEnd = i == size || data[i] == '\n';
        bool blank = lineEnd || data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r');
        if (!blank && !inMove) ++moves, moveOnLine = true;
        inMove = !blank;
        if (lineEnd) lines += moveOnLine, moveOnLine = false;
    }
    Board start;
    start.reset();
    uint64_t key = polyglotKey(start);
    uint32_t atStart = 0, total = 0;
    for (const auto& [keyMove, count] : written) {
        total += count;
        if (keyMove.first == key) atStart += count;
    }
    FUZZ_CHECK(total == moves && atStart >= lines,
               std::to_string(total) + " counts for " + std::to_string(moves) + " moves, " +
                   std::to_string(atStart) + " at the start for " + std::to_string(lines) +
                   " lines");
    return 0;
}

} // namespace quill::fuzz
