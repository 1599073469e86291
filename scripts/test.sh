#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs every test:
#   1. the Debian packages (scripts/install-deps.sh),
#   2. the normal build in build/ and all its tests (GoogleTest and Qt Test, through CTest),
#      once as they come and once more under a decimal-comma locale (hr_HR.UTF-8; made with
#      localedef into build/locale when the system has none),
#   3. a build under AddressSanitizer and UndefinedBehaviorSanitizer in build/asan and its tests,
#   4. the base and engine suites under ThreadSanitizer in build/tsan,
#   5. the libFuzzer targets in build/fuzz, each run for a bounded time, with the kept crash inputs replayed,
#   6. the Windows build of platform/ and engine/ (mingw-w64) in build/win and every one of their test
#      programs under wine, once as they come and once more under the Croatian locale.
# Each stage prints the time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
stage_times=()
stage_start=$SECONDS
stage_name=""
begin_stage() {
  end_stage
  stage_name="$1"
  stage_start=$SECONDS
  echo "== stage: $stage_name"
}
end_stage() {
  if [ -n "$stage_name" ]; then
    local took=$((SECONDS - stage_start))
    stage_times+=("$(printf '%-28s %4d s' "$stage_name" "$took")")
    echo "== stage: $stage_name took ${took} s"
  fi
  stage_name=""
}
trap 'end_stage; printf "%s\n" "${stage_times[@]}"' EXIT

begin_stage "packages"
bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
# The tests that switch to the decimal-comma locale themselves must find it.
export KORVALT_REQUIRE_LOCALE=1

begin_stage "build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
begin_stage "tests, Croatian locale"
# Every suite again on a Croatian desktop. The configure step made build/locale when
# the system has no hr_HR.UTF-8 (cmake/test_locale.cmake).
locpath=()
[ -e build/locale/hr_HR.UTF-8/LC_NUMERIC ] && locpath=(LOCPATH="$PWD/build/locale")
env "${locpath[@]}" LC_ALL=hr_HR.UTF-8 ctest --test-dir build --output-on-failure -j"$jobs"

begin_stage "sanitizers"
cmake -S . -B build/asan -DKORVALT_SANITIZE=ON -DKORVALT_SHELL=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

begin_stage "thread sanitizer"
# The base and engine suites, where the conversion job's threads meet, under
# ThreadSanitizer (build/tsan). The children that tests make by fork start
# threads of their own, which it must be told it may allow.
cmake -S . -B build/tsan -DKORVALT_TSAN=ON -DKORVALT_SHELL=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tsan -j"$jobs" --target kv_base_tests kv_engine_tests
for suite in platform/kv_base_tests engine/kv_engine_tests; do
  TSAN_OPTIONS="die_after_fork=0 halt_on_error=1" "build/tsan/$suite"
done

begin_stage "fuzzing"
cmake -S . -B build/fuzz -DKORVALT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$jobs"
bash fuzz/run.sh build/fuzz "${KORVALT_FUZZ_SECONDS:-60}"

begin_stage "windows build, tests under wine"
# The wine prefix lives in build/win/wineprefix (cmake/wine-run.sh); its first
# run makes it.
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKORVALT_SHELL=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/win -j"$jobs"
ctest --test-dir build/win --output-on-failure -j"$jobs"
# Wine takes the Windows locale from the environment's: a Croatian desktop again.
env "${locpath[@]}" LC_ALL=hr_HR.UTF-8 ctest --test-dir build/win --output-on-failure -j"$jobs"
