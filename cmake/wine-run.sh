#!/usr/bin/env bash
# Runs a Windows program under wine for the cross build's tests: a private wine
# prefix in the build folder (KORVALT_WINEPREFIX, else beside the program's
# build tree), made once by wineboot; no display, no debug output.
# Files whose names begin with a dot are not hidden, as on Windows.
set -euo pipefail
exe="$1"
shift
if [ -z "${KORVALT_WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$exe")" && pwd)
  # The build folder is the nearest one above the program with a CMakeCache.txt.
  while [ "$dir" != / ] && [ ! -e "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" = / ] && dir=$(cd "$(dirname "$exe")" && pwd)
  KORVALT_WINEPREFIX="$dir/wineprefix"
fi
export WINEPREFIX="$KORVALT_WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -e "$WINEPREFIX/.korvalt-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -e "$WINEPREFIX/.korvalt-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      # As on Windows, a leading dot hides no file (wine's default would).
      wine reg add 'HKEY_CURRENT_USER\Software\Wine' /v ShowDotFiles /t REG_SZ /d Y /f >/dev/null 2>&1 || true
      wineserver -w
      touch "$WINEPREFIX/.korvalt-ready"
    fi
  ) 9>"$WINEPREFIX/.lock"
fi
exec wine "$exe" "$@"
