#!/usr/bin/env bash
# The build with asserts on (optimised, with debug information, NDEBUG not
# defined): the unit tests, the slow suite (deep perft, the full bench, the
# book walk) in four shards side by side, and the executable's end-to-end
# search test. A broken board, undo log, move or table index stops at the
# assert that sees it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
start=$SECONDS

cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DQUILL_TESTS=ON
cmake --build build-debug -j"$jobs"
# The asserts are compiled in: no NDEBUG among the flags.
if grep -rq -- '-DNDEBUG' build-debug/CMakeFiles/quill.dir/flags.make; then
  echo "the assert build defines NDEBUG"
  exit 1
fi

ctest --test-dir build-debug --output-on-failure -L unit
ctest --test-dir build-debug --output-on-failure --no-tests=error -j"$jobs" -R '^e2e_test_search\.' &
search=$!
shards=4
pids=()
for ((i = 0; i < shards; ++i)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i build-debug/quill_tests \
    --gtest_filter='Slow*:*/Slow*' >"build-debug/slow-$i.txt" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < shards; ++i)); do
  if ! wait "${pids[$i]}"; then
    cat "build-debug/slow-$i.txt"
    status=1
  fi
done
wait "$search" || status=1
grep -h '^\[       OK \]' build-debug/slow-*.txt
echo "-- assert build: $((SECONDS - start)) s"
exit $status
