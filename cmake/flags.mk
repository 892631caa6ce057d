# The compiler flags the CMake build (CMakeLists.txt, cmake/pgo) and the
# Makefile share. The Makefile includes this file; CMake reads every line of
# the form NAME := flags, so keep each setting on one such line.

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

# Profile-guided builds (GCC; cmake/pgo and the Makefile): an instrumented
# engine plays the training run and writes its counts, then the engine is
# compiled with them. Both compilations define QUILL_PROFILE_GUIDED: the
# "compiler" command says so, and a function compiled otherwise in one would
# not match its counts.
PGO_GENERATE_FLAGS := -fprofile-generate -DQUILL_PROFILE_GUIDED
PGO_GENERATE_LINK_FLAGS := -fprofile-generate
# Functions that the training run never reached are still optimised for
# speed; a missing profile (a training run that failed, which each build
# reports once) is not warned about source by source, and a profile that no
# longer matches its function is a warning, not an error.
PGO_USE_FLAGS := -fprofile-use -fprofile-partial-training -Wno-missing-profile -Wno-error=coverage-mismatch -DQUILL_PROFILE_GUIDED
# The training run: the instrumented engine started with these arguments (the
# bench: 1 MB of hash, one thread, depth 13) and an empty input.
PGO_TRAINING_ARGS := bench
# The counts go to this folder of the build's folder, each source's into a
# folder named after the source's own (-dumpdir, the same for both
# compilations), so that the two meet whatever their objects' paths.
PGO_PROFILE_DIR := pgo-profile
