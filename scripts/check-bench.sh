#!/usr/bin/env bash
# The bench node count is the search's signature: a commit that changes it
# says so with a line "Bench: N" in its message, and one that changes the
# search with the evaluation network (the built-in network or the search)
# with a line "Bench NNUE: N". Checks an engine's bench against the last
# such line in the history.
#   scripts/check-bench.sh ENGINE           the classical evaluation
#   scripts/check-bench.sh --nnue ENGINE    the built-in network
set -euo pipefail
cd "$(dirname "$0")/.."
label="Bench" command="bench"
if [ "${1:-}" = --nnue ]; then
  label="Bench NNUE" command="bench nnue"
  shift
fi
engine=${1:?usage: scripts/check-bench.sh [--nnue] ENGINE}
if [ "$(git rev-parse --is-shallow-repository 2>/dev/null)" = true ]; then
  git fetch --quiet --unshallow 2>/dev/null || true
fi
expected=$(git log --format=%B | sed -n "s/^$label: *\([0-9][0-9]*\).*/\1/p" | head -n 1)
[ -n "$expected" ] || { echo "no \"$label: N\" line in the commit messages"; exit 1; }
actual=$(printf '%s\nquit\n' "$command" | "$engine" | sed -n 's/^\([0-9][0-9]*\) nodes.*/\1/p' | head -n 1)
echo "$command: $actual nodes, last commit signature $expected"
[ "$actual" = "$expected" ] || {
  echo "the bench changed: a commit that changes it says \"$label: $actual\" in its message"
  exit 1
}
