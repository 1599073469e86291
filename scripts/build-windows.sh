#!/usr/bin/env bash
# Builds the Windows program on a fresh Debian 12 machine and tries it under wine:
#   1. the Debian packages (scripts/install-deps.sh windows),
#   2. Qt for x86_64-w64-mingw32 (Core, Gui, Widgets, Test, the windows platform and the
#      style plugin), built once from Debian's own source package of the installed Qt into
#      a cache folder outside the repository (KORVALT_CACHE, else ~/.cache/korvalt) and
#      reused while the installed Qt and the recipe below stay the same,
#   3. korvalt.exe and the shell's test programs in build/windows,
#   4. korvalt-windows-x86_64.zip in build/windows: the program, the Qt libraries and
#      plugins and the mingw runtime; unpacking it beside the data is the whole installation,
#   5. the checks under wine (scripts/windows-checks.sh): the shell's Qt Test suites on
#      the offscreen platform, a batch conversion of the sample data compared with the
#      Linux program's, and a screenshot of the window on a virtual X display.
# KORVALT_SKIP_CHECKS=1 stops after the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${KORVALT_JOBS:-$(nproc)}
bash scripts/install-deps.sh windows

triple=x86_64-w64-mingw32
cache=${KORVALT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvalt}
mkdir -p "$cache"

# --- Qt for the target -------------------------------------------------------------
# The host's Qt gives the version, the source package and the build tools (moc, rcc, uic).
qt_source=$(dpkg-query -W -f='${source:Package}' libqt6core6)
qt_version=$(dpkg-query -W -f='${Version}' libqt6core6)
qt_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  # The source package has no wintab.h; the windows plugin needs OpenGL (dynamic) on.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_openssl=OFF
)
qt_toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)"
compiler_version=$($triple-g++-posix -dumpfullversion)
recipe=$(printf '%s\n' "$qt_version" "$compiler_version" "${qt_options[@]}" "$qt_toolchain" | sha256sum | cut -c1-12)
qt_prefix="$cache/qt-$qt_version-$triple-$recipe"

if [ ! -e "$qt_prefix/.korvalt-complete" ]; then
  echo "Qt $qt_version for $triple: not in $cache yet, building it (about 20 minutes on 8 cores)"
  work="$cache/qt-work"
  rm -rf "$work" "$qt_prefix"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
  # A private list with the source line for the system's own suite: the system's
  # configuration stays as it is.
  . /etc/os-release
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME main" \
    >"$work/apt/sources.list"
  apt_private=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
               -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
  apt-get "${apt_private[@]}" update -qq
  (cd "$work/src" && apt-get "${apt_private[@]}" source -qq "$qt_source=$qt_version")
  src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -n1)
  printf '%s\n' "$qt_toolchain" >"$work/toolchain.cmake"
  cmake -G Ninja -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${qt_options[@]}" >"$work/configure.log"
  nice -n 10 cmake --build "$work/build" -j"$jobs" >"$work/build.log"
  cmake --install "$work/build" >"$work/install.log"
  touch "$qt_prefix/.korvalt-complete"
  rm -rf "$work"
  # Builds of other versions or recipes are of no more use.
  find "$cache" -mindepth 1 -maxdepth 1 -name "qt-*-$triple-*" ! -path "$qt_prefix" -exec rm -rf {} +
else
  echo "Qt $qt_version for $triple: reusing $qt_prefix"
fi

# --- The program -------------------------------------------------------------------
out="$root/build/windows"
# Qt's own toolchain file puts its prefix among the cross build's roots and loads ours.
cmake -G Ninja -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
# The program and the shell's test programs: the checks below need no more.
targets=(korvalt)
for t in shell/*_test.cpp; do targets+=("shell_$(basename "$t" .cpp)"); done
cmake --build "$out" -j"$jobs" --target "${targets[@]}"

# --- The package -------------------------------------------------------------------
pack="$out/package/korvalt"
rm -rf "$out/package" "$out/korvalt-windows-x86_64.zip"
mkdir -p "$pack/platforms" "$pack/styles" "$pack/imageformats"
# Without the debug information; the symbols stay, for the error report's chain of calls.
$triple-strip --strip-debug -o "$pack/korvalt.exe" "$out/shell/korvalt.exe"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt_prefix/bin/$dll.dll" "$pack/"; done
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$pack/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$pack/styles/"
cp "$qt_prefix/plugins/imageformats/qico.dll" "$pack/imageformats/"  # the icon on the buttons
for dll in libgcc_s_seh-1.dll libstdc++-6.dll; do
  cp "$($triple-g++-posix -print-file-name=$dll)" "$pack/"
done
cp "/usr/$triple/lib/libwinpthread-1.dll" "$pack/"
(cd "$pack" && zip -qr -X "$out/korvalt-windows-x86_64.zip" .)
echo "package: $out/korvalt-windows-x86_64.zip"

[ "${KORVALT_SKIP_CHECKS:-0}" = 1 ] && exit 0
bash scripts/windows-checks.sh "$out" "$qt_prefix"
