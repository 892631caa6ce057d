// Bit counting and scanning: the 16-bit table forms against the compiler's
// 64-bit builtins (one instruction on x86-64, a library call on 32-bit ARM)
// and against forms on the two 32-bit halves (the 32-bit scan builtin is
// rbit and clz on ARMv7; the count by bit arithmetic), on the same
// pseudo-random sets. Prints nanoseconds per call and checks that every form
// agrees.
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/bitboard.h"
#include "eval/startup.h"

using namespace quill;

namespace {

int tablePopCount(Bitboard b) {
    return popCount16[b & 0xFFFF] + popCount16[(b >> 16) & 0xFFFF] +
           popCount16[(b >> 32) & 0xFFFF] + popCount16[b >> 48];
}

int tableLsb(Bitboard b) {
    if (b & 0xFFFF) return lsb16[b & 0xFFFF];
    if (b & 0xFFFF0000u) return 16 + lsb16[(b >> 16) & 0xFFFF];
    if (b & 0xFFFF00000000ull) return 32 + lsb16[(b >> 32) & 0xFFFF];
    if (b) return 48 + lsb16[b >> 48];
    return 255;
}

int hwPopCount(Bitboard b) { return __builtin_popcountll(b); }
int hwLsb(Bitboard b) { return b ? __builtin_ctzll(b) : 255; }

int halfPopCount(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    return int((((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}
int splitPopCount(Bitboard b) {
    return halfPopCount(uint32_t(b)) + halfPopCount(uint32_t(b >> 32));
}
int splitLsb(Bitboard b) {
    if (uint32_t(b)) return __builtin_ctz(uint32_t(b));
    return b ? 32 + __builtin_ctz(uint32_t(b >> 32)) : 255;
}

template <typename F> double timeIt(const std::vector<Bitboard>& sets, F f, long& sink) {
    auto start = std::chrono::steady_clock::now();
    long sum = 0;
    for (int rep = 0; rep < 50; ++rep)
        for (Bitboard b : sets) sum += f(b ^ Bitboard(rep));
    auto end = std::chrono::steady_clock::now();
    sink += sum;
    return std::chrono::duration<double, std::nano>(end - start).count() / (50.0 * sets.size());
}

} // namespace

int main() {
    if (!initGlobalTables()) return 1;
    std::vector<Bitboard> sets(1 << 20);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : sets) {
        x ^= x >> 12, x ^= x << 25, x ^= x >> 27;
        uint64_t y = x * 2685821657736338717ull;
        // Sparse and dense sets, as boards have.
        b = (y & 3) == 0 ? y : y & (y >> 7) & (y >> 19);
    }
    for (Bitboard b : sets)
        if (tablePopCount(b) != hwPopCount(b) || tableLsb(b) != hwLsb(b) ||
            splitPopCount(b) != hwPopCount(b) || splitLsb(b) != hwLsb(b)) {
            std::printf("mismatch on %llx\n", (unsigned long long)b);
            return 1;
        }
    long sink = 0;
    std::printf("popCount: table %.2f ns, 64-bit builtin %.2f ns, 32-bit halves %.2f ns\n",
                timeIt(sets, tablePopCount, sink), timeIt(sets, hwPopCount, sink),
                timeIt(sets, splitPopCount, sink));
    std::printf("lsb:      table %.2f ns, 64-bit builtin %.2f ns, 32-bit halves %.2f ns\n",
                timeIt(sets, tableLsb, sink), timeIt(sets, hwLsb, sink),
                timeIt(sets, splitLsb, sink));
    std::printf("(checksum %ld)\n", sink);
    freeGlobalTables();
    return 0;
}
