#!/usr/bin/env bash
# fuzz/run.sh BUILD_DIR SECONDS [NAME[=SECONDS]...]
#
# Replays the kept inputs of each fuzzer (fuzz/corpus/<name>/), then fuzzes it
# for SECONDS, with its dictionary when it has one. With names given, only
# those fuzzers run, each for the time after its "=" when it has one. So
# "fuzz/run.sh build/fuzz 600" is a ten-minute run of every fuzzer and
# "fuzz/run.sh build/fuzz 60 expr_fuzz=3600" an hour of one.
#
# Undefined behaviour stops a fuzzer like a crash does. A crash fails the run;
# its input is left in BUILD_DIR/crashes/<name>/ to be kept under
# fuzz/corpus/<name>/ once fixed, so that every later run replays it.
set -euo pipefail
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
status=0
shopt -s nullglob

declare -A wanted=()
for arg in "$@"; do
  name=${arg%%=*}
  [ -x "$build/fuzz/$name" ] || { echo "no fuzzer $name in $build/fuzz"; exit 2; }
  if [ "$arg" != "$name" ]; then wanted[$name]=${arg#*=}; else wanted[$name]=$seconds; fi
done

for bin in "$build"/fuzz/*_fuzz; do
  name=$(basename "$bin")
  time=$seconds
  if [ $# -gt 0 ]; then
    [ -n "${wanted[$name]:-}" ] || continue
    time=${wanted[$name]}
  fi
  kept="$here/corpus/$name"
  work="$build/corpus/$name"
  crashes="$build/crashes/$name"
  mkdir -p "$work" "$crashes"
  if [ -d "$kept" ]; then
    "$bin" -runs=0 "$kept" >"$build/$name.replay.log" 2>&1 || {
      echo "$name: a kept input fails, see $build/$name.replay.log"
      tail -n 30 "$build/$name.replay.log"
      status=1
      continue
    }
    cp -n "$kept"/* "$work"/ 2>/dev/null || true
  fi
  # fuzz/<name>.dict, when there is one, holds the words of the fuzzer's input language.
  dict=()
  if [ -f "$here/$name.dict" ]; then dict=(-dict="$here/$name.dict"); fi
  echo "fuzzing $name for ${time}s"
  if ! "$bin" "${dict[@]}" -max_total_time="$time" -artifact_prefix="$crashes/" -print_final_stats=0 "$work" >"$build/$name.log" 2>&1; then
    echo "$name: crash, see $build/$name.log and $crashes/"
    tail -n 30 "$build/$name.log"
    status=1
  fi
done
exit $status
