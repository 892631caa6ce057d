# WebAssembly build with Emscripten (Debian's package `emscripten`):
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
#   cmake --build build-web --target quill4 quill4-st
# gives build-web/quill4.js, quill4.wasm, quill4.worker.js (the threads' web
# worker script), the single-threaded quill4-st.js and quill4-st.wasm, and
# the opening book beside them (quill2015.cb and its head). Each script is
# both a console engine under Node.js and a web worker for pages
# (web/engine/host.js).

# Emscripten's own platform file, wherever the package put it.
find_program(QUILL_EMCC emcc REQUIRED)
get_filename_component(quill_emcc_real "${QUILL_EMCC}" REALPATH)
get_filename_component(quill_emcc_dir "${quill_emcc_real}" DIRECTORY)
find_file(QUILL_EMSCRIPTEN_PLATFORM Emscripten.cmake
  PATHS "${quill_emcc_dir}/cmake/Modules/Platform" /usr/share/emscripten/cmake/Modules/Platform
        /usr/lib/emscripten/cmake/Modules/Platform
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
include("${QUILL_EMSCRIPTEN_PLATFORM}")

# WebAssembly has 64-bit population count and trailing-zero count
# instructions, and 128-bit SIMD (-msimd128; every current browser and
# Node.js since 16): the network's vector path and the compiler's own loop
# vectors use it (bench with the network under Node.js: 4.36 M nodes per
# second against 1.24 M without). No tests, no profile-guided build (GCC
# only), no static linking to ask for.
set(QUILL_PORTABLE ON CACHE BOOL "Build without machine-specific instructions")
set(QUILL_TESTS OFF CACHE BOOL "Build the unit tests (needs GoogleTest)")
set(QUILL_PGO OFF CACHE STRING "Profile-guided build of quill4: AUTO, ON or OFF")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -DQUILL_HW_POPCOUNT -DQUILL_HW_BITSCAN")
# Threads (-pthread) are the engine library's and its programs' (see
# cmake/web.cmake, which also builds the single-threaded engine without them).
