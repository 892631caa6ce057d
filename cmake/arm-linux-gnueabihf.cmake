# Cross-compiling for 32-bit ARM Linux (hard-float ABI) with Debian's
# g++-arm-linux-gnueabihf. The programs are linked statically, so they run on
# any ARMv7 Linux system, or here under qemu-arm, without the ARM C library:
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
#   cmake --build build-arm -j"$(nproc)"
#   qemu-arm build-arm/quill4
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Headers and libraries come from the cross compiler's own tree only; the
# build machine's programs (python3, for instance) stay usable.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every object is built by this one compiler, so GCC's notes about an ABI
# change of GCC 7.1 in passing some arguments concern nothing here.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

# The compiler's default target (ARMv7-A, Thumb-2, VFPv3-D16) is what every
# such system runs; nothing tuned to one processor.
set(QUILL_PORTABLE ON CACHE BOOL "Build without machine-specific instructions")
set(QUILL_STATIC ON CACHE BOOL "Link the executables statically")

# Tests built here run under the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
# The unit tests need GoogleTest built for ARM: pass -DQUILL_TESTS=ON with
# -DQUILL_GTEST_SOURCE=/usr/src/googletest (Debian's googletest package).
set(QUILL_TESTS OFF CACHE BOOL "Build the unit tests (needs GoogleTest)")
