#!/usr/bin/env bash
# Nodes per second of the WebAssembly engines under Node.js (the threaded
# quill4 and the single-threaded quill4-st) beside the native engine's,
# bench against bench, interleaved round after round (bench/compare.py), and
# the ratios of the medians.
#   bench/web-speed.sh [-n ROUNDS] [NATIVE_ENGINE [WEB_BUILD_FOLDER]]
# Defaults: build/quill4 and build-web. The threaded engine is meant to run
# at 0.55 of the native speed or better, the single-threaded one within 15 %
# of the threaded one; the script says whether they do.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=5
if [ "${1:-}" = -n ]; then
  rounds=$2
  shift 2
fi
native=${1:-build/quill4}
web=${2:-build-web}
[ -x "$native" ] || { echo "no native engine at $native"; exit 1; }
[ -f "$web/quill4.js" ] || { echo "no WebAssembly engine in $web"; exit 1; }
report=$(python3 bench/compare.py -n "$rounds" native="$native" node="node $web/quill4.js" \
  node-st="node $web/quill4-st.js")
printf '%s\n' "$report"
nps() { printf '%s\n' "$report" | awk -v n="$1" '$1 == n && $3 == "nps" { print $2 }'; }
ratio=$(awk -v a="$(nps node)" -v b="$(nps native)" 'BEGIN { printf "%.2f", a / b }')
single=$(awk -v a="$(nps node-st)" -v b="$(nps node)" 'BEGIN { printf "%.2f", a / b }')
echo "node/native nodes per second: $ratio (target 0.55)"
awk -v r="$ratio" 'BEGIN { exit !(r >= 0.55) }' && echo "meets the target" || echo "below the target"
echo "single-threaded/threaded under node: $single (target 0.85)"
awk -v r="$single" 'BEGIN { exit !(r >= 0.85) }' && echo "meets the target" || echo "below the target"
