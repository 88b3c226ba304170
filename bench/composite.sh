#!/usr/bin/env bash
# A composite log against the single runs of its inputs, in the same
# rounds: the benchmark's 3-million-row, 5-curve a.las cut into two pieces
# that overlap by 200 000 rows (rows 0 to 1.6 M, and 1.4 M to the end),
# averaged every 0.2 m over 1 m. Prints the median seconds of each of the
# three runs, the composite's ratio to the two single runs together, its
# peak resident memory beside the larger single run's, and the size the
# second piece's record file reached in $TMPDIR.
#   bash bench/composite.sh            # RUNS=7 by default
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-7}
. bench/common.sh
bench_need /usr/bin/time:time bc:bc
bench_build
las=build-bench/lasmean
bench_input 3000000 "$dir/a.las"
hl=$(grep -n '^~A' "$dir/a.las" | cut -d: -f1)
if [ ! -f "$dir/comp-top.las" ]; then
  { head -n "$hl" "$dir/a.las"; sed -n "$((hl + 1)),$((hl + 1600000))p" "$dir/a.las"; } >"$dir/comp-top.las"
  { head -n "$hl" "$dir/a.las"; sed -n "$((hl + 1400001)),\$p" "$dir/a.las"; } >"$dir/comp-bottom.las"
fi
opts=(--las --step 0.2 --interval 1)
secs() {  # seconds of one run of the arguments, wall clock
  local t0 t1
  t0=$(date +%s.%N)
  "$las" "$@" 2>/dev/null
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
: >"$dir/comp-times"
for ((r = 0; r < runs; r++)); do
  echo "$(secs "${opts[@]}" "$dir/comp-top.las" "$dir/comp-t.out") $(secs "${opts[@]}" "$dir/comp-bottom.las" "$dir/comp-b.out") $(secs "${opts[@]}" "$dir/comp-top.las" "$dir/comp-bottom.las" "$dir/comp-c.out")" >>"$dir/comp-times"
done
rss() { /usr/bin/time -f %M "$las" "$@" 2>&1 >/dev/null | tail -n 1; }
rss_single=$(rss "${opts[@]}" "$dir/comp-top.las" "$dir/comp-t.out")
rss_comp=$(rss "${opts[@]}" "$dir/comp-top.las" "$dir/comp-bottom.las" "$dir/comp-c.out")
# The record file, unnamed, seen through the run's descriptors.
"$las" "${opts[@]}" "$dir/comp-top.las" "$dir/comp-bottom.las" "$dir/comp-c.out" 2>/dev/null &
pid=$!
most=0
while kill -0 "$pid" 2>/dev/null; do
  for f in /proc/"$pid"/fd/*; do
    case $(readlink "$f" 2>/dev/null) in
      *lasmean-*deleted*)
        s=$(stat -L -c %s "$f" 2>/dev/null || echo 0)
        [ "$s" -gt "$most" ] && most=$s
        ;;
    esac
  done
done
wait "$pid"
python3 - "$dir/comp-times" "$rss_single" "$rss_comp" "$most" <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
top, bottom, comp = (statistics.median(c) for c in zip(*rows))
print("composite of two pieces of a.las (%d rounds, median seconds)" % len(rows))
print("  first piece alone   %.3f s" % top)
print("  second piece alone  %.3f s" % bottom)
print("  composite           %.3f s   %.2f of the two single runs together" % (comp, comp / (top + bottom)))
print("  peak RSS: composite %s KB, first piece alone %s KB" % (sys.argv[3], sys.argv[2]))
print("  record file of the second piece: %d bytes" % int(sys.argv[4]))
PY
