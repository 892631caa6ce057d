// Book file access: header, filter, entries and the lower-bound search.
#include "book/book.h"

#include <algorithm>
#include <chrono>

#include "core/files.h"

namespace quill {

namespace {

uint64_t readLittleEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

} // namespace

void BookRandom::reseed(int32_t seed) {
    uint64_t s = uint64_t(int64_t(seed));
    gen.a = gen.b = gen.c = gen.d = s;
    for (int i = 0; i < 64; ++i) gen.next();
}

int32_t bookClockSeed() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return int32_t(uint32_t(uint64_t(ms)));
}

Book::Book() : filter(BookFilterSize, 0), random(bookClockSeed()) {}

void Book::close() {
    file.reset();
    entryCount = 0;
    std::fill(filter.begin(), filter.end(), uint8_t(0));
}

bool Book::open(const std::string& path) {
    close();
    // Unbuffered: every lookup seeks, so a buffer would only be refilled
    // with 8 KB around each 12-byte entry.
    auto in = std::make_unique<std::ifstream>();
    in->rdbuf()->pubsetbuf(nullptr, 0);
    // Regular files only: opening a FIFO of that name would wait for a
    // writer before the engine has read its first command.
    if (!openRegularFile(path, *in)) return false;

    unsigned char header[BookHeaderSize];
    if (!in->read(reinterpret_cast<char*>(header), BookHeaderSize)) return false;
    uint32_t count = uint32_t(readLittleEndian(header + 16, 4));

    // The count is a claim: the file must hold that many entries.
    in->seekg(0, std::ios::end);
    std::streamoff size = in->tellg();
    if (size < 0 || uint64_t(size) < BookEntriesOffset + uint64_t(count) * BookEntrySize)
        return false;

    in->seekg(BookHeaderSize);
    if (!in->read(reinterpret_cast<char*>(filter.data()), BookFilterSize)) {
        close();
        return false;
    }
    file = std::move(in);
    entryCount = count;
    return true;
}

bool Book::readEntry(uint32_t index, BookEntry& entry) {
    if (!file || index >= entryCount) return false;
    unsigned char raw[BookEntrySize];
    file->clear();
    file->seekg(std::streamoff(BookEntriesOffset) + std::streamoff(index) * BookEntrySize);
    if (!file->read(reinterpret_cast<char*>(raw), BookEntrySize)) return false;
    entry.key = readLittleEndian(raw, 8);
    entry.move = uint16_t(readLittleEndian(raw + 8, 2));
    entry.count = uint16_t(readLittleEndian(raw + 10, 2));
    return true;
}

uint32_t Book::findFirst(uint64_t key) {
    if (entryCount == 0) return entryCount;
    uint32_t lo = 0, hi = entryCount - 1;
    BookEntry e;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (!readEntry(mid, e)) return entryCount;
        if (e.key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (!readEntry(lo, e) || e.key != key) return entryCount;
    return lo;
}

} // namespace quill
