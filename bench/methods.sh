#!/usr/bin/env bash
# The LAS run's methods per curve beside the mean, on the same warm file in
# the same rounds: the benchmark's 5-curve file with interval 1 m and step
# 0.2 m (five windows open at each row), then with interval 10 m and step
# 0.1 m (a hundred open at each row); input MB/s (median of the rounds) and
# the ratio to the mean of the same rounds. Then the peak resident memory
# of the mean, the median, linear and the mode on that file, and on a file
# whose one window holds a million rows.
#   bash bench/methods.sh            # RUNS=7 by default
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-7}
. bench/common.sh
bench_need hyperfine:hyperfine /usr/bin/time:time
bench_build
las=build-bench/lasmean
bench_input 3000000 "$dir/a.las"
# A million rows 1 micrometre apart, so that one window of 1 m holds them
# all: GR of 89 values, FAC of 7 codes.
[ -f "$dir/win1m.las" ] || python3 - "$dir/win1m.las" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STEP.M 0.000001 :\n NULL. -999.25 :\n")
    f.write("~C\n DEPT.M :\n GR.API :\n FAC. :\n~A\n")
    for i in range(1000000):
        f.write("%.6f %d %d\n" % (1500 + i / 1e6, 10 + (i * 37) % 89, 1 + (i * 5) % 7))
PY

echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
in=$dir/a.las
size=$(stat -L -c %s "$in")
methods=(mean median mode min max rms geometric harmonic nearest linear)
declare -A cmd
for m in "${methods[@]}"; do
  cmd[a-$m]="$las --interval 1 --step 0.2 --method $m $in $dir/out-m.las"
done
overlap=(mean median mode min nearest linear)
for m in "${overlap[@]}"; do
  cmd[o-$m]="$las --interval 10 --step 0.1 --method $m $in $dir/out-m.las"
done
names=("${methods[@]/#/a-}" "${overlap[@]/#/o-}")
rm -f "$dir"/methods.*.json
for n in "${names[@]}"; do bash -c "${cmd[$n]}" 2>/dev/null; done  # warm-up round (and its notes)
for r in $(seq "$runs"); do
  for n in "${names[@]}"; do
    hyperfine --style none --runs 1 --prepare "rm -f $dir/out-m.las" --export-json "$dir/methods.$n.$r.json" \
      -n "$n" "${cmd[$n]}" >/dev/null
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
rss() { { /usr/bin/time -f '%M' bash -c "exec $*" >/dev/null; } 2>&1 | tail -n 1; }
one="--start 1500.5 --step 1 --end 1500.5 $dir/win1m.las $dir/out-w.las"
rss_list=(
  "mean, a.las" "$(rss "${cmd[a-mean]}")"
  "median, a.las" "$(rss "${cmd[a-median]}")"
  "median, a.las, interval 10 m" "$(rss "${cmd[o-median]}")"
  "linear, a.las, interval 10 m" "$(rss "${cmd[o-linear]}")"
  "mean, one window of 1 M rows" "$(rss "$las --method mean $one")"
  "median, one window of 1 M rows" "$(rss "$las --method median $one")"
  "linear, one window of 1 M rows" "$(rss "$las --method linear $one")"
  "mode, a.las" "$(rss "${cmd[a-mode]}")"
  "mode, one window of 1 M rows" "$(rss "$las --method mode $one")"
)
python3 - "$dir" "$size" "$runs" "${rss_list[@]}" <<'PY'
import glob, json, statistics, sys
d, size, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rss = sys.argv[4:]
def times(n):
    return [json.load(open(f))["results"][0]["mean"] for f in glob.glob("%s/methods.%s.*.json" % (d, n))]
print()
print("%-30s %9s %9s %9s" % ("workload", "seconds", "MB/s", "/ mean"))
for group, title in (("a", "interval 1, step 0.2"), ("o", "interval 10, step 0.1")):
    base = statistics.median(times(group + "-mean"))
    for f in sorted(glob.glob("%s/methods.%s-*.1.json" % (d, group))):
        n = f.split("methods.")[1].rsplit(".1.json", 1)[0]
        t = statistics.median(times(n))
        print("%-30s %9.3f %9.0f %9.2f" % ("%s: %s" % (title, n[2:]), t, size / t / 1e6, base / t))
print()
print("%-30s %9s" % ("peak resident memory", "MB"))
for name, kb in zip(rss[0::2], rss[1::2]):
    print("%-30s %9.1f" % (name, int(kb) / 1024))
PY
