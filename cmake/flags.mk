# The compiler flags the CMake build (CMakeLists.txt) and the Makefile share.
# The Makefile includes this file; CMake reads every line of the form
# NAME := flags, so keep each setting on one such line.

# Release builds: optimised, without asserts.
RELEASE_FLAGS := -O3 -DNDEBUG
WARNING_FLAGS := -Wall -Wextra -Wshadow

# The bit operations (core/bitboard.h), by target.
# Built for the build machine (-march=native) on x86-64 and others but ARM:
# the population-count and bit-scan instructions beat the 16-bit tables
# (bench-bitops for the count; for the scan bench-bench runs 8 % fewer
# instructions and fewer cycles with the same node count).
BITOPS_NATIVE := -DQUILL_HW_POPCOUNT -DQUILL_HW_BITSCAN
# 64-bit ARM, portable or not: both 64-bit builtins are instructions there
# (rbit and clz; cnt and addv). Guest instructions of bench at depth 4 under
# qemu-aarch64: tables 65.8 M, the scan builtin 62.9 M, the count builtin
# 62.7 M, both 59.8 M. (The emulator runs the count slower than the table,
# as it emulates the vector count in helper calls: host time is no measure
# of the hardware here.)
BITOPS_ARM64 := -DQUILL_HW_POPCOUNT -DQUILL_HW_BITSCAN
# 32-bit ARM: the 64-bit builtins are library calls; the scan on 32-bit
# halves (rbit and clz), the count by table.
BITOPS_ARM32 := -DQUILL_HALF_BITSCAN
# x86-64 for any processor (portable and Windows builds): the scan builtin is
# bsf, which every x86-64 processor has, while the count builtin becomes a
# library call. Instructions of bench at depth 7 (valgrind): tables 409.2 M,
# the scan builtin 383.1 M, both builtins 407.9 M.
BITOPS_X86_64 := -DQUILL_HW_BITSCAN
