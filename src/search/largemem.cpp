// Large blocks from the system: huge pages where it offers them, zeroing by
// handing pages back where it can.
#include "search/largemem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace quill {

namespace {

constexpr uint64_t PageBytes = 4096;

uint64_t roundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

// memset on up to one thread per processor, each with at least 64 MB: a
// single thread writes some 10 to 20 GB a second here, several share the
// memory bandwidth better and fault pages in side by side.
void zeroBytes(void* data, uint64_t bytes) {
    constexpr uint64_t BytesPerThread = uint64_t(64) << 20;
    auto* start = static_cast<unsigned char*>(data);
#if defined(__EMSCRIPTEN__)
    // A browser gives a page only the workers it started with.
    uint64_t threads = 1;
#else
    uint64_t threads = std::clamp<uint64_t>(std::thread::hardware_concurrency(), 1, 64);
#endif
    threads = std::min(threads, std::max<uint64_t>(bytes / BytesPerThread, 1));
    const uint64_t chunk = roundUp(bytes / threads, PageBytes);
    std::vector<std::thread> workers;
    uint64_t done = chunk; // this thread's share: the first chunk
    try {
        while (done < bytes) {
            const uint64_t n = std::min(chunk, bytes - done);
            workers.emplace_back([=] { std::memset(start + done, 0, size_t(n)); });
            done += n;
        }
    } catch (const std::system_error&) {
        // No more threads to be had: this thread does the rest.
        std::memset(start + done, 0, size_t(bytes - done));
    }
    std::memset(start, 0, size_t(std::min(chunk, bytes)));
    for (std::thread& worker : workers) worker.join();
}

#if defined(__linux__)
constexpr uint64_t HugePageBytes = uint64_t(2) << 20;
// Below this size a memset is cheaper than faulting the pages in again.
constexpr uint64_t ZeroByUnmapBytes = uint64_t(32) << 20;
#elif defined(_WIN32)
// Large pages need the "Lock pages in memory" right; enabling it fails
// quietly when the account does not hold it.
bool enableLockMemory() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool ok =
        LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
        GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
}
#endif

} // namespace

#if defined(__linux__)

static void giveBack(void* allocation, uint64_t reserved) { munmap(allocation, size_t(reserved)); }

// A private anonymous mapping reads as zero pages after MADV_DONTNEED: the
// cost is the pages in use, not the size of the block.
static bool zeroByPages(void* data, uint64_t reserved) {
    return reserved >= ZeroByUnmapBytes && madvise(data, size_t(reserved), MADV_DONTNEED) == 0;
}

bool LargeBlock::allocate(uint64_t wanted) {
    // Blocks of a huge page or more start on a huge-page boundary, so that
    // the kernel can back them with huge pages from the first byte.
    const uint64_t unit = wanted >= HugePageBytes ? HugePageBytes : PageBytes;
    const uint64_t rounded = roundUp(wanted, unit);
    const uint64_t mapped = rounded + unit - PageBytes;
    if (wanted == 0 || mapped > uint64_t(SIZE_MAX) || mapped < wanted) return false;
    void* map =
        mmap(nullptr, size_t(mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    const uintptr_t first = reinterpret_cast<uintptr_t>(map);
    const uintptr_t aligned = (first + uintptr_t(unit - 1)) & ~uintptr_t(unit - 1);
    // The slack before and after the aligned block goes back at once.
    if (aligned > first) munmap(map, size_t(aligned - first));
    const uint64_t tail = mapped - (aligned - first) - rounded;
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + uintptr_t(rounded)), size_t(tail));
    release();
    allocation = base = reinterpret_cast<void*>(aligned);
    bytes = wanted;
    reserved = rounded;
    huge = false;
#if defined(MADV_HUGEPAGE)
    if (unit == HugePageBytes) huge = madvise(base, size_t(rounded), MADV_HUGEPAGE) == 0;
#endif
    return true;
}

#elif defined(_WIN32)

static void giveBack(void* allocation, uint64_t) { VirtualFree(allocation, 0, MEM_RELEASE); }
static bool zeroByPages(void*, uint64_t) { return false; }

bool LargeBlock::allocate(uint64_t wanted) {
    if (wanted == 0 || wanted > uint64_t(SIZE_MAX) - (uint64_t(2) << 20)) return false;
    void* block = nullptr;
    uint64_t rounded = 0;
    bool largePages = false;
    const uint64_t largePage = GetLargePageMinimum();
    if (largePage > 0 && wanted >= largePage && enableLockMemory()) {
        rounded = roundUp(wanted, largePage);
        block = VirtualAlloc(nullptr, SIZE_T(rounded), MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES,
                             PAGE_READWRITE);
        largePages = block != nullptr;
    }
    if (!block) {
        rounded = roundUp(wanted, PageBytes);
        block = VirtualAlloc(nullptr, SIZE_T(rounded), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    if (!block) return false;
    release();
    allocation = base = block;
    bytes = wanted;
    reserved = rounded;
    huge = largePages;
    return true;
}

#else

static void giveBack(void* allocation, uint64_t) { std::free(allocation); }
static bool zeroByPages(void*, uint64_t) { return false; }

bool LargeBlock::allocate(uint64_t wanted) {
    if (wanted == 0 || wanted > uint64_t(SIZE_MAX) - PageBytes) return false;
    void* block = std::calloc(size_t(wanted + PageBytes), 1);
    if (!block) return false;
    release();
    allocation = block;
    base = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + uintptr_t(PageBytes - 1)) &
                                   ~uintptr_t(PageBytes - 1));
    bytes = wanted;
    reserved = wanted + PageBytes;
    return true;
}

#endif

void LargeBlock::release() {
    if (allocation) giveBack(allocation, reserved);
    allocation = base = nullptr;
    bytes = reserved = 0;
    huge = false;
}

void LargeBlock::zero() {
    if (base && !zeroByPages(base, reserved)) zeroBytes(base, bytes);
}

void LargeBlock::swap(LargeBlock& other) {
    std::swap(base, other.base);
    std::swap(bytes, other.bytes);
    std::swap(reserved, other.reserved);
    std::swap(allocation, other.allocation);
    std::swap(huge, other.huge);
}

} // namespace quill
