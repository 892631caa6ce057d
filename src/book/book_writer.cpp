// Book writer: merging moves and counts, Polyglot input and the file image.
#include "book/book_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "core/files.h"

namespace quill {

namespace {

// Gathers opening moves with counts into one map keyed by position and move, then turns that map
// into the bytes of a book file. buildBook feeds its inputs to a single BookWriter, so their
// counts merge in add. entries() sorts the map, encodeBook lays the list out behind a header and
// key filter, and write() saves the image through a temporary file.
constexpr uint32_t MaxCount = 65535;
constexpr uint32_t PolyglotEntrySize = 16;
// Bytes 0..15 of the header: signature and format version.
constexpr char BookSignature[16] = {'Q', 'u', 'i', 'l', 'l', ' ', 'b', 'o',
                                    'o', 'k', ' ', 'v', '1', 0,   0,   0};

void putLittleEndian(std::vector<uint8_t>& out, size_t at, uint64_t v, int bytes) {
    // The lowest byte goes first: 0x0102 in two bytes becomes 02, 01. The caller must have sized
    // out already.
    for (int i = 0; i < bytes; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

uint64_t readBigEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// Can this 16-bit value be a Polyglot move at all? (Legality needs the
// position, which a Polyglot entry does not carry.)
bool plausibleBookMove(uint16_t move) {
    int to = move & 63, from = (move >> 6) & 63, promo = (move >> 12) & 7;
    if (move & 0x8000) return false;
    if (from == to || promo > 4) return false;
    if (promo) {
        // Ranks count from 0, so White promotes from 6 to 7 and Black from 1 to 0. Code 0x4C38 has
        // to 56, from 48 and promo 4, which gives ranks 6 and 7 and passes.
        int fromRank = from >> 3, toRank = to >> 3;
        return (fromRank == 6 && toRank == 7) || (fromRank == 1 && toRank == 0);
    }
    return true;
}

} // namespace

void BookWriter::add(uint64_t key, uint16_t move, uint32_t count) {
    uint32_t& c = counts[{key, move}];
    // The sum is taken in 64 bits so it cannot wrap before the cap: 65000 + 1000 gives 65535. The
    // cap also lets entries() narrow to 16 bits without loss. A count of 0 still creates an entry.
    c = std::min<uint64_t>(uint64_t(c) + count, MaxCount);
}

bool BookWriter::addPolyglot(const std::string& path, std::string& error) {
    uint64_t size = 0;
    std::ifstream in;
    if (!regularFileSize(path, size) || !openRegularFile(path, in)) {
        error = path + ": cannot open (not a readable file)";
        return false;
    }
    if (size % PolyglotEntrySize != 0) {
        error = path + ": size " + std::to_string(size) + " is not a multiple of 16 (entry " +
                std::to_string(size / PolyglotEntrySize + 1) + " is cut off)";
        return false;
    }

    struct Staged {
        uint64_t key;
        uint16_t move;
        uint16_t weight;
    };
    std::vector<Staged> staged;
    // Every entry is held until the whole file has been checked.
    const uint64_t entryCount = size / PolyglotEntrySize;
    // Above max_size, reserve throws std::length_error, which the bad_alloc handler would not
    // catch, so that case is ruled out first.
    bool fits = entryCount <= uint64_t(staged.max_size());
    if (fits) {
        try {
            staged.reserve(size_t(entryCount));
        } catch (const std::bad_alloc&) {
            fits = false;
        }
    }
    if (!fits) {
        error = path + ": too large (" + std::to_string(entryCount) + " entries)";
        return false;
    }
    unsigned char raw[PolyglotEntrySize];
    for (uint64_t n = 1; n <= uint64_t(size) / PolyglotEntrySize; ++n) {
        if (!in.read(reinterpret_cast<char*>(raw), PolyglotEntrySize)) {
            error = path + ": entry " + std::to_string(n) + ": read failed";
            return false;
        }
        Staged s{readBigEndian(raw, 8), uint16_t(readBigEndian(raw + 8, 2)),
                 uint16_t(readBigEndian(raw + 10, 2))};
        if (!plausibleBookMove(s.move)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04x", unsigned(s.move));
            error = path + ": entry " + std::to_string(n) + ": invalid move 0x" + hex;
            return false;
        }
        staged.push_back(s);
    }
    // Repeats of a key and move within the file add up here. The learn field was read with each
    // entry but is not kept.
    for (const Staged& s : staged) add(s.key, s.move, s.weight);
    return true;
}

std::vector<BookEntry> BookWriter::entries() const {
    std::vector<BookEntry> list;
    list.reserve(counts.size());
    for (const auto& [km, c] : counts) list.push_back({km.first, km.second, uint16_t(c)});
    // Key and move pairs are unique in the map, so no two elements tie and the order is fully
    // determined. Within one key, moves 12, 30 and 7 with counts 5, 9 and 5 come out as 30, 7, 12.
    std::sort(list.begin(), list.end(), [](const BookEntry& x, const BookEntry& y) {
        if (x.key != y.key) return x.key < y.key;
        if (x.count != y.count) return x.count > y.count;
        return x.move < y.move;
    });
    return list;
}

std::vector<uint8_t> encodeBook(const std::vector<BookEntry>& entries) {
    std::vector<uint8_t> out(BookEntriesOffset + entries.size() * BookEntrySize, 0);
    std::memcpy(out.data(), BookSignature, sizeof BookSignature);
    // Positions are counted by key changes, which needs equal keys to be adjacent: keys 4, 4, 9
    // give 2.
    uint32_t positions = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || entries[i].key != entries[i - 1].key) ++positions;
    putLittleEndian(out, 16, entries.size(), 4);
    putLittleEndian(out, 20, positions, 4);
    size_t at = BookEntriesOffset;
    for (const BookEntry& e : entries) {
        out[BookHeaderSize + bookFilterByte(e.key)] |= bookFilterBit(e.key);
        putLittleEndian(out, at, e.key, 8);
        putLittleEndian(out, at + 8, e.move, 2);
        putLittleEndian(out, at + 10, e.count, 2);
        at += BookEntrySize;
    }
    return out;
}

bool BookWriter::write(const std::string& path, std::string& error) const {
    // The header stores the entry count in four bytes. Widening first keeps the shift by 32
    // defined where size_t has 32 bits.
    if (uint64_t(counts.size()) >> 32) {
        error = "too many entries";
        return false;
    }
    std::vector<uint8_t> image = encodeBook(entries());
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        // Closing flushes buffered bytes, and a failure there sets the stream's fail state, so a
        // full disk is noticed before the old book is replaced.
        if (out) out.close();
        if (!out) {
            std::remove(temp.c_str());
            error = temp + ": cannot write";
            return false;
        }
    }
    if (!replaceFile(temp, path)) {
        std::remove(temp.c_str());
        error = path + ": cannot replace with " + temp;
        return false;
    }
    return true;
}

bool buildBook(const std::vector<BookInput>& inputs, const std::string& output, std::string& error,
               size_t& entries) {
    BookWriter writer;
    entries = 0;
    for (const BookInput& in : inputs) {
        bool ok =
            in.polyglot ? writer.addPolyglot(in.path, error) : writer.addLines(in.path, error);
        if (!ok) return false;
    }
    // An input can succeed yet add nothing: a Polyglot file of size 0 passes the multiple-of-16
    // check.
    if (writer.size() == 0) {
        error = "the inputs hold no moves; nothing written";
        return false;
    }
    if (!writer.write(output, error)) return false;
    entries = writer.size();
    return true;
}

} // namespace quill
