# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compiler in its
# POSIX-threads variant (g++-mingw-w64-x86-64-posix: std::thread and the
# pthreads of the search need it). The programs are linked statically, so
# quill4.exe and quill4-book.exe need no DLL beyond Windows' own, and they run
# here under wine:
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
#   cmake --build build-win -j"$(nproc)"
#   wine64 build-win/quill4.exe
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Any x86-64 processor.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

# Tests built here run under wine (Debian's wine64 package installs it as
# /usr/lib/wine/wine64; the wine package adds wine and wine64 on the PATH).
find_program(QUILL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(QUILL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILL_WINE})
endif()
