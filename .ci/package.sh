#!/usr/bin/env bash
# The packages, and what a user does with them:
# - cmake --install into a temporary prefix: the engine, started from another
#   folder (as an interface starts it), finds its book and plays from it;
# - the Debian package for amd64 (portable: any x86-64 processor; static and
#   profile-guided): its files, then dpkg -i into a throwaway copy of this
#   system (a copy-on-write overlay of its root in a mount namespace of its
#   own; where the machine allows none, unpacked with dpkg-deb instead),
#   where the installed engine plays a book move, xboard adds it to its
#   engine list from its plugin folder at start-up, and dpkg -r removes it;
# - the Debian packages for arm64 and armhf, unpacked and run under qemu;
# - the Windows zip, unpacked and run under wine from another folder;
# - --version and --help answer and end without reading their input (in each
#   of these runs);
# - the profile-guided build prints no warning, lintian finds nothing in the
#   Debian package but the maintainer's missing address, and the shipped
#   executables (deb and zip) are stripped;
# - the engines the CMake and the Makefile builds leave in their folders,
#   started from another folder, play from the book the build put beside them.
# Run as root, from .ci/run (which leaves the cross builds it reuses) or alone.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
check=tests/support/installed_engine.py

# Inside the mount namespace: the overlay, and in it the package's install.
if [ "${1:-}" = "--install-in-overlay" ]; then
  deb=$2 work=$3
  ov="$work/overlay"
  mkdir -p "$ov"
  mount -t tmpfs tmpfs "$ov"
  mkdir "$ov/upper" "$ov/work" "$ov/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$ov/upper,workdir=$ov/work" "$ov/root"
  for m in dev proc sys; do mount --rbind "/$m" "$ov/root/$m"; done
  mkdir -p "$ov/root/mnt/src" "$ov/root/mnt/packages"
  mount --bind "$src" "$ov/root/mnt/src"
  mount --bind "$(dirname "$deb")" "$ov/root/mnt/packages"
  exec chroot "$ov/root" /usr/bin/env PATH="/usr/games:$PATH" bash -euo pipefail -c '
    dpkg -i "/mnt/packages/$1"
    dpkg -L quill4 | grep -E "/usr/games/quill4|quill2015.cb|\.eng|man6"
    mkdir -p /tmp/quill-user && cd /tmp/quill-user
    python3 /mnt/src/tests/support/installed_engine.py --book /usr/share/games/quill4/quill2015.cb quill4
    # xboard reads the plugin folder when it starts and adds the engines it
    # has not seen to its list; the settings it writes at its end show them.
    export HOME=/tmp/xboard-user && mkdir -p "$HOME"
    timeout 120 xvfb-run -a bash -c "/usr/games/xboard -ncp -saveSettingsOnExit true \
      -saveSettingsFile \"\$HOME/settings\" & p=\$!; sleep 5; kill -INT \$p; wait \$p || true"
    sed -n "/^-firstChessProgramNames {/,/^}/p" "$HOME/settings" | tee "$HOME/list"
    grep -qx quill4 "$HOME/list" || { echo "xboard does not list quill4"; exit 1; }
    echo "xboard lists quill4 from /usr/share/games/plugins/xboard/quill4.eng"
    dpkg -r quill4 >/dev/null
    [ ! -e /usr/games/quill4 ] && [ ! -e /usr/share/games/quill4 ] || { echo "dpkg -r left files"; exit 1; }
    echo "dpkg -r quill4 removes it"' bash "$(basename "$deb")"
fi

start=$SECONDS
jobs=$(nproc)
export DEBIAN_FRONTEND=noninteractive
need=()
for p in cmake g++ make python3 file lintian xvfb xauth xboard qemu-user wine64 g++-aarch64-linux-gnu \
  g++-arm-linux-gnueabihf g++-mingw-w64-x86-64-posix; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then apt-get update && apt-get install -y --no-install-recommends "${need[@]}"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/elsewhere"
# The check, run from a folder without a book.
run_check() { (cd "$work/elsewhere" && python3 "$src/$check" "$@"); }

echo "== cmake --install into a temporary prefix"
cmake -S . -B build-pkg -DQUILL_TESTS=OFF -DQUILL_PORTABLE=ON -DQUILL_STATIC=ON -DQUILL_DEBIAN_LAYOUT=OFF >/dev/null
cmake --build build-pkg -j"$jobs" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; exit 1; }
# A user's build, profile-guided, prints no warning.
! grep -i 'warning' "$work/build.log" || { echo "the profile-guided build warns"; exit 1; }
# The portable engine's vector path gives the network's integers of the
# native one: the same network bench.
scripts/check-bench.sh --nnue build-pkg/quill4
cmake --install build-pkg --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sort)
run_check --book "$work/prefix/share/quill4/quill2015.cb" "$work/prefix/bin/quill4"

echo "== the engine where the build leaves it, started from another folder"
run_check --book build-pkg/quill2015.cb "$src/build-pkg/quill4"
# The Makefile's engine in a folder of its own (PGO=no: the build itself is
# the OpenBench block's).
make -j"$jobs" PGO=no EXE=build-make/elsewhere/quill4 >"$work/make.log" 2>&1 || { tail -n 40 "$work/make.log"; exit 1; }
run_check --book build-make/elsewhere/quill2015.cb "$src/build-make/elsewhere/quill4"

