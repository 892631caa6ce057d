# What the cross toolchain files here share; each sets CMAKE_FIND_ROOT_PATH
# to its compiler's tree, then includes this file.
#
# Headers and libraries come from the cross compiler's own tree only; the
# build machine's programs (python3, for instance) stay usable.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's default target, which every system of its kind runs: nothing
# tuned to one processor. Static executables need no libraries of the target.
set(QUILL_PORTABLE ON CACHE BOOL "Build without machine-specific instructions")
set(QUILL_STATIC ON CACHE BOOL "Link the executables statically")

# The unit tests need GoogleTest built for the target: pass -DQUILL_TESTS=ON
# with -DQUILL_GTEST_SOURCE=/usr/src/googletest (Debian's googletest
# package); they then run under CMAKE_CROSSCOMPILING_EMULATOR.
set(QUILL_TESTS OFF CACHE BOOL "Build the unit tests (needs GoogleTest)")
