#!/usr/bin/env bash
# Checks that every C++ file of the project is as clang-format writes it
# (.clang-format at the root). Tables laid out by hand sit between
# "// clang-format off" and "// clang-format on". With --fix the files are
# rewritten in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed (Debian: apt-get install -y clang-format)" >&2
  exit 2
fi
files=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i $files
  exit 0
fi
bad=0
for f in $files; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    bad=1
  fi
done
[ "$bad" = 0 ] || { echo "run scripts/check-format.sh --fix (clang-format) and commit"; exit 1; }
echo "format: $(echo "$files" | wc -w) files as clang-format writes them"
