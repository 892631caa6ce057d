#!/usr/bin/env bash
# The faults that clients and stress runs found, end to end under
# ThreadSanitizer: a setting changed while the engine thinks or ponders, the
# castling notation and the null-move setting changed during a search, go
# parameters and positions that fail. Needs the ThreadSanitizer build of
# .ci/run (build-tsan); about 20 s on 4 cores.
set -euo pipefail
jobs=$(nproc)
cd "$(dirname "$0")/.."
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$jobs" -R '^e2e_test_faults\.'
