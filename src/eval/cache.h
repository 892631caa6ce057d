// The two per-thread hash tables of the evaluation: the evaluation cache
// (final score by position key) and the pawn hash (pawn-structure score and
// passed pawns by pawn key). Both are direct-mapped and always-replace, with a
// power-of-two entry count; the slot of a key is its low 32 bits masked by
// count - 1, and a probe hits only when the stored 64-bit key is equal.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/types.h"

namespace quill {

// Evaluation cache entry, 16 bytes:
//   key    u64  Board::key of the position
//   score  i32  centipawns, side to move's view, without the side-to-move bonus
//   unused i32  spelled out: 32-bit x86 would otherwise pack the entry in 12 bytes
struct EvalCacheEntry {
    uint64_t key;
    int32_t score;
    int32_t unused;
};
static_assert(sizeof(EvalCacheEntry) == 16);

// Pawn hash entry, 32 bytes:
//   key        u64       Board::pawnKey of the structure
//   passed[2]  Bitboard  passed pawns of White, of Black
//   mg, eg     i32       structure score in tenths of a centipawn, White's view
struct PawnEntry {
    uint64_t key;
    Bitboard passed[2];
    int32_t mg;
    int32_t eg;
};
static_assert(sizeof(PawnEntry) == 32);

// A table of Entry sized in bytes. With nothing allocated the one inline entry
// is the whole table, so probing always works, even after a failed allocation.
template <typename Entry> class HashTable {
  public:
    static constexpr uint64_t EntrySize = sizeof(Entry);

    HashTable() { useInline(); }
    ~HashTable() { std::free(block); }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // The caller may write the entry, so the table is no longer known to be empty.
    Entry& slot(uint64_t key) {
        zeroed = false;
        return base[uint32_t(key) & (count - 1)];
    }
    uint32_t size() const { return count; }
    bool isInline() const { return base == &inlineEntry; }

    // Contents are not preserved; false when the size cannot be had (a request
    // beyond 2^31 entries leaves the table as it was, a failed allocation
    // leaves the one-entry inline table).
    bool resize(uint64_t bytes) {
        if (bytes <= EntrySize) {
            useInline();
            return true;
        }
        uint64_t wanted = bytes / EntrySize + (bytes % EntrySize != 0);
        uint64_t rounded = 1;
        while (rounded < wanted && rounded < (uint64_t(1) << 31)) rounded <<= 1;
        if (rounded < wanted) return false;
        std::free(block);
        block = nullptr;
        // One spare entry lets the base be aligned up to the entry size. The
        // block size must be representable where size_t is 32 bits wide. The
        // block starts zeroed, so even an uncleared table holds no stale keys.
        uint64_t blockBytes = (rounded + 1) * EntrySize;
        if (blockBytes <= uint64_t(SIZE_MAX)) block = std::calloc(size_t(blockBytes), 1);
        if (!block) {
            useInline();
            return false;
        }
        uintptr_t address = reinterpret_cast<uintptr_t>(block);
        address = (address + uintptr_t(EntrySize - 1)) & ~uintptr_t(EntrySize - 1);
        base = reinterpret_cast<Entry*>(address);
        count = uint32_t(rounded);
        zeroed = true;
        return true;
    }

    // A table that is still all zero is left untouched: a large block fresh
    // from calloc is zero pages that nothing has touched yet.
    void clear() {
        if (zeroed) return;
        std::memset(static_cast<void*>(base), 0, size_t(count) * sizeof(Entry));
        zeroed = true;
    }

  private:
    void useInline() {
        std::free(block);
        block = nullptr;
        base = &inlineEntry;
        count = 1;
        inlineEntry = Entry{};
        zeroed = true;
    }

    Entry* base = nullptr;
    void* block = nullptr;
    uint32_t count = 1;
    bool zeroed = true; // every entry is zero: nothing handed out since the last clear
    alignas(sizeof(Entry)) Entry inlineEntry{};
};

} // namespace quill
