#include "tablebase/table.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "core/types.h"

namespace quill::tablebase {

namespace {

// How far a square lies above (> 0) or below (< 0) the a1-h8 diagonal.
constexpr int offDiagonal(int sq) { return (sq >> 3) - (sq & 7); }
constexpr int rankOf(int sq) { return sq >> 3; }
constexpr int fileOf(int sq) { return sq & 7; }
constexpr int mirrorFile(int sq) { return sq ^ 7; }
constexpr int mirrorRank(int sq) { return sq ^ 56; }
constexpr int transpose(int sq) { return ((sq >> 3) | (sq << 3)) & 63; }

// Index tables of the encoding, built by initIndexTables.
int belowDiagonal[64];    // the 28 squares below the a1-h8 diagonal, 0..27
int triangle[64];         // a1-d1-d4: the 6 squares below the diagonal, then the 4 on it
int kingPair[10][64];     // both kings, the first in the triangle: 0..461, -1 when illegal
uint64_t choose[8][65];   // binomial coefficients [k][n]
int pawnOrder[64];        // pawn squares, outer files and low ranks highest: 0..47
uint64_t leadBase[6][64]; // first index of a leading-pawn set led from a square
uint64_t leadSpan[6][4];  // indices of leading-pawn sets on each file

constexpr uint64_t UniqueTripleCount = 31332;
constexpr uint64_t KingPairCount = 462;

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t read32Big(const uint8_t* p) {
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

// A pair of 12-bit symbols in three bytes: the left one in the low bits.
uint32_t treeLeft(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1] & 15) << 8; }
uint32_t treeRight(const uint8_t* p) { return uint32_t(p[1] >> 4) | uint32_t(p[2]) << 4; }
constexpr uint32_t TreeLeaf = 0xFFF;

// Sorts a few squares by a key, ascending (insertion sort: at most seven).
template <typename Key> void sortSquares(uint8_t* first, int count, Key key) {
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && key(first[j]) < key(first[j - 1]); --j)
            std::swap(first[j], first[j - 1]);
}

} // namespace

namespace {

void buildIndexTables() {
    int code = 0;
    for (int sq = 0; sq < 64; ++sq) belowDiagonal[sq] = offDiagonal(sq) < 0 ? code++ : -1;

    code = 0;
    for (int sq = 0; sq < 64; ++sq) triangle[sq] = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (fileOf(sq) <= 3 && rankOf(sq) <= 3 && offDiagonal(sq) < 0) triangle[sq] = code++;
    for (int sq = 0; sq < 64; ++sq)
        if (fileOf(sq) <= 3 && rankOf(sq) <= 3 && offDiagonal(sq) == 0) triangle[sq] = code++;

    // Kings: the first in the triangle, the second anywhere not next to it;
    // when the first is on the diagonal the second is not above it, and
    // placements with both on the diagonal come last.
    for (auto& row : kingPair)
        for (int& v : row) v = -1;
    code = 0;
    int lastFirst[64], lastSecond[64], lastCount = 0;
    for (int t = 0; t < 10; ++t) {
        int first = int(std::find(triangle, triangle + 64, t) - triangle);
        for (int second = 0; second < 64; ++second) {
            int df = fileOf(first) - fileOf(second), dr = rankOf(first) - rankOf(second);
            if (df >= -1 && df <= 1 && dr >= -1 && dr <= 1) continue;
            if (offDiagonal(first) == 0 && offDiagonal(second) > 0) continue;
            if (offDiagonal(first) == 0 && offDiagonal(second) == 0) {
                lastFirst[lastCount] = t;
                lastSecond[lastCount++] = second;
                continue;
            }
            kingPair[t][second] = code++;
        }
    }
    for (int i = 0; i < lastCount; ++i) kingPair[lastFirst[i]][lastSecond[i]] = code++;

    for (auto& row : choose)
        for (uint64_t& v : row) v = 0;
    for (int n = 0; n <= 64; ++n) {
        choose[0][n] = 1;
        for (int k = 1; k < 8 && k <= n; ++k)
            choose[k][n] = choose[k - 1][n - 1] + choose[k][n - 1];
    }

    // Pawn squares paired with their mirror image, file a and h first, then
    // rank by rank upwards, then the next files inwards.
    for (int& v : pawnOrder) v = 0;
    int available = 47;
    for (int file = 0; file < 4; ++file)
        for (int rank = 1; rank <= 6; ++rank) {
            int sq = rank * 8 + file;
            pawnOrder[sq] = available--;
            pawnOrder[mirrorFile(sq)] = available--;
        }
    for (int lead = 1; lead <= 5; ++lead)
        for (int file = 0; file < 4; ++file) {
            uint64_t index = 0;
            for (int rank = 1; rank <= 6; ++rank) {
                int sq = rank * 8 + file;
                leadBase[lead][sq] = index;
                index += choose[lead - 1][pawnOrder[sq]];
            }
            leadSpan[lead][file] = index;
        }
}

} // namespace

