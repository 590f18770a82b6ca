#!/usr/bin/env bash
# Before/after frame rates of two builds of bench_frames on one core, case by
# case and alternately (so both see the same load of the machine):
#
#   benchmarks/compare_frames.sh OLD_BENCH NEW_BENCH [ROUNDS] [REGEX] [CORE]
#
# Run it in the source tree. Every round runs each case once with each
# program (--repeat 3: each frame's fastest of three runs); per program the
# lowest median, p95 and worst time of the rounds are kept. Prints per case
# the old and new times in ms, the change, the new allocations per frame and
# whether the two programs' report and stage hashes agree.
set -euo pipefail
old=$1
new=$2
rounds=${3:-3}
regex=${4:-.}
core=${5:-0}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The case names, in the benchmark's order.
cases=$("$new" --list --filter "$regex")

for r in $(seq 1 "$rounds"); do
  while IFS= read -r c; do
    for side in old new; do
      bin=$old
      [ "$side" = new ] && bin=$new
      stages=--no-stages
      [ "$r" = 1 ] && stages=
      taskset -c "$core" "$bin" --tsv --repeat 3 $stages --filter "^$c\$" >>"$tmp/$side.tsv"
    done
  done <<<"$cases"
done

awk -F'\t' -v OFS='\t' '
  FNR == 1 { side = (FILENAME ~ /old\.tsv$/) ? "old" : "new" }
  {
    k = side SUBSEP $1
    if (!(k in med) || $3 < med[k]) med[k] = $3
    if (!(k in p95) || $4 < p95[k]) p95[k] = $4
    if (!(k in worst) || $5 < worst[k]) worst[k] = $5
    if ($11 != "-") stage[k] = $11
    report[k] = $10; bytes[k] = $7; calls[k] = $6
    if (!(($1) in seen)) { seen[$1] = 1; order[++n] = $1 }
  }
  function pct(a, b) { return a > 0 ? sprintf("%+.0f%%", 100 * (b - a) / a) : "-" }
  END {
    printf "%-26s | %7s %7s %7s | %7s %7s %7s | %6s %6s %6s | %8s %7s | %s\n", "case", "median", "p95", "worst",
           "median", "p95", "worst", "median", "p95", "worst", "allocs/f", "MB/f", "hashes"
    printf "%-26s | %23s | %23s | %20s | %16s |\n", "", "before (ms)", "after (ms)", "change", "after"
    for (i = 1; i <= n; i++) {
      c = order[i]; o = "old" SUBSEP c; w = "new" SUBSEP c
      same = (report[o] == report[w] && stage[o] == stage[w]) ? "same" : "DIFFER"
      printf "%-26s | %7.2f %7.2f %7.2f | %7.2f %7.2f %7.2f | %6s %6s %6s | %8.0f %7.2f | %s\n", c, med[o], p95[o],
             worst[o], med[w], p95[w], worst[w], pct(med[o], med[w]), pct(p95[o], p95[w]), pct(worst[o], worst[w]),
             calls[w], bytes[w] / 1e6, same
    }
  }' "$tmp/old.tsv" "$tmp/new.tsv"
