#!/usr/bin/env bash
# The endgame tablebases under ThreadSanitizer: search threads open the
# files together on their first probes, and the executable's tablebase
# session (the folder option, probes at the root and below it, damaged
# files). Runs after the ThreadSanitizer build of .ci/run; the tables are
# the reference data beside the clone where it is there, else the small set
# kept with the tests.
set -euo pipefail
jobs=$(nproc)
cd "$(dirname "$0")/.."
start=$SECONDS
TSAN_OPTIONS="halt_on_error=1" build-tsan/quill_tests --gtest_filter='Tablebase.*'
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$jobs" -R '^e2e_test_tablebase\.'
echo "-- tablebase block: $((SECONDS - start)) s"