void initIndexTables() {
    static std::once_flag built;
    std::call_once(built, buildIndexTables);
}

bool Material::fromName(const std::string& name) {
    *this = Material();
    int side = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == 'v') {
            if (side == 1 || i == 0) return false;
            side = 1;
            continue;
        }
        const char* letter = std::find(PieceLetters, PieceLetters + 7, c);
        int type = int(letter - PieceLetters);
        if (type == 0 || type >= 7) return false;
        ++count[side][type];
        ++pieces;
    }
    if (side != 1 || count[0][6] != 1 || count[1][6] != 1) return false;
    if (pieces > MaxTablePieces || pieces < 3) return false;
    hasPawns = count[0][1] + count[1][1] > 0;
    for (int c = 0; c < 2; ++c)
        for (int t = 1; t < 6; ++t)
            if (count[c][t] == 1) uniquePieces = true;
    // The leading colour: the side with fewer pawns when both have some.
    bool whiteLeads = count[1][1] == 0 || (count[0][1] > 0 && count[1][1] >= count[0][1]);
    leadColor = whiteLeads ? 0 : 1;
    otherPawns = count[1 - leadColor][1];
    return true;
}

bool Material::symmetric() const { return std::equal(count[0], count[0] + 7, count[1]); }

bool TableFile::readGroups(SubTable& sub, const uint8_t order[2], int file, const Material& m) {
    int n = 0;
    int firstLen = m.hasPawns ? 0 : m.uniquePieces ? 3 : 2;
    sub.groupLen[0] = 1;
    for (int i = 1; i < m.pieces; ++i) {
        if (--firstLen > 0 || sub.pieces[i] == sub.pieces[i - 1])
            ++sub.groupLen[n];
        else
            sub.groupLen[++n] = 1;
    }
    sub.groupLen[++n] = 0;

    bool bothPawns = m.hasPawns && m.otherPawns > 0;
    if (order[0] >= n || (bothPawns && (order[1] >= n || order[1] == order[0]))) return false;
    if (m.hasPawns && sub.groupLen[0] > 5) return false;
    int next = bothPawns ? 2 : 1;
    int freeSquares = 64 - sub.groupLen[0] - (bothPawns ? sub.groupLen[1] : 0);
    uint64_t factor = 1;
    for (int k = 0; next < n || k == order[0] || (bothPawns && k == order[1]); ++k) {
        if (k > MaxTablePieces) return false;
        if (k == order[0]) {
            sub.groupFactor[0] = factor;
            factor *= m.hasPawns       ? leadSpan[sub.groupLen[0]][file]
                      : m.uniquePieces ? UniqueTripleCount
                                       : KingPairCount;
        } else if (bothPawns && k == order[1]) {
            sub.groupFactor[1] = factor;
            factor *= choose[sub.groupLen[1]][48 - sub.groupLen[0]];
        } else {
            if (next >= n || freeSquares < sub.groupLen[next]) return false;
            sub.groupFactor[next] = factor;
            factor *= choose[sub.groupLen[next]][freeSquares];
            freeSquares -= sub.groupLen[next++];
        }
    }
    sub.groupFactor[n] = factor;
    sub.indexCount = factor;
    return true;
}

