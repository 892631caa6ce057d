// Book file: any bytes either fail to open or give probes, picks and
// listings of legal moves whose counts add up.
//
// Input: the first 32 bytes are the header, the rest the entries. Bits of
// the first byte (part of the signature, which the reader skips) choose the
// file made from them:
//   bits 0..1  0: filter all set, 1: filter made from the entries present,
//              2: the input bytes alone are the file (short files),
//              3: filter all clear
//   bit  2     entryCount replaced by the number of whole entries present
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "book/book.h"
#include "book/polyglot.h"
#include "fuzz_targets.h"
#include "search/movepicker.h"

namespace quill::fuzz {

namespace {

// The published Polyglot test positions (en passant, castling rights lost
// step by step), Chess960 castling onto a rook, and a promotion.
const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
    "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
    "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
    "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
    "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
    "1rk2r2/pppppppp/8/8/8/8/PPPPPPPP/1RK2R2 w FBfb - 0 1",
    "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
};

bool contains(const BookMoves& list, Move m) {
    for (int i = 0; i < list.size; ++i)
        if (list.moves[i] == m) return true;
    return false;
}

uint32_t checkMoves(const Board& board, const BookMoves& list, bool candidates) {
    Move legal[MaxMoves];
    int n = 0;
    MoveGen gen(board);
    while (Move m = gen.next()) legal[n++] = m;
    uint32_t sum = 0;
    for (int i = 0; i < list.size; ++i) {
        bool found = false;
        for (int j = 0; j < n && !found; ++j) found = legal[j] == list.moves[i];
        FUZZ_CHECK(found, "book move not legal in " + board.fen());
        FUZZ_CHECK(!candidates || list.counts[i] > 0, "candidate with count 0");
        sum += list.counts[i];
    }
    return sum;
}

std::vector<uint8_t> bookImage(const uint8_t* data, size_t size) {
    int mode = size ? data[0] & 3 : 2;
    if (mode == 2) return std::vector<uint8_t>(data, data + size);
    size_t headerBytes = std::min<size_t>(size, BookHeaderSize);
    std::vector<uint8_t> header(data, data + headerBytes);
    header.resize(BookHeaderSize, 0);
    const uint8_t* entries = data + headerBytes;
    size_t entryBytes = size - headerBytes;
    size_t whole = entryBytes / BookEntrySize;
    if (data[0] & 4)
        for (int i = 0; i < 4; ++i) header[16 + i] = uint8_t(whole >> (8 * i));

    std::vector<uint8_t> image(header);
    image.resize(BookEntriesOffset, mode == 0 ? 0xFF : 0);
    if (mode == 1) {
        for (size_t i = 0; i < whole; ++i) {
            uint64_t key = 0;
            for (int b = 7; b >= 0; --b) key = key << 8 | entries[i * BookEntrySize + b];
            image[BookHeaderSize + bookFilterByte(key)] |= bookFilterBit(key);
        }
    }
    image.insert(image.end(), entries, entries + entryBytes);
    return image;
}

} // namespace

int fuzzBook(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = bookImage(data, size);
    std::string path = scratchFile("book");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        FUZZ_CHECK(out.good(), "cannot write " + path);
    }
    Book book;
    bool opened = book.open(path);
    std::remove(path.c_str());
    if (!opened) {
        FUZZ_CHECK(!book.isOpen() && book.entryCount == 0, "a failed open left a book open");
        return 0;
    }
    FUZZ_CHECK(image.size() >= BookEntriesOffset + uint64_t(book.entryCount) * BookEntrySize,
               "the book claims more entries than the file holds");
    BookEntry entry;
    FUZZ_CHECK(!book.readEntry(book.entryCount, entry), "entry past the end read");

    for (const char* fen : Positions) {
        Board board;
        FUZZ_CHECK(board.fromFen(fen) != nullptr, fen);
        uint64_t key = polyglotKey(board);
        uint32_t first = book.findFirst(key);
        if (first < book.entryCount)
            FUZZ_CHECK(book.readEntry(first, entry) && entry.key == key, "findFirst: wrong key");

        BookMoves candidates, rejected;
        uint32_t total = book.probe(board, BookCandidates, candidates);
        FUZZ_CHECK(checkMoves(board, candidates, true) == total, "candidate counts do not add up");
        uint32_t rejectedTotal = book.probe(board, BookRejected, rejected);
        FUZZ_CHECK(checkMoves(board, rejected, false) == rejectedTotal,
                   "rejected counts do not add up");
        FUZZ_CHECK(total == 0 || first < book.entryCount, "moves for a key not in the book");

        for (int i = 0; i < 4; ++i) {
            Move m = book.pickMove(board);
            FUZZ_CHECK(total == 0 ? m == MoveNone : contains(candidates, m),
                       "picked move is not a candidate in " + board.fen());
        }
        std::vector<std::string> listing = bookListing(book, board);
        size_t lines = size_t(candidates.size) + (rejected.size ? rejected.size + 1 : 0);
        FUZZ_CHECK(listing.size() == lines, "listing has the wrong number of lines");
    }
    return 0;
}

} // namespace quill::fuzz
