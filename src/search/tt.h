// The transposition table: one table shared by every search thread, without
// locks. Each entry verifies itself: its two key words are stored XORed with
// its two data words, so a mixture of two concurrent writes decodes to a
// wrong key and reads as a miss.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "core/types.h"
#include "search/largemem.h"

namespace quill {

enum Bound : uint8_t {
    BoundNone = 0,
    BoundUpper = 1, // fail low: the true score is at most the stored one
    BoundLower = 2, // fail high: the true score is at least the stored one
    BoundExact = 3,
};

// Entry, 16 bytes, two 64-bit words:
//   check  the key XOR data
//   data   bits 0..31 move (0 = none), 32..47 score (signed, mate scores
//          relative to this position), 48..55 depth (signed whole plies),
//          56..57 bound, 58..63 low 6 bits of the storing search's age
// The words are read and written as relaxed atomics (std::atomic_ref):
// threads race on entries by design and the XOR check rejects torn ones,
// while every single word stays well defined. All-zero bytes are an empty
// entry, so storage fresh from the allocator needs no constructing pass.
struct alignas(16) TTEntry {
    uint64_t check;
    uint64_t data;
};
static_assert(sizeof(TTEntry) == 16);

// A decoded private copy of an entry: the key and the data word.
struct TTEntryCopy {
    uint64_t key = 0;
    uint64_t data = 0;

    Move move() const { return Move(data); }
    int score() const { return int16_t(data >> 32); }
    int depth() const { return int8_t(data >> 48); }
    Bound bound() const { return Bound((data >> 56) & 3); }
    uint32_t ageBits() const { return uint32_t(data >> 32) & 0xFC000000u; }
    bool matches(uint64_t k) const { return key == k; }
};

// Starts loading a cache line that is read soon (a hint; no effect on results).
inline void prefetchLine(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

class TransTable {
  public:
    static constexpr uint32_t BucketSize = 4;

    TransTable();
    ~TransTable();
    TransTable(const TransTable&) = delete;
    TransTable& operator=(const TransTable&) = delete;

    // Sizes the table to the power of two of entries that holds `bytes`
    // (at most 2^36 entries, 1 TB); a new table is empty, and its memory is
    // brought in at once so that no search waits for it. The contents stay
    // when the size did not change. When the storage cannot be had the
    // table keeps its old size and contents and the result is false.
    // With Completion::Background the memory is brought in by threads of
    // the table's own: nothing may probe or store until waitUntilReady.
    [[nodiscard]] bool resize(uint64_t bytes, Completion completion = Completion::Wait);
    // Empties the table, with the same choice of completion.
    void clear(Completion completion = Completion::Wait);
    // Returns once the table may be used at full speed (after a resize or
    // clear in the background). One thread at a time: the owner's.
    void waitUntilReady() { storage.wait(); }

    int probe(uint64_t key, int16_t ply, int8_t depth, int alpha, int beta, Move& hashMove,
              TTEntryCopy& entryCopy) const;
    static int probeBound(uint64_t key, int16_t ply, int value, const TTEntryCopy& entryCopy);
    void store(uint64_t key, uint8_t age, Move move, int score, Bound bound, int8_t depth, int ply);

    uint64_t size() const { return entryCount; }
    // True when the system was asked for huge or large pages for the entries.
    bool hugePages() const { return storage.hugePages(); }
    // Per mille of the first thousand entries (or all of a smaller table)
    // that a search of this age has written: a sample of the whole table.
    int32_t hashFull(uint8_t age) const;

    // Starts loading a key's bucket into the cache.
    void prefetch(uint64_t key) const { prefetchLine(bucket(key)); }

    // Index of the first entry of a key's bucket in a table of `count`
    // entries: the key's low bits, the whole key's above 2^32 entries.
    static uint64_t bucketIndex(uint64_t key, uint64_t count) {
        return (count - 1) & ~uint64_t(BucketSize - 1) & key;
    }

  private:
    TTEntry* bucket(uint64_t key) const {
        const uint64_t index = bucketIndex(key, entryCount);
        assert(index + BucketSize <= entryCount);
        return entries + index;
    }
    void useInlineBucket();

    LargeBlock storage; // empty while the inline bucket is in use
    TTEntry* entries;
    uint64_t entryCount;
    // False while every entry is known to be zero (fresh storage, or cleared
    // and not stored to since): clearing then has nothing to do. Set by the
    // first store; later stores only read it, on the line of the fields that
    // every probe reads anyway.
    std::atomic<bool> written{false};
    TTEntry inlineBucket[BucketSize];
};

// The word access of the entries, and the probe, which runs at every node
// and is inline.
namespace ttword {

inline constexpr int MateAdjustLimit = ScoreMateThreshold - 1; // scores beyond this are mate scores

#if defined(__cpp_lib_atomic_ref)
inline uint64_t loadWord(uint64_t& w) {
    return std::atomic_ref<uint64_t>(w).load(std::memory_order_relaxed);
}
inline void storeWord(uint64_t& w, uint64_t value) {
    std::atomic_ref<uint64_t>(w).store(value, std::memory_order_relaxed);
}
#else
// C++ libraries without atomic_ref (Emscripten's): the GCC and Clang atomic
// builtins that atomic_ref is built on, with the same relaxed order.
inline uint64_t loadWord(uint64_t& w) { return __atomic_load_n(&w, __ATOMIC_RELAXED); }
inline void storeWord(uint64_t& w, uint64_t value) {
    __atomic_store_n(&w, value, __ATOMIC_RELAXED);
}
#endif

// Mate distances are stored from the entry's position and read from the root.
inline int scoreFromTable(int s, int ply) {
    if (s > MateAdjustLimit) return s - ply;
    if (s < -MateAdjustLimit) return s + ply;
    return s;
}

inline int boundedScore(Bound bound, int s, int upper, int lower) {
    switch (bound) {
    case BoundUpper: return s <= upper ? s : ScoreNone;
    case BoundLower: return s >= lower ? s : ScoreNone;
    case BoundExact: return s;
    default: return ScoreNone;
    }
}

} // namespace ttword

inline int TransTable::probe(uint64_t key, int16_t ply, int8_t depth, int alpha, int beta,
                             Move& hashMove, TTEntryCopy& entryCopy) const {
    hashMove = 0;
    TTEntry* b = bucket(key);
    // The caller's copy is written once, with the match or the last entry.
    // Each entry is read with two loads: its data, then its check word.
    uint64_t data = 0, entryKey = 0;
    int i = 0;
    for (; i < int(BucketSize); ++i) {
        data = ttword::loadWord(b[i].data);
        entryKey = ttword::loadWord(b[i].check) ^ data;
        if (entryKey == key) break;
    }
    entryCopy = TTEntryCopy{entryKey, data};
    if (i == int(BucketSize)) return ScoreNone;

    hashMove = entryCopy.move();
    if (entryCopy.depth() < depth) return ScoreNone;
    return ttword::boundedScore(entryCopy.bound(), ttword::scoreFromTable(entryCopy.score(), ply),
                                alpha, beta);
}

inline int TransTable::probeBound(uint64_t key, int16_t ply, int value,
                                  const TTEntryCopy& entryCopy) {
    if (!entryCopy.matches(key) || entryCopy.depth() < -1) return ScoreNone;
    return ttword::boundedScore(entryCopy.bound(), ttword::scoreFromTable(entryCopy.score(), ply),
                                value, value);
}

} // namespace quill