bool TableFile::readSizes(SubTable& sub, size_t& at, std::string& error) {
    auto need = [&](size_t bytes) {
        if (at > length || length - at < bytes) {
            error = "is truncated";
            return false;
        }
        return true;
    };
    if (!need(1)) return false;
    sub.flags = base[at++];
    if (sub.flags & TableSingleValue) {
        if (!need(1)) return false;
        sub.singleValue = base[at++];
        return true;
    }
    if (!need(10)) return false;
    int blockBits = base[at], spanBits = base[at + 1];
    if (blockBits > 30 || spanBits > 30 || spanBits < 1) {
        error = "has a damaged size field";
        return false;
    }
    sub.blockSize = uint64_t(1) << blockBits;
    sub.span = uint64_t(1) << spanBits;
    sub.sparseCount = (sub.indexCount + sub.span - 1) / sub.span;
    uint32_t padding = base[at + 2];
    sub.blockCount = read32(base + at + 3);
    sub.blockLengthCount = sub.blockCount + padding;
    sub.maxLen = base[at + 7];
    sub.minLen = base[at + 8];
    at += 9;
    if (sub.minLen < 1 || sub.maxLen < sub.minLen || sub.maxLen > 32) {
        error = "has damaged code lengths";
        return false;
    }
    size_t lengths = size_t(sub.maxLen - sub.minLen + 1);
    sub.lowestSym = at;
    if (!need(2 * lengths + 2)) return false;
    at += 2 * lengths;
    uint32_t symbols = read16(base + at);
    at += 2;
    sub.tree = at;
    if (!need(3 * size_t(symbols) + (symbols & 1))) return false;
    at += 3 * size_t(symbols) + (symbols & 1);
    sub.symbolLength.assign(symbols, 0);
    return readSymbols(sub, error);
}

bool TableFile::readSymbols(SubTable& sub, std::string& error) {
    // Canonical code: longer codes have lower values. codeBase[i] is the
    // smallest 64-bit left-aligned code of length minLen + i.
    size_t lengths = size_t(sub.maxLen - sub.minLen + 1);
    sub.codeBase.assign(lengths, 0);
    const uint8_t* lowest = base + sub.lowestSym;
    for (size_t i = lengths - 1; i-- > 0;)
        sub.codeBase[i] =
            (sub.codeBase[i + 1] + read16(lowest + 2 * i) - read16(lowest + 2 * (i + 1))) / 2;
    for (size_t i = 0; i < lengths; ++i) sub.codeBase[i] <<= 64 - i - size_t(sub.minLen);

    // Symbols stand for pairs of smaller symbols (recursive pairing); a leaf
    // stands for one value. Lengths are computed children first; a symbol
    // whose length does not add up (a cycle or a child out of range) marks
    // the file as damaged.
    size_t symbols = sub.symbolLength.size();
    const uint8_t* tree = base + sub.tree;
    std::vector<uint8_t> state(symbols, 0); // 0 new, 1 in progress, 2 done
    std::vector<uint32_t> stack;
    for (size_t start = 0; start < symbols; ++start) {
        if (state[start]) continue;
        stack.push_back(uint32_t(start));
        while (!stack.empty()) {
            uint32_t s = stack.back();
            const uint8_t* node = tree + 3 * size_t(s);
            uint32_t right = treeRight(node), left = treeLeft(node);
            if (right == TreeLeaf) {
                sub.symbolLength[s] = 0;
                state[s] = 2;
                stack.pop_back();
                continue;
            }
            if (left >= symbols || right >= symbols) {
                error = "has a damaged symbol tree";
                return false;
            }
            state[s] = 1;
            bool ready = true;
            for (uint32_t child : {left, right}) {
                if (state[child] == 1) {
                    error = "has a damaged symbol tree";
                    return false;
                }
                if (state[child] == 0) {
                    stack.push_back(child);
                    ready = false;
                }
            }
            if (!ready) continue;
            uint64_t total = uint64_t(sub.symbolLength[left]) + sub.symbolLength[right] + 1;
            if (total > std::numeric_limits<uint32_t>::max()) {
                error = "has a damaged symbol tree";
                return false;
            }
            sub.symbolLength[s] = uint32_t(total);
            state[s] = 2;
            stack.pop_back();
        }
    }
    return true;
}

