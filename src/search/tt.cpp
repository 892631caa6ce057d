// Transposition table: sizing, probing and replacement.
#include "search/tt.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quill {

namespace {

constexpr int MateAdjustLimit = ScoreMateThreshold - 1; // scores beyond this are mate scores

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

} // namespace

TransTable::TransTable() { useInlineBucket(); }

TransTable::~TransTable() = default;

void TransTable::useInlineBucket() {
    storage.release();
    entries = inlineBucket;
    entryCount = BucketSize;
    std::memset(static_cast<void*>(inlineBucket), 0, sizeof(inlineBucket));
    written.store(false, std::memory_order_relaxed);
}

bool TransTable::resize(uint64_t bytes) {
    uint64_t count = (bytes + 15) / 16;
    if (count <= BucketSize) {
        useInlineBucket();
        return true;
    }
    constexpr uint64_t MaxEntries = uint64_t(1) << 36;
    if (count > MaxEntries) return false;
    const uint64_t size = std::bit_ceil(count);
    if (size == entryCount) return true;

    // The new block is taken before the old one goes, so a failure keeps
    // the old table. Fresh storage reads as zero: the table starts empty,
    // and the system supplies its pages only when a search touches them.
    LargeBlock block;
    if (!block.allocate(size * sizeof(TTEntry))) return false;
    storage.swap(block);
    entries = static_cast<TTEntry*>(storage.data());
    entryCount = size;
    written.store(false, std::memory_order_relaxed);
    return true;
}

void TransTable::clear() {
    if (!written.load(std::memory_order_relaxed)) return;
    if (entries == inlineBucket)
        std::memset(static_cast<void*>(inlineBucket), 0, sizeof(inlineBucket));
    else
        storage.zero();
    written.store(false, std::memory_order_relaxed);
}

int TransTable::probe(uint64_t key, int16_t ply, int8_t depth, int alpha, int beta, Move& hashMove,
                      TTEntryCopy& entryCopy) const {
    hashMove = 0;
    TTEntry* b = bucket(key);
    // The caller's copy is written once, with the match or the last entry.
    // Each entry is read with two loads: its data, then its check word.
    uint64_t data = 0, entryKey = 0;
    int i = 0;
    for (; i < int(BucketSize); ++i) {
        data = loadWord(b[i].data);
        entryKey = loadWord(b[i].check) ^ data;
        if (entryKey == key) break;
    }
    entryCopy = TTEntryCopy{entryKey, data};
    if (i == int(BucketSize)) return ScoreNone;

    hashMove = entryCopy.move();
    if (entryCopy.depth() < depth) return ScoreNone;
    return boundedScore(entryCopy.bound(), scoreFromTable(entryCopy.score(), ply), alpha, beta);
}

int TransTable::probeBound(uint64_t key, int16_t ply, int value, const TTEntryCopy& entryCopy) {
    if (!entryCopy.matches(key) || entryCopy.depth() < -1) return ScoreNone;
    return boundedScore(entryCopy.bound(), scoreFromTable(entryCopy.score(), ply), value, value);
}

int32_t TransTable::hashFull(uint8_t age) const {
    const uint32_t ageBits = uint32_t((age * 4) & 255) << 24;
    const uint32_t sample = uint32_t(std::min<uint64_t>(entryCount, 1000));
    uint32_t used = 0;
    for (uint32_t i = 0; i < sample; ++i) {
        const uint32_t data = uint32_t(loadWord(entries[i].data) >> 32);
        if (((data >> 24) & 3) != BoundNone && (data & 0xFC000000u) == ageBits) ++used;
    }
    return int32_t(used * 1000 / sample);
}

void TransTable::store(uint64_t key, uint8_t age, Move move, int score, Bound bound, int8_t depth,
                       int ply) {
    const uint32_t ageBits = uint32_t((age * 4) & 255) << 24;
    TTEntry* b = bucket(key);
    if (!written.load(std::memory_order_relaxed)) written.store(true, std::memory_order_relaxed);

    // The key's own entry is the target; else the entry with the highest
    // replacement value: older searches first, then shallower entries, and
    // exact entries are kept a little longer. Ties go to the earlier entry.
    // The value is (256 + 2 * depth) minus what the entry keeps below, so
    // the entry that keeps least is the one replaced.
    TTEntry* target = b;
    int leastKept = INT32_MAX;
    for (uint32_t i = 0; i < BucketSize; ++i) {
        const uint64_t old = loadWord(b[i].data);
        if ((loadWord(b[i].check) ^ old) == key) {
            target = &b[i];
            if (move == 0) move = Move(old);
            break;
        }
        const uint32_t oldData = uint32_t(old >> 32);
        const int kept = ((oldData & 0xFC000000u) == ageBits ? 256 : 0) +
                         2 * int8_t(oldData >> 16) + (((oldData >> 24) & 3) == BoundExact);
        if (kept < leastKept) {
            target = &b[i];
            leastKept = kept;
        }
    }

    if (score > MateAdjustLimit)
        score += ply;
    else if (score < -MateAdjustLimit)
        score -= ply;
    const uint32_t data = (uint32_t(score) & 0xFFFF) | uint32_t(uint8_t(depth)) << 16 |
                          (uint32_t(bound) << 24 | ageBits);

    const uint64_t entry = uint64_t(data) << 32 | move;
    storeWord(target->data, entry);
    storeWord(target->check, key ^ entry);
}

} // namespace quill