echo "== Debian package, amd64"
cmake -S . -B build-pkg -DQUILL_DEBIAN_LAYOUT=ON >/dev/null
(cd build-pkg && cpack >/dev/null)
# The package carries the version the engine reports.
deb=build-pkg/packages/quill4_$(build-pkg/quill4 --version | sed -n '1s/^quill4 //p')_amd64.deb
dpkg-deb -I "$deb" | grep -E "Package|Version|Architecture"
dpkg-deb -c "$deb" | awk '{print $6}' | tee "$work/files"
for f in ./usr/games/quill4 ./usr/games/quill4-book ./usr/share/games/quill4/quill2015.cb \
  ./usr/share/man/man6/quill4.6.gz ./usr/share/man/man6/quill4-book.6.gz \
  ./usr/share/games/plugins/xboard/quill4.eng ./usr/share/doc/quill4/copyright; do
  grep -qx "$f" "$work/files" || { echo "the package lacks $f"; exit 1; }
done
dpkg-deb -x "$deb" "$work/deb"
for exe in quill4 quill4-book; do
  file "$work/deb/usr/games/$exe" | tee "$work/file.txt"
  grep -q 'statically linked' "$work/file.txt" || { echo "$exe: not static"; exit 1; }
  grep -q ', stripped' "$work/file.txt" || { echo "$exe: not stripped"; exit 1; }
done
# Lintian's errors and warnings, but for the maintainer's address, which the
# project does not have yet (in the control file and the changelog). The
# tags decide here, so lintian fails only when it cannot run.
lintian --fail-on none -EvIL +pedantic "$deb" | tee "$work/lintian.txt"
if grep -E '^[EW]: ' "$work/lintian.txt" | grep -vE ' (malformed-contact|bogus-mail-host-in-debian-changelog) '; then
  echo "lintian: the package has errors or warnings"; exit 1
fi
# The project's own code (the objects; the C library picks its routines at
# run time) uses nothing beyond x86-64's base instructions: no AVX, BMI,
# LZCNT or POPCNT. (tzcnt is encoded as rep bsf, which older processors run as
# bsf.)
for o in $(find build-pkg/pgo-use build-pkg/CMakeFiles/quill.dir -name '*.o'); do
  objdump -d --no-show-raw-insn "$o"
done | grep -oE '\s(popcnt|lzcnt|pdep|pext|shlx|shrx|sarx|andn|blsr|blsi|blsmsk|v[a-z0-9]+)\s' |
  sort | uniq -c >"$work/extended" || true
[ ! -s "$work/extended" ] || { echo "instructions some x86-64 processors lack:"; cat "$work/extended"; exit 1; }
if unshare -m true 2>/dev/null; then
  unshare -m bash "$0" --install-in-overlay "$src/$deb" "$work"
else
  echo "no mount namespace here: the package is unpacked instead of installed, xboard not asked"
  run_check --book "$work/deb/usr/share/games/quill4/quill2015.cb" "$work/deb/usr/games/quill4"
fi

echo "== Debian packages, arm64 and armhf (under qemu)"
for target in arm64:build-aarch64:aarch64-linux-gnu:qemu-aarch64 armhf:build-arm:arm-linux-gnueabihf:qemu-arm; do
  IFS=: read -r arch dir toolchain emulator <<<"$target"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" -DQUILL_DEBIAN_LAYOUT=ON >/dev/null
  # Everything the folder builds (the tests too where .ci/run configured
  # them): cpack's own build step would otherwise build the rest one job at
  # a time.
  cmake --build "$dir" -j"$jobs" >/dev/null
  (cd "$dir" && cpack >/dev/null)
  deb=$(ls "$dir"/packages/quill4_*_"$arch".deb)
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || { echo "$deb: wrong architecture"; exit 1; }
  rm -rf "$work/$arch" && dpkg-deb -x "$deb" "$work/$arch"
  run_check --book "$work/$arch/usr/share/games/quill4/quill2015.cb" "$emulator" "$work/$arch/usr/games/quill4"
done

echo "== Windows zip (under wine)"
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINEPREFIX="$src/build-win/wine" WINEDEBUG=-all
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake >/dev/null
cmake --build build-win -j"$jobs" >/dev/null
(cd build-win && cpack >/dev/null)
zip=$(ls build-win/packages/quill4-*-windows-x86-64.zip)
python3 -m zipfile -l "$zip"
python3 -m zipfile -e "$zip" "$work/win"
folder=$(basename "$zip" .zip)
for f in quill4.exe quill4-book.exe quill2015.cb README.txt LICENSE.txt; do
  [ -f "$work/win/$folder/$f" ] || { echo "the zip lacks $f"; exit 1; }
done
for exe in quill4 quill4-book; do
  ! x86_64-w64-mingw32-objdump -f "$work/win/$folder/$exe.exe" | grep -q HAS_SYMS ||
    { echo "$exe.exe in the zip is not stripped"; exit 1; }
done
run_check --crlf --book "$folder/quill2015.cb" "$wine" "$work/win/$folder/quill4.exe"
# The places the book is looked for are those of the zip: no share/ folders.
(cd "$work/elsewhere" && "$wine" "$work/win/$folder/quill4.exe" --help) | tee "$work/help.txt"
! grep -q share "$work/help.txt" || { echo "the Windows help names share/ folders"; exit 1; }

echo "-- packages: $((SECONDS - start)) s"