bool TableFile::read(const uint8_t* data, size_t bytes, TableKind kind, const Material& m,
                     std::string& error) {
    static constexpr uint8_t WdlMagic[4] = {0x71, 0xE8, 0x23, 0x5D};
    static constexpr uint8_t DtzMagic[4] = {0xD7, 0x66, 0x0C, 0xA5};
    base = data;
    length = bytes;
    type = kind;
    // Every table file ends in a 16-byte checksum after 64-byte aligned data.
    if (bytes < 64 || bytes % 64 != 16) {
        error = "has a wrong size";
        return false;
    }
    if (!std::equal(data, data + 4, kind == TableKind::Wdl ? WdlMagic : DtzMagic)) {
        error = "is no table file";
        return false;
    }
    bool split = data[4] & 1, pawns = (data[4] & 2) != 0;
    if (pawns != m.hasPawns || (kind == TableKind::Wdl && split == m.symmetric())) {
        error = "does not hold the ending its name says";
        return false;
    }
    sideCount = kind == TableKind::Wdl && !m.symmetric() ? 2 : 1;
    int files = m.hasPawns ? 4 : 1;
    bool bothPawns = m.hasPawns && m.otherPawns > 0;

    // Per file: the group order and the piece sequence of each side.
    size_t at = 5;
    for (int f = 0; f < files; ++f) {
        if (length - at < size_t(1 + bothPawns + m.pieces)) {
            error = "is truncated";
            return false;
        }
        uint8_t order[2][2] = {
            {uint8_t(data[at] & 15), uint8_t(bothPawns ? data[at + 1] & 15 : 15)},
            {uint8_t(data[at] >> 4), uint8_t(bothPawns ? data[at + 1] >> 4 : 15)}};
        at += 1 + bothPawns;
        for (int k = 0; k < m.pieces; ++k, ++at)
            for (int side = 0; side < sideCount; ++side)
                parts[side][f].pieces[k] = side ? data[at] >> 4 : data[at] & 15;
        for (int side = 0; side < sideCount; ++side) {
            SubTable& sub = parts[side][f];
            // The sequence must be the ending's pieces, the leading pawns first.
            uint8_t have[16] = {};
            for (int k = 0; k < m.pieces; ++k) ++have[sub.pieces[k]];
            for (int code = 0; code < 16; ++code) {
                int kindOfPiece = code & 7, colour = code >> 3;
                int want = kindOfPiece >= 1 && kindOfPiece <= 6 ? m.count[colour][kindOfPiece] : 0;
                if (have[code] != want) {
                    error = "does not hold the ending its name says";
                    return false;
                }
            }
            if (m.hasPawns && sub.pieces[0] != (1 | m.leadColor << 3)) {
                error = "does not hold the ending its name says";
                return false;
            }
            if (!readGroups(sub, order[side], f, m)) {
                error = "has a damaged piece order";
                return false;
            }
        }
    }
    at += at & 1;
    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sideCount; ++side)
            if (!readSizes(parts[side][f], at, error)) return false;

    // Distance-to-zeroing tables: lists mapping stored values to distances.
    if (kind == TableKind::Dtz) {
        for (int f = 0; f < files; ++f) {
            SubTable& sub = parts[0][f];
            if (!(sub.flags & TableMapped)) continue;
            bool wide = sub.flags & TableWideMap;
            if (wide) at += at & 1;
            for (int i = 0; i < 4; ++i) {
                if (length - at < (wide ? 2u : 1u)) {
                    error = "is truncated";
                    return false;
                }
                uint32_t count = wide ? read16(data + at) : data[at];
                size_t listBytes = (wide ? 2 : 1) * (size_t(count) + 1);
                if (length - at < listBytes) {
                    error = "is truncated";
                    return false;
                }
                sub.mapStart[i] = at + (wide ? 2 : 1);
                sub.mapCount[i] = count;
                at += listBytes;
            }
        }
        at += at & 1;
    }

    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sideCount; ++side) {
            SubTable& sub = parts[side][f];
            if (sub.flags & TableSingleValue) continue;
            sub.sparse = at;
            if (sub.sparseCount > (length - at) / 6) {
                error = "is truncated";
                return false;
            }
            at += size_t(sub.sparseCount) * 6;
        }
    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sideCount; ++side) {
            SubTable& sub = parts[side][f];
            if (sub.flags & TableSingleValue) continue;
            sub.blockLengths = at;
            if (sub.blockLengthCount > (length - at) / 2) {
                error = "is truncated";
                return false;
            }
            at += size_t(sub.blockLengthCount) * 2;
        }
    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sideCount; ++side) {
            SubTable& sub = parts[side][f];
            if (sub.flags & TableSingleValue) continue;
            at = (at + 63) & ~size_t(63);
            sub.blocks = at;
            if (at > length || sub.blockCount > (length - at) / sub.blockSize) {
                error = "is truncated";
                return false;
            }
            at += size_t(sub.blockCount * sub.blockSize);
        }
    return true;
}

