// Transposition table: sizing, clearing, the hash-full sample and replacement.
#include "search/tt.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quill {

TransTable::TransTable() { useInlineBucket(); }

TransTable::~TransTable() = default;

void TransTable::useInlineBucket() {
    storage.release();
    entries = inlineBucket;
    entryCount = BucketSize;
    std::memset(static_cast<void*>(inlineBucket), 0, sizeof(inlineBucket));
    written.store(false, std::memory_order_relaxed);
}

bool TransTable::resize(uint64_t bytes, Completion completion) {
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
    // the old table; the old one goes before the new one's pages come in.
    // Fresh storage reads as zero: the table starts empty.
    LargeBlock block;
    if (!block.allocate(size * sizeof(TTEntry))) return false;
    storage.release();
    storage.swap(block);
    entries = static_cast<TTEntry*>(storage.data());
    entryCount = size;
    written.store(false, std::memory_order_relaxed);
    storage.zero(completion);
    return true;
}

// A table that no search has stored into since it was last emptied is
// left alone. The pages stay in memory: handing them back would only
// make the next search take them again, one by one.
void TransTable::clear(Completion completion) {
    if (!written.load(std::memory_order_relaxed)) return;
    if (entries == inlineBucket)
        std::memset(static_cast<void*>(inlineBucket), 0, sizeof(inlineBucket));
    else
        storage.zero(completion);
    written.store(false, std::memory_order_relaxed);
}

int32_t TransTable::hashFull(uint8_t age) const {
    const uint32_t ageBits = uint32_t((age * 4) & 255) << 24;
    const uint32_t sample = uint32_t(std::min<uint64_t>(entryCount, 1000));
    uint32_t used = 0;
    for (uint32_t i = 0; i < sample; ++i) {
        const uint32_t data = uint32_t(ttword::loadWord(entries[i].data) >> 32);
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
        const uint64_t old = ttword::loadWord(b[i].data);
        if ((ttword::loadWord(b[i].check) ^ old) == key) {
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

    if (score > ttword::MateAdjustLimit)
        score += ply;
    else if (score < -ttword::MateAdjustLimit)
        score -= ply;
    const uint32_t data = (uint32_t(score) & 0xFFFF) | uint32_t(uint8_t(depth)) << 16 |
                          (uint32_t(bound) << 24 | ageBits);

    const uint64_t entry = uint64_t(data) << 32 | move;
    ttword::storeWord(target->data, entry);
    ttword::storeWord(target->check, key ^ entry);
}

} // namespace quill
