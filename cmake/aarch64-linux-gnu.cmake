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

# The compiler's default target: ARMv8-A.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

# Tests built here run under the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