bool TableFile::value(const SubTable& sub, uint64_t index, int& out) const {
    if (sub.flags & TableSingleValue) {
        out = sub.singleValue;
        return true;
    }
    if (index >= sub.indexCount) return false;
    // The sparse index names the block and offset of every span's middle
    // value; walk from there to the block holding `index`.
    uint64_t k = index / sub.span;
    if (k >= sub.sparseCount) return false;
    const uint8_t* entry = base + sub.sparse + 6 * size_t(k);
    uint64_t block = read32(entry);
    int64_t offset = read16(entry + 4);
    offset += int64_t(index % sub.span) - int64_t(sub.span / 2);
    const uint8_t* lengths = base + sub.blockLengths;
    if (block >= sub.blockLengthCount) return false;
    while (offset < 0) {
        if (block == 0) return false;
        offset += int64_t(read16(lengths + 2 * size_t(--block))) + 1;
    }
    while (offset > int64_t(read16(lengths + 2 * size_t(block)))) {
        offset -= int64_t(read16(lengths + 2 * size_t(block))) + 1;
        if (++block >= sub.blockLengthCount) return false;
    }
    if (block >= sub.blockCount) return false;

    // Decode canonical Huffman symbols from the block's start until the one
    // that covers the offset.
    const uint8_t* ptr = base + sub.blocks + size_t(block * sub.blockSize);
    const uint8_t* end = base + length;
    if (end - ptr < 8) return false;
    uint64_t bits = uint64_t(read32Big(ptr)) << 32 | read32Big(ptr + 4);
    ptr += 8;
    int bitCount = 64;
    const uint8_t* lowest = base + sub.lowestSym;
    const uint8_t* tree = base + sub.tree;
    size_t symbols = sub.symbolLength.size();
    size_t lengthsCount = sub.codeBase.size();
    uint32_t sym;
    for (;;) {
        size_t len = 0;
        while (bits < sub.codeBase[len])
            if (++len == lengthsCount) return false;
        sym = uint32_t((bits - sub.codeBase[len]) >> (64 - len - size_t(sub.minLen)));
        sym += read16(lowest + 2 * len);
        if (sym >= symbols) return false;
        if (offset < int64_t(sub.symbolLength[sym]) + 1) break;
        offset -= int64_t(sub.symbolLength[sym]) + 1;
        int used = int(len) + sub.minLen;
        bits <<= used;
        bitCount -= used;
        if (bitCount <= 32) {
            if (end - ptr < 4) return false;
            bitCount += 32;
            bits |= uint64_t(read32Big(ptr)) << (64 - bitCount);
            ptr += 4;
        }
    }
    // Expand the symbol down to the value at the offset.
    while (sub.symbolLength[sym]) {
        const uint8_t* node = tree + 3 * size_t(sym);
        uint32_t left = treeLeft(node);
        if (offset < int64_t(sub.symbolLength[left]) + 1) {
            sym = left;
        } else {
            offset -= int64_t(sub.symbolLength[left]) + 1;
            sym = treeRight(node);
        }
    }
    out = int(treeLeft(tree + 3 * size_t(sym)));
    return true;
}

bool TableFile::mapDtz(const SubTable& sub, int wdl, int stored, int& out) const {
    static constexpr int ListOf[5] = {1, 3, 0, 2, 0}; // by wdl + 2
    if (sub.flags & TableMapped) {
        int list = ListOf[wdl + 2];
        if (stored < 0 || uint32_t(stored) >= sub.mapCount[list]) return false;
        const uint8_t* at = base + sub.mapStart[list];
        stored = sub.flags & TableWideMap ? read16(at + 2 * size_t(stored)) : at[stored];
    }
    bool plies =
        (wdl == 2 && (sub.flags & TableWinPlies)) || (wdl == -2 && (sub.flags & TableLossPlies));
    out = (plies ? stored : 2 * stored) + 1;
    return true;
}

