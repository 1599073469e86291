#!/usr/bin/env bash
# fuzz/run.sh BUILD_DIR SECONDS: replays the kept inputs of every fuzzer, then
# fuzzes each for SECONDS, with its dictionary when it has one. A crash fails the run; its input is left in
# BUILD_DIR/crashes/<name>/ to be kept under fuzz/corpus/<name>/ as a test.
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
shopt -s nullglob
for bin in "$build"/fuzz/*_fuzz; do
  name=$(basename "$bin")
  kept="$here/corpus/$name"
  work="$build/corpus/$name"
  crashes="$build/crashes/$name"
  mkdir -p "$work" "$crashes"
  if [ -d "$kept" ]; then
    "$bin" -runs=0 "$kept" >/dev/null 2>&1 || { echo "$name: a kept input fails"; status=1; continue; }
    cp -n "$kept"/* "$work"/ 2>/dev/null || true
  fi
  # fuzz/<name>.dict, when there is one, holds the words of the fuzzer's input language.
  dict=()
  if [ -f "$here/$name.dict" ]; then dict=(-dict="$here/$name.dict"); fi
  echo "fuzzing $name for ${seconds}s"
  if ! "$bin" "${dict[@]}" -max_total_time="$seconds" -artifact_prefix="$crashes/" -print_final_stats=0 "$work" >"$build/$name.log" 2>&1; then
    echo "$name: crash, see $build/$name.log and $crashes/"
    tail -n 30 "$build/$name.log"
    status=1
  fi
done
exit $status
