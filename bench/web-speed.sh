#!/usr/bin/env bash
# Nodes per second of the WebAssembly engine under Node.js beside the native
# engine's, bench against bench, interleaved round after round
# (bench/compare.py), and the ratio of the medians.
#   bench/web-speed.sh [-n ROUNDS] [NATIVE_ENGINE [WEB_BUILD_FOLDER]]
# Defaults: build/quill4 and build-web. The WebAssembly engine is meant to
# run at 0.55 of the native speed or better; the script says whether it does.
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
report=$(python3 bench/compare.py -n "$rounds" native="$native" node="node $web/quill4.js")
printf '%s\n' "$report"
ratio=$(printf '%s\n' "$report" | awk '$1 == "node" { sub("x", "", $4); print $4 }')
echo "node/native nodes per second: $ratio (target 0.55)"
awk -v r="$ratio" 'BEGIN { exit !(r >= 0.55) }' && echo "meets the target" || echo "below the target"