int leadingPawnFile(uint8_t* squares, int leadPawns) {
    int best = 0;
    for (int i = 1; i < leadPawns; ++i)
        if (pawnOrder[squares[i]] > pawnOrder[squares[best]]) best = i;
    std::swap(squares[0], squares[best]);
    int file = fileOf(squares[0]);
    return file < 4 ? file : 7 - file;
}

bool positionIndex(const SubTable& sub, const Material& m, int leadPawns, uint8_t* squares,
                   uint8_t* pieces, int count, uint64_t& index) {
    // Order the pieces as the table's sequence has them.
    for (int i = leadPawns; i < count; ++i) {
        if (pieces[i] == sub.pieces[i]) continue;
        int j = i + 1;
        while (j < count && pieces[j] != sub.pieces[i]) ++j;
        if (j == count) return false;
        std::swap(pieces[i], pieces[j]);
        std::swap(squares[i], squares[j]);
    }
    if (fileOf(squares[0]) > 3)
        for (int i = 0; i < count; ++i) squares[i] = uint8_t(mirrorFile(squares[i]));

    uint64_t idx;
    if (m.hasPawns) {
        idx = leadBase[leadPawns][squares[0]];
        sortSquares(squares + 1, leadPawns - 1, [](uint8_t s) { return pawnOrder[s]; });
        for (int i = 1; i < leadPawns; ++i) idx += choose[i][pawnOrder[squares[i]]];
    } else {
        if (rankOf(squares[0]) > 3)
            for (int i = 0; i < count; ++i) squares[i] = uint8_t(mirrorRank(squares[i]));
        // The first piece of the leading group off the diagonal goes below it.
        for (int i = 0; i < sub.groupLen[0]; ++i) {
            int d = offDiagonal(squares[i]);
            if (d == 0) continue;
            if (d > 0)
                for (int j = i; j < count; ++j) squares[j] = uint8_t(transpose(squares[j]));
            break;
        }
        if (m.uniquePieces) {
            int s0 = squares[0], s1 = squares[1], s2 = squares[2];
            int adjust1 = s1 > s0, adjust2 = (s2 > s0) + (s2 > s1);
            if (offDiagonal(s0))
                idx = (uint64_t(triangle[s0]) * 63 + uint64_t(s1 - adjust1)) * 62 +
                      uint64_t(s2 - adjust2);
            else if (offDiagonal(s1))
                idx = (6 * 63 + uint64_t(rankOf(s0)) * 28 + uint64_t(belowDiagonal[s1])) * 62 +
                      uint64_t(s2 - adjust2);
            else if (offDiagonal(s2))
                idx = 6 * 63 * 62 + 4 * 28 * 62 + uint64_t(rankOf(s0)) * 7 * 28 +
                      uint64_t(rankOf(s1) - adjust1) * 28 + uint64_t(belowDiagonal[s2]);
            else
                idx = 6 * 63 * 62 + 4 * 28 * 62 + 4 * 7 * 28 + uint64_t(rankOf(s0)) * 7 * 6 +
                      uint64_t(rankOf(s1) - adjust1) * 6 + uint64_t(rankOf(s2) - adjust2);
        } else {
            int pair = triangle[squares[0]] < 0 ? -1 : kingPair[triangle[squares[0]]][squares[1]];
            if (pair < 0) return false;
            idx = uint64_t(pair);
        }
    }
    idx *= sub.groupFactor[0];

    // The other groups: each a set of squares, counted among the squares the
    // earlier groups leave free (the other side's pawns among pawn squares).
    int start = sub.groupLen[0];
    bool pawnGroup = m.hasPawns && m.otherPawns > 0;
    for (int g = 1; sub.groupLen[g]; ++g) {
        int len = sub.groupLen[g];
        sortSquares(squares + start, len, [](uint8_t s) { return s; });
        uint64_t n = 0;
        for (int i = 0; i < len; ++i) {
            int sq = squares[start + i];
            int below = 0;
            for (int j = 0; j < start; ++j) below += squares[j] < sq;
            int rank = sq - below - (pawnGroup ? 8 : 0);
            if (rank < 0) return false;
            n += choose[i + 1][rank];
        }
        pawnGroup = false;
        idx += n * sub.groupFactor[g];
        start += len;
    }
    index = idx;
    return true;
}

} // namespace quill::tablebase
