// Large zeroed blocks for the transposition table, asked of the system
// directly: on Linux an anonymous mapping aligned to 2 MB and marked for
// transparent huge pages, on Windows large pages when the process may lock
// memory (ordinary pages otherwise, silently), elsewhere the C allocator.
// Every block starts zeroed and is aligned to at least 4096 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill {

class LargeBlock {
  public:
    LargeBlock() = default;
    ~LargeBlock() { release(); }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    // Zeroed storage of at least `bytes`. On failure false, and the block
    // is unchanged (an existing block stays as it was).
    [[nodiscard]] bool allocate(uint64_t bytes);
    void release();
    // Every byte becomes 0. Where the system can swap in zero pages (Linux,
    // Windows ordinary pages) only the pages in use cost anything, so
    // clearing a large table that a short search touched is quick; otherwise
    // the block is written by several threads at once.
    void zero();
    // Exchanges two blocks (a new one takes the place of the old only
    // once it exists).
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
};

} // namespace quill
