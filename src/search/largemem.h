// Large zeroed blocks for the transposition table, asked of the system
// directly: on Linux an anonymous mapping aligned to 2 MB and marked for
// transparent huge pages, on Windows large pages when the process may lock
// memory (ordinary pages otherwise, silently), elsewhere the C allocator.
// Every block starts zeroed and is aligned to at least 4096 bytes.
//
// A block is made ready by zero(): until its pages have been written once
// the system supplies each on its first touch (on Linux a huge page costs
// about as much to supply as to write 2 MB), which would fall on the search
// that touches it first, a thousand times in a thousand nodes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "search/sync.h"

namespace quill {

// Whether a call that prepares memory returns when it is done or at once,
// leaving the work to threads of its own.
enum class Completion : uint8_t { Wait, Background };

class LargeBlock {
  public:
    LargeBlock() = default;
    ~LargeBlock() { release(); }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    // Zeroed storage of at least `bytes`, its pages not yet supplied. On
    // failure (the system refuses, or more than the machine's memory is
    // asked for) false, and the block is unchanged.
    [[nodiscard]] bool allocate(uint64_t bytes);
    // Gives the storage back; a zeroing under way is abandoned.
    void release();
    // Every byte becomes 0 and every page is in memory: pages that were
    // never written are touched once, a block in use is written over, by up
    // to one thread per processor. With Completion::Background the call
    // returns at once and the block must not be read or written until
    // wait() has returned.
    void zero(Completion completion);
    // Returns once the zeroing under way, if any, is done.
    void wait();
    // Exchanges two blocks (a new one takes the place of the old only
    // once it exists). Both are first waited for.
    void swap(LargeBlock& other);

    void* data() const { return base; }
    uint64_t size() const { return bytes; }
    // True when the system was asked for huge or large pages for this block.
    bool hugePages() const { return huge; }

  private:
    void* base = nullptr;
    uint64_t bytes = 0;         // usable bytes from base
    uint64_t reserved = 0;      // bytes obtained from the system (a multiple of its page size)
    void* allocation = nullptr; // what is handed back to the system
    bool huge = false;
    bool untouched = false; // no page written since the system gave them
    // The threads of a zeroing under way, and the request to abandon it.
    std::vector<std::unique_ptr<Thread>> workers;
    std::atomic<bool> abandon{false};
};

} // namespace quill
