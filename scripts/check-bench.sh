#!/usr/bin/env bash
# The bench node count is the search's signature: a commit that changes it
# says so with a line "Bench: N" in its message. Checks an engine's bench
# against the last such line in the history.
#   scripts/check-bench.sh ENGINE
set -euo pipefail
cd "$(dirname "$0")/.."
engine=${1:?usage: scripts/check-bench.sh ENGINE}
if [ "$(git rev-parse --is-shallow-repository 2>/dev/null)" = true ]; then
  git fetch --quiet --unshallow 2>/dev/null || true
fi
expected=$(git log --format=%B | sed -n 's/^Bench: *\([0-9][0-9]*\).*/\1/p' | head -n 1)
[ -n "$expected" ] || { echo "no \"Bench: N\" line in the commit messages"; exit 1; }
actual=$(printf 'bench\nquit\n' | "$engine" | sed -n 's/^\([0-9][0-9]*\) nodes.*/\1/p' | head -n 1)
echo "bench: $actual nodes, last commit signature $expected"
[ "$actual" = "$expected" ] || {
  echo "the bench changed: a commit that changes the search says \"Bench: $actual\" in its message"
  exit 1
}
