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

# The compiler's default target: ARMv7-A, Thumb-2, VFPv3-D16.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

# Every object is built by this one compiler, so GCC's notes about an ABI
# change of GCC 7.1 in passing some arguments concern nothing here.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

# Tests built here run under the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
