#!/usr/bin/env bash
# Runs every benchmark of the engine library in one go, each figure printed
# beside the reference it is measured against in the same run:
#   parser        luac -p on the same statements in Lua (time ratio)
#   word stream   the loops as they were before, and memcpy of the same bytes
#   text form     the word stream on the same DAGs
#   formatter     prettyprint 0 on the same result; time per level of power
#                 towers against depth 250; peak memory against the DAG
#   exit          the 50 ms a kernel that ends at once may cost
#
#   bench/bench_all.sh [build-dir]
set -euo pipefail
build=${1:-build}
bin=$build/bin

section() { printf '\n== %s\n' "$1"; }

section "parser (bench_parse)"
"$bin/bench_parse"
section "word stream (bench_stream)"
"$bin/bench_stream"
section "DAG text form (bench_dagtext)"
"$bin/bench_dagtext"
section "character formatter (bench_print)"
"$bin/bench_print" 25 100000

section "exit: STOP from a kernel that ends at SIGTERM"
script=$(mktemp)
trap 'rm -f "$script"' EXIT
printf 'stop\n' >"$script"
best=
for _ in 1 2 3 4 5; do
  t0=$(date +%s%N)
  "$build/tests/kernel_host" -k "$bin/okernel --script $script" >/dev/null 2>&1
  t1=$(date +%s%N)
  ms=$(( (t1 - t0) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
awk -v ms="$best" 'BEGIN { printf "start, STOP and exit: %d ms (best of 5); %.2f times the 50 ms limit\n", ms, ms / 50 }'
