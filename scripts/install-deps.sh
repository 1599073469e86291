#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when missing.
# With the argument "windows" also those of the Windows build and its checks under wine
# (scripts/build-windows.sh).
set -euo pipefail
packages=(
  cmake make g++ pkg-config
  clang libclang-rt-14-dev      # libFuzzer and the sanitizer runtimes
  libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev        # the desktop shell
  qt6-wayland                   # its window on a Wayland display
  libxcb1-dev                   # the fade's steps written out to the X server
  xvfb                          # the X server the fade's test watches
  fonts-liberation              # Liberation Sans, metric-compatible with Arial
  xdg-utils                     # the desktop's standard opener
  coreutils findutils           # cp and find, the benchmarks' baselines
  locales                       # localedef's sources: the tests' decimal-comma locale
  mingw-w64 g++-mingw-w64-x86-64-posix  # the Windows build of the platform and the engine
  wine wine64                   # its tests, run under wine
)
if [ "${1:-}" = windows ]; then
  packages+=(
    ninja-build                   # Qt's build
    dpkg-dev xz-utils             # apt-get source unpacks Qt's source package with dpkg-source
    zip unzip                     # the package, and its unpacking in the checks
    openbox xdotool imagemagick   # the window on the virtual display (xvfb), and its screenshot
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
