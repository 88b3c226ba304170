#!/usr/bin/env bash
# The LAS run's header: the time of a run on headers of 10 000 to 80 000
# curves (a few mnemonics repeated, some spelt as the names of repeats),
# one data row, the median of the rounds, and the ratio of each to the run
# on half the curves (2 where the time grows with the curves, 4 where it
# grows with their square); then the peak resident memory on a header of
# 20 MB of one-letter lines against the header's size.
#   bash bench/las_header.sh        # RUNS=5 by default; LASMEAN= picks a binary
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
. bench/common.sh
las=${LASMEAN:-build/lasmean}
[ -x "$las" ] || { echo "build $las first (bash scripts/test.sh)"; exit 1; }
bench_need /usr/bin/time:time
python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
head = "~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STEP.M 0.5 :\n NULL. -999.25 :\n~C\n DEPT.M :\n"
for n in (10000, 20000, 40000, 80000):
    with open("%s/curves%d.las" % (d, n), "w") as f:
        f.write(head)
        for i in range(n):
            m = "R:%d" % (i // 5) if i % 7 == 3 else "RrSsT"[i % 5]
            f.write(" %s.U : curve %d\n" % (m, i))
        f.write("~A\n0 " + " ".join("1" for _ in range(n)) + "\n")
with open("%s/header20mb.las" % d, "w") as f:
    f.write(head + " GR.API :\n~Other\n" + "x\n" * (10 << 20) + "~A\n0 1\n0.5 2\n")
PY
echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
printf '%-10s %10s %10s %14s\n' curves "s" "us/curve" "/ half"
prev=""
for n in 10000 20000 40000 80000; do
  times=()
  for r in $(seq "$runs"); do
    t0=$(date +%s%N)
    "$las" --las "$dir/curves$n.las" "$dir/out-curves.las"
    t1=$(date +%s%N)
    times+=($((t1 - t0)))
  done
  med=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  ratio=""
  [ -n "$prev" ] && ratio=$(awk -v a="$med" -v b="$prev" 'BEGIN { printf "%.2f", a / b }')
  awk -v n="$n" -v t="$med" -v r="$ratio" 'BEGIN { printf "%-10d %10.3f %10.2f %14s\n", n, t / 1e9, t / 1e3 / n, r }'
  prev=$med
done
size=$(stat -c %s "$dir/header20mb.las")
rss=$({ /usr/bin/time -f '%M' "$las" --las "$dir/header20mb.las" "$dir/out-header.las" >/dev/null; } 2>&1 | tail -n 1)
awk -v s="$size" -v k="$rss" 'BEGIN { printf "header of 20 MB of one-letter lines: peak RSS %.1f MB, %.2f times the file\n", k / 1024, k * 1024 / s }'
