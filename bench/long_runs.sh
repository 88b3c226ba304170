#!/usr/bin/env bash
# Inputs whose blanks or one token span thousands of the 32 KiB chunks that
# a regular file is scanned in: a regular file (scanned ahead by worker
# threads) against the same bytes through a pipe (scanned in turn). Each
# run of blanks and each token is gone through once either way, so the two
# times stay within a small factor. Prints the median of the rounds.
#   bash bench/long_runs.sh            # build/lasmean, 3 rounds
#   LASMEAN=path RUNS=5 bash bench/long_runs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
las=${LASMEAN:-build/lasmean}
runs=${RUNS:-3}
bench_long_runs

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
seconds() {  # seconds of one run of the command in $1
  local t0 t1
  t0=$(date +%s.%N)
  bash -c "$1" > /dev/null
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}
printf '%-14s %10s %10s %10s\n' input "file s" "pipe s" "file/pipe"
for name in blank_lines digit_string; do
  in=$dir/$name.las
  file_cmd="$las $in $dir/long_runs.out.las 100 101 1 0.1 0.1"
  pipe_cmd="cat $in | $las /dev/stdin $dir/long_runs.out.las 100 101 1 0.1 0.1"
  fs=() ps=()
  for _ in $(seq "$runs"); do
    fs+=("$(seconds "$file_cmd")")
    ps+=("$(seconds "$pipe_cmd")")
  done
  f=$(printf '%s\n' "${fs[@]}" | median)
  p=$(printf '%s\n' "${ps[@]}" | median)
  printf '%-14s %10.3f %10.3f %10.2f\n' "$name" "$f" "$p" "$(echo "$f / $p" | bc -l)"
done
