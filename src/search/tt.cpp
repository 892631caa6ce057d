// Transposition table: sizing, probing and replacement.
#include "search/tt.h"

#include <new>

namespace quill {

namespace {

constexpr int MateAdjustLimit = 31510; // scores beyond this are mate scores
constexpr uint32_t AlignBytes = 4096;

// A copy of all four words with the key halves decoded.
inline TTEntryCopy decode(const TTEntry& e) {
    TTEntryCopy c;
    for (int i = 0; i < 4; ++i) c.word[i] = e.word[i].load(std::memory_order_relaxed);
    c.word[0] ^= c.word[2];
    c.word[1] ^= c.word[3];
    return c;
}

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

TransTable::~TransTable() { delete[] allocation; }

void TransTable::useInlineBucket() {
    delete[] allocation;
    allocation = nullptr;
    entries = inlineBucket;
    entryCount = BucketSize;
    for (TTEntry& e : inlineBucket)
        for (auto& w : e.word) w.store(0, std::memory_order_relaxed);
}

bool TransTable::resize(uint64_t bytes) {
    uint64_t count = (bytes + 15) / 16;
    if (count <= BucketSize) {
        useInlineBucket();
        return true;
    }
    uint64_t size = 1;
    while (size < count) {
        if (size == (uint64_t(1) << 31)) return false;
        size <<= 1;
    }
    if (size == entryCount) return true;

    // The block is freed before the new one is taken, so a failure leaves
    // the inline bucket rather than the old table.
    useInlineBucket();
    if (uint64_t(SIZE_MAX) / 16 < size + AlignBytes / 16) return false;
    auto* block = new (std::nothrow) unsigned char[size_t(size + AlignBytes / 16) * 16];
    if (!block) return false;
    allocation = block;
    uintptr_t base =
        (reinterpret_cast<uintptr_t>(block) + AlignBytes - 1) & ~uintptr_t(AlignBytes - 1);
    entries = reinterpret_cast<TTEntry*>(base);
    for (uint64_t i = 0; i < size; ++i) new (&entries[i]) TTEntry;
    entryCount = uint32_t(size);
    return true;
}

void TransTable::clear() {
    for (uint32_t i = 0; i < entryCount; ++i)
        for (auto& w : entries[i].word) w.store(0, std::memory_order_relaxed);
}

int TransTable::probe(uint64_t key, int16_t ply, int8_t depth, int alpha, int beta, Move& hashMove,
                      TTEntryCopy& entryCopy) const {
    hashMove = 0;
    const TTEntry* b = bucket(key);
    int i = 0;
    for (; i < int(BucketSize); ++i) {
        entryCopy = decode(b[i]);
        if (entryCopy.matches(key)) break;
    }
    if (i == int(BucketSize)) return ScoreNone;

    hashMove = entryCopy.move();
    if (entryCopy.depth() < depth) return ScoreNone;
    return boundedScore(entryCopy.bound(), scoreFromTable(entryCopy.score(), ply), alpha, beta);
}

int TransTable::probeBound(uint64_t key, int16_t ply, int value, const TTEntryCopy& entryCopy) {
    if (!entryCopy.matches(key) || entryCopy.depth() < -1) return ScoreNone;
    return boundedScore(entryCopy.bound(), scoreFromTable(entryCopy.score(), ply), value, value);
}

void TransTable::store(uint64_t key, uint8_t age, Move move, int score, Bound bound, int8_t depth,
                       int ply) {
    const uint32_t ageBits = uint32_t((age * 4) & 255) << 24;
    TTEntry* b = bucket(key);

    // The key's own entry is the target; else the entry with the highest
    // replacement value: older searches first, then shallower entries, and
    // exact entries are kept a little longer. Ties go to the earlier entry.
    TTEntry* target = nullptr;
    int bestValue = 0;
    for (uint32_t i = 0; i < BucketSize; ++i) {
        TTEntryCopy c = decode(b[i]);
        if (c.matches(key)) {
            target = &b[i];
            if (move == 0) move = c.move();
            break;
        }
        int value = (c.ageBits() != ageBits ? 256 : 0) + 2 * (depth - c.depth()) -
                    (c.bound() == BoundExact ? 1 : 0);
        if (!target || value > bestValue) {
            target = &b[i];
            bestValue = value;
        }
    }

    if (score > MateAdjustLimit)
        score += ply;
    else if (score < -MateAdjustLimit)
        score -= ply;
    const uint32_t data = (uint32_t(score) & 0xFFFF) | uint32_t(uint8_t(depth)) << 16 |
                          (uint32_t(bound) << 24 | ageBits);

    target->word[2].store(move, std::memory_order_relaxed);
    target->word[3].store(data, std::memory_order_relaxed);
    target->word[0].store(uint32_t(key) ^ move, std::memory_order_relaxed);
    target->word[1].store(uint32_t(key >> 32) ^ data, std::memory_order_relaxed);
}

} // namespace quill
