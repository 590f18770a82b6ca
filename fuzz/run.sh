#!/bin/bash
# Runs fuzz targets of a fuzz build, each for a bounded time, and fails when
# any of them finds a crash, a leak, a time-out or runs out of memory.
#   fuzz/run.sh <fuzz build folder> <seconds per target> <parallel runs> <target>...
# New corpus entries go to <build>/corpus/<target>/ (the seeds in
# fuzz/corpus/ are only read), crash inputs to <build>/artifacts/<target>/;
# a crash input worth keeping belongs in tests/fuzz/<target>/.
set -uo pipefail
build=$1 seconds=$2 parallel=$3
shift 3
src=$(cd "$(dirname "$0")" && pwd)

run_one() {
  local t=$1 corpus=$build/corpus/$1 art=$build/artifacts/$1 log=$build/logs/$1.log
  mkdir -p "$corpus" "$art" "$build/logs"
  rm -f "$art"/*
  local max_len=4096
  case $t in
    runlpr) max_len=65536 ;;
    config) max_len=16384 ;;
  esac
  # The outer time-out bounds the run even if the fuzzer's own limit fails
  # (ten seconds over: one input may take up to -timeout before it is a finding).
  # Only the targets' standard output is closed (the library's lines); their
  # standard error keeps a target's own failure line for the log.
  timeout --kill-after=5 $((seconds + 10)) "$build/fuzz/fuzz_$t" "$corpus" "$src/corpus/$t" \
    -max_total_time="$seconds" -timeout=8 -rss_limit_mb=2048 -max_len=$max_len \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$art/" >"$log" 2>&1
  local rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ] && [ -z "$(ls -A "$art")" ]; then
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s, nothing found"
  else
    [ $rc -eq 124 ] && echo "fuzz $t: did not stop within $((seconds + 10)) s"
    echo "fuzz $t: FAILED (exit $rc) after ${runs:-?} executions; see $log and $art/"
    grep -m3 -E "ERROR|SUMMARY|runtime error|fuzz check failed" "$log" | sed 's/^/  /'
    return 1
  fi
}
export -f run_one
export build seconds src

printf '%s\n' "$@" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
