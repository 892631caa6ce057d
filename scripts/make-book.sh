#!/usr/bin/env bash
# Regenerates the default opening book quill2015.cb (repository root) from the
# public-domain Polyglot book of Debian's gnuchess-book package.
#   apt-get install -y gnuchess-book   (installs /usr/share/games/gnuchess/book.bin)
# The conversion is deterministic: the same input gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

source_book=/usr/share/games/gnuchess/book.bin
if [ ! -r "$source_book" ]; then
  echo "make-book: $source_book not found; install it with: apt-get install -y gnuchess-book" >&2
  exit 1
fi

[ -f build/CMakeCache.txt ] || cmake -S . -B build -DQUILL_TESTS=OFF >/dev/null
cmake --build build --target quill4-book -j4 >/dev/null
./build/quill4-book --polyglot "$source_book" -o quill2015.cb
