#!/usr/bin/env bash
# The checks of the Windows build under wine (run by scripts/build-windows.sh):
#   1. the shell's Qt Test suites, on the offscreen platform;
#   2. the packed program, unpacked into a folder with the sample data, runs
#      korvalt.exe /Q852 /HIDE; its Izlaz.log and its tables must equal those of the
#      Linux program run the same way on another copy of the data;
#   3. the window opens on a virtual X display (Xvfb) and a screenshot of it is kept
#      (build/windows/window.png).
# Usage: windows-checks.sh BUILD_DIR QT_PREFIX
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(cd "$1" && pwd)
qt_prefix=$2
triple=x86_64-w64-mingw32

export WINEPREFIX="$out/wineprefix"
export KORVALT_WINEPREFIX="$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -e "$WINEPREFIX/.korvalt-ready" ]; then
  mkdir -p "$WINEPREFIX"
  env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.korvalt-ready"
fi
runtime_dir=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")
failed=0

# A virtual X display for wine: the system's own boxes and windows need one, also
# in the suites, where Qt itself runs offscreen.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 2

# --- 1. The shell's suites ---------------------------------------------------------
echo "== the shell's Qt Test suites under wine (offscreen)"
export WINEPATH="Z:$qt_prefix/bin;Z:$runtime_dir;Z:/usr/$triple/lib"
# Wine hands no QT_ variable of the host to its programs: they go into the prefix's
# user environment, for the suites only.
set_wine_env() { wine reg add 'HKCU\Environment' /v "$1" /d "$2" /f >/dev/null 2>&1; }
unset_wine_env() { wine reg delete 'HKCU\Environment' /v "$1" /f >/dev/null 2>&1 || true; }
set_wine_env QT_QPA_PLATFORM offscreen
set_wine_env QT_PLUGIN_PATH "Z:$qt_prefix/plugins"
wineserver -w
for exe in "$out"/shell/shell_*_test.exe; do
  name=$(basename "$exe" .exe)
  # Qt Test's own output file: what a Windows program writes to a pipe is lost under wine.
  if (cd "$out/shell" && DISPLAY=$display timeout 900 wine "$exe" -o "$name.txt,txt" >/dev/null 2>&1); then
    echo "$name: $(grep '^Totals' "$out/shell/$name.txt")"
  else
    echo "$name: FAILED"; grep -E '^(FAIL|QFATAL|   Loc|   Actual|   Expected|Totals)' "$out/shell/$name.txt" || true
    failed=1
  fi
done

unset_wine_env QT_QPA_PLATFORM
unset_wine_env QT_PLUGIN_PATH
wineserver -w

# --- 2. The batch conversion beside the Linux program's ----------------------------
echo "== korvalt.exe /Q852 /HIDE on the sample data, against the Linux program"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j4 --target korvalt >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvalt-windows.XXXXXX")
mkdir "$scratch/linux" "$scratch/windows"
cp -r samples/data/. "$scratch/linux/"
cp build/shell/korvalt "$scratch/linux/"
(cd "$scratch/windows" && unzip -q "$out/korvalt-windows-x86_64.zip")
cp -r samples/data/. "$scratch/windows/"
(cd "$scratch/linux" && QT_QPA_PLATFORM=offscreen ./korvalt /Q852 /HIDE)
(cd "$scratch/windows" && DISPLAY=$display timeout 600 wine korvalt.exe /Q852 /HIDE)
wineserver -w
# A log line is the date and time, " : ", then its items; the paths differ by the
# folder and by the separator, the elapsed time by a second or so. A table's index
# files come in the order the folder lists them, which is the file system's: the
# "Indeks:" lines of one table are compared as a set.
normalise() {
  sed -e 's/^[0-9][0-9]\.[0-9][0-9]\.[0-9][0-9] [0-9:]\{8\} : //' \
      -e "s#$2##g" -e 's#\\#/#g' -e 's/Vrijeme:\t*[0-9:]\{8\}/Vrijeme: <time>/' "$1" |
    awk '{ if ($0 !~ /^Indeks:/) n++; printf "%06d %d %s\n", n, ($0 ~ /^Indeks:/), $0 }' |
    LC_ALL=C sort -k1,1 -k2,2n -k3 | cut -d' ' -f3-
}
win_folder=$(printf 'Z:%s' "$scratch/windows" | sed 's#/#\\\\#g')
normalise "$scratch/linux/Izlaz.log" "$scratch/linux" >"$scratch/linux.log"
normalise "$scratch/windows/Izlaz.log" "$win_folder" >"$scratch/windows.log"
if diff -u "$scratch/linux.log" "$scratch/windows.log"; then
  echo "Izlaz.log: equal ($(wc -l <"$scratch/linux.log") lines)"
else
  echo "Izlaz.log: DIFFERENT"; failed=1
fi
for f in $(cd samples/data && find . -type f | sort); do
  if ! cmp -s "$scratch/linux/$f" "$scratch/windows/$f"; then
    echo "table file $f: DIFFERENT"; failed=1
  fi
done
for f in kvterr.log ErrorLog.htm; do
  [ -e "$scratch/windows/$f" ] && { echo "the Windows run wrote $f:"; cat "$scratch/windows/$f"; failed=1; }
done
echo "tables compared: $(cd samples/data && find . -type f | wc -l) files"

# --- 3. The window on a virtual display --------------------------------------------
echo "== the window under wine on Xvfb"
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
window_dir="$scratch/window"
mkdir "$window_dir"
(cd "$window_dir" && unzip -q "$out/korvalt-windows-x86_64.zip")
cp -r samples/data/. "$window_dir/"
(cd "$window_dir" && DISPLAY=$display wine korvalt.exe >/dev/null 2>&1) &
program=$!
# First the start notice, which closes itself after 10 seconds, then the main window.
found=""
for _ in $(seq 1 120); do
  found=$(DISPLAY=$display xdotool search --name 'Tresk: 16bit -> 32bit \(V2\.3\)' 2>/dev/null | head -n1 || true)
  [ -n "$found" ] && break
  sleep 1
done
if [ -n "$found" ]; then
  sleep 3
  DISPLAY=$display import -window root "$out/window.png"
  echo "main window open; screenshot: $out/window.png"
else
  echo "main window: NOT FOUND"; failed=1
fi
wineserver -k || true
wait "$program" 2>/dev/null || true

rm -rf "$scratch"
if [ "$failed" != 0 ]; then
  echo "windows checks: FAILED"
  exit 1
fi
echo "windows checks: passed"
