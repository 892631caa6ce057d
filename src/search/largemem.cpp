// Large blocks from the system: huge pages where it offers them, zeroed and
// brought into memory by several threads.
#include "search/largemem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace quill {

namespace {

constexpr uint64_t PageBytes = 4096;

uint64_t roundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

// Zeroes `n` bytes from `start`, in steps between which an abandon request
// ends the work. Pages never written read as zero already: one write a page
// makes the system supply it. The steps are large because a C library's
// memset writes past the cache only when asked for more than it holds
// (glibc: three quarters of the last level): with 2 MB steps a clear of
// 8 GB took 0.10 s here, with 64 MB 0.06 s.
void fillZero(unsigned char* start, uint64_t n, bool untouched, const std::atomic<bool>& abandon) {
    constexpr uint64_t Step = uint64_t(64) << 20;
    for (uint64_t done = 0; done < n && !abandon.load(std::memory_order_relaxed); done += Step) {
        const uint64_t length = std::min(Step, n - done);
        if (untouched)
            for (uint64_t i = 0; i < length; i += PageBytes) start[done + i] = 0;
        else
            std::memset(start + done, 0, size_t(length));
    }
}

// One share of a zeroing on a thread of its own.
class ZeroingThread final : public Thread {
  public:
    ZeroingThread(unsigned char* from, uint64_t length, bool fresh,
                  const std::atomic<bool>& abandonFlag)
        : first(from), n(length), untouched(fresh), abandon(abandonFlag) {}
    ~ZeroingThread() override { stopAndJoin(); }
    void run() override { fillZero(first, n, untouched, abandon); }

  private:
    unsigned char* const first;
    const uint64_t n;
    const bool untouched;
    const std::atomic<bool>& abandon;
};

#if defined(__linux__)
constexpr uint64_t HugePageBytes = uint64_t(2) << 20;

// A table beyond the machine's memory could never be in memory at once:
// the system would swap it or end the process as its pages are touched.
bool exceedsMemory(uint64_t n) {
    const long pages = sysconf(_SC_PHYS_PAGES), pageBytes = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageBytes > 0 && n / uint64_t(pageBytes) > uint64_t(pages);
}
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

bool LargeBlock::allocate(uint64_t wanted) {
    // Blocks of a huge page or more start on a huge-page boundary, so that
    // the kernel can back them with huge pages from the first byte.
    const uint64_t unit = wanted >= HugePageBytes ? HugePageBytes : PageBytes;
    const uint64_t rounded = roundUp(wanted, unit);
    const uint64_t mapped = rounded + unit - PageBytes;
    if (wanted == 0 || mapped > uint64_t(SIZE_MAX) || mapped < wanted || exceedsMemory(rounded))
        return false;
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
    untouched = true;
#if defined(MADV_HUGEPAGE)
    if (unit == HugePageBytes) huge = madvise(base, size_t(rounded), MADV_HUGEPAGE) == 0;
#endif
    return true;
}

#elif defined(_WIN32)

static void giveBack(void* allocation, uint64_t) { VirtualFree(allocation, 0, MEM_RELEASE); }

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
    untouched = true;
    return true;
}

#else

static void giveBack(void* allocation, uint64_t) { std::free(allocation); }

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
    untouched = true;
    return true;
}

#endif

void LargeBlock::release() {
    abandon.store(true, std::memory_order_relaxed);
    wait();
    if (allocation) giveBack(allocation, reserved);
    allocation = base = nullptr;
    bytes = reserved = 0;
    huge = untouched = false;
}

// Up to one thread per processor, each with at least 64 MB: one thread
// supplies or writes a few GB a second here, several side by side go
// several times faster (bench/hash-clock.py measures what isready waits).
void LargeBlock::zero(Completion completion) {
    wait();
    if (!base) return;
    auto* start = static_cast<unsigned char*>(base);
    const bool fresh = untouched;
    untouched = false;
    abandon.store(false, std::memory_order_relaxed);
#if defined(__EMSCRIPTEN__)
    // A browser gives a page only the workers it started with.
    const uint64_t threads = 1;
#else
    constexpr uint64_t BytesPerThread = uint64_t(64) << 20;
    const uint64_t threads =
        std::min(std::clamp<uint64_t>(std::thread::hardware_concurrency(), 1, 64),
                 std::max<uint64_t>(bytes / BytesPerThread, 1));
#endif
    const uint64_t chunk = roundUp(bytes / threads, PageBytes);
    // This thread takes the first chunk itself when it waits, and does a
    // block of one chunk at once (a thread's start would cost more).
    if (threads == 1) completion = Completion::Wait;
    uint64_t done = completion == Completion::Wait ? std::min(chunk, bytes) : 0;
    try {
        workers.reserve(size_t(threads));
        for (; done < bytes; done += chunk) {
            auto worker = std::make_unique<ZeroingThread>(
                start + done, std::min(chunk, bytes - done), fresh, abandon);
            if (!worker->start()) break;
            workers.push_back(std::move(worker));
        }
    } catch (const std::exception&) {
    }
    // No more threads to be had: this thread does the rest.
    if (done < bytes) fillZero(start + done, bytes - done, fresh, abandon);
    if (completion == Completion::Wait) {
        fillZero(start, std::min(chunk, bytes), fresh, abandon);
        wait();
    }
}

void LargeBlock::wait() {
    for (auto& worker : workers) worker->stopAndJoin();
    workers.clear();
}

void LargeBlock::swap(LargeBlock& other) {
    wait();
    other.wait();
    std::swap(base, other.base);
    std::swap(bytes, other.bytes);
    std::swap(reserved, other.reserved);
    std::swap(allocation, other.allocation);
    std::swap(huge, other.huge);
    std::swap(untouched, other.untouched);
}

} // namespace quill
