# Cross-compiling for 64-bit ARM Linux (AArch64: Android phones and tablets,
# Raspberry Pi OS 64-bit, ARM servers) with Debian's g++-aarch64-linux-gnu.
# The programs are linked statically, so they run on any such system, an
# Android app that loads UCI engines included, or here under qemu-aarch64:
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   cmake --build build-aarch64 -j"$(nproc)"
#   qemu-aarch64 build-aarch64/quill4
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries come from the cross compiler's own tree only; the
# build machine's programs (python3, for instance) stay usable.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's default target, ARMv8-A, which every such system runs.
set(QUILL_PORTABLE ON CACHE BOOL "Build without machine-specific instructions")
set(QUILL_STATIC ON CACHE BOOL "Link the executables statically")

# Tests built here run under the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# The unit tests need GoogleTest built for AArch64: pass -DQUILL_TESTS=ON with
# -DQUILL_GTEST_SOURCE=/usr/src/googletest (Debian's googletest package).
set(QUILL_TESTS OFF CACHE BOOL "Build the unit tests (needs GoogleTest)")
