#!/usr/bin/env bash
# Where the time of each run goes, by thread role: perf record of the classic
# and the LAS run, averaging (a: interval 1, step 0.2) and passing through
# (b: interval = step = 0.1) on the benchmark's 201 MB file with all cores,
# each read by bench/thread_shares.py (busy seconds and share of the wall
# time per role, split into parsing, windows, formatting, write(), read(),
# futex and the rest, and the role that bounds the run).
#   bash bench/profile.sh [LASMEAN]      # build-bench/lasmean by default
# Needs perf (Debian's linux-perf, installed here when missing) and its
# software event cpu-clock, which works where the machine has no hardware
# counters. LASMEAN_THREADS is handed to the runs as it is set. The records
# stay in $BENCH_DIR/profile.*.data.
set -euo pipefail
las=${1:+$(realpath "$1")}
cd "$(dirname "$0")/.."
. bench/common.sh
bench_need perf:linux-perf
perf record -q -e cpu-clock -o /dev/null -- true 2>/dev/null || {
  echo "profile: perf record -e cpu-clock does not work here (see /proc/sys/kernel/perf_event_paranoid)" >&2
  exit 1
}
bench_build
las=${las:-build-bench/lasmean}
bench_input 3000000 "$dir/a.las"
in=$dir/a.las o=$dir/profile.out
"$las" "$in" "$o" 1000 300999 5 1 0.2 >/dev/null  # the file into the page cache
for w in classic-a las-a classic-b las-b; do
  case $w in
    classic-a) args=("$in" "$o" 1000 300999 5 1 0.2) ;;
    classic-b) args=("$in" "$o" 1000 300999 5 0.1 0.1) ;;
    las-a) args=(--interval 1 --step 0.2 "$in" "$o") ;;
    las-b) args=(--interval 0.1 --step 0.1 "$in" "$o") ;;
  esac
  rm -f "$o"
  perf record -q -e cpu-clock -F 4999 -g -o "$dir/profile.$w.data" -- "$las" "${args[@]}" >/dev/null
  python3 bench/thread_shares.py "$dir/profile.$w.data" "$w"
  echo
done
rm -f "$o"
