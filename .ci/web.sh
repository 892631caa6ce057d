#!/usr/bin/env bash
# The WebAssembly engine and the web page: builds the engine with Debian's
# Emscripten (the threaded quill4 and the single-threaded quill4-st), checks
# their bench under Node.js against the commit signature and drives both as
# console engines, then builds the page from its lock file and
# drives it in headless chromium (the workers' uciok and bench, a whole game
# through the board, analysis, the strength level), makes the npm package
# and runs both engines from it installed into a fresh folder. Prints the shipped
# files' sizes and the speed beside the native engine (build-test/quill4, which
# .ci/run builds first), which it does not judge: the machine's load moves it.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
start=$SECONDS

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}
# A Node.js from elsewhere (with its own npm) stays: Debian's packages only
# where a command is missing.
install_missing cmake make python3 emscripten chromium
command -v node >/dev/null || install_missing nodejs
command -v npm >/dev/null || install_missing npm

echo "== WebAssembly engine"
cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake >/dev/null
cmake --build build-web --target quill4 quill4-st -j"$(nproc)"
for f in quill4.js quill4.wasm quill4.worker.js quill4-st.js quill4-st.wasm quill2015.cb.head quill2015.cb; do
  printf '  %-17s %8d bytes, %8d gzipped\n' "$f" "$(stat -c %s "build-web/$f")" "$(gzip -9c "build-web/$f" | wc -c)"
done
scripts/check-bench.sh build-web/quill4-node
scripts/check-bench.sh build-web/quill4-st-node
scripts/check-bench.sh --nnue build-web/quill4-node

echo "== the engine under Node.js"
native=build-test/quill4
[ -x "$native" ] || { cmake -S . -B build-test >/dev/null && cmake --build build-test --target quill4 -j"$(nproc)"; }
for engine in quill4-node quill4-st-node; do
  echo "-- $engine"
  QUILL_ENGINE="$PWD/build-web/$engine" QUILL_NATIVE_ENGINE="$PWD/$native" QUILL_SOURCE_DIR="$PWD" \
    timeout 300 python3 tests/run_python_test.py web/tests/test_node.py
done

echo "== the page in headless chromium"
(cd web && npm ci --no-audit --no-fund --loglevel=error && node build.mjs ../build-web)
printf '  %-17s %8d bytes, %8d gzipped\n' app.js "$(stat -c %s web/dist/app.js)" "$(gzip -9c web/dist/app.js | wc -c)"
expected=$(printf 'bench\nquit\n' | "$native" | sed -n 's/^\([0-9][0-9]*\) nodes.*/\1/p')
(cd web && timeout 400 node tests/browser.mjs --bench "$expected")

echo "== the npm package, installed into a fresh folder"
tarball=$(cd web && node pack.mjs ../build-web)
printf '  %s: %d bytes\n' "${tarball##*/}" "$(stat -c %s "$tarball")"
(cd web && timeout 300 node tests/package.mjs "$tarball")

echo "== speed beside the native engine"
bench/web-speed.sh -n 3 "$native" build-web
echo "-- web block: $((SECONDS - start)) s"
