#!/usr/bin/env bash
# Measures lasmean against its yardsticks on synthetic files, in one run on
# the same warm files: the parse ceiling (from_chars and nothing else), the
# read limit (wc -l) and the awk peer. Prints input MB/s (median of the
# runs), peak resident memory and the ratios of lasmean to each.
#   bash bench/run.sh            # workloads a, b and c (c writes a 2 GB file)
#   RUNS=5 WORKLOADS="a b" bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
workloads=${WORKLOADS:-a b c}
dir=${BENCH_DIR:-/tmp/lasmean-bench}
command -v hyperfine >/dev/null && command -v mawk >/dev/null && [ -x /usr/bin/time ] || {
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq hyperfine mawk time
}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLASMEAN_BENCH=ON -DLASMEAN_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
mkdir -p "$dir"
las=build-bench/lasmean
[ -f "$dir/a.las" ] || build-bench/bench/gen_las 3000000 "$dir/a.las"
case " $workloads " in *" c "*) [ -f "$dir/c.las" ] || build-bench/bench/gen_las 30000000 "$dir/c.las" ;; esac

echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
printf '%-10s %-14s %10s %10s %10s\n' workload program "MB/s" "RSS MB" "lasmean/x"
for w in $workloads; do
  case $w in
    a) in=$dir/a.las; win=1; step=0.2; end=300999 ;;
    b) in=$dir/a.las; win=0.1; step=0.1; end=300999 ;;
    c) in=$dir/c.las; win=1; step=0.2; end=3000999 ;;
  esac
  size=$(stat -c %s "$in")
  declare -A cmd=(
    [lasmean]="$las $in $dir/out.las 1000 $end 5 $win $step > /dev/null"
    [ceiling]="build-bench/bench/parse_ceiling $in > /dev/null"
    [wc-l]="wc -l $in > /dev/null"
    [awk]="mawk -v hbeg=1000 -v hend=$end -v kp=5 -v hwin=$win -v dhh=$step -v hstin=0.1 -f bench/peer.awk $in > $dir/peer.las"
  )
  names=(lasmean ceiling wc-l awk)
  args=()
  for n in "${names[@]}"; do args+=(-n "$n" "${cmd[$n]}"); done
  # Each run writes a new output file, as a user's run does; removing the
  # old one is not timed.
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -f $dir/out.las $dir/peer.las" \
    --export-json "$dir/$w.json" "${args[@]}" >/dev/null
  declare -A rss=()
  for n in "${names[@]}"; do
    rss[$n]=$( { /usr/bin/time -f '%M' bash -c "exec ${cmd[$n]}" ; } 2>&1 | tail -n 1)
  done
  python3 - "$dir/$w.json" "$size" "$w" "${rss[lasmean]}" "${rss[ceiling]}" "${rss[wc-l]}" "${rss[awk]}" <<'PY'
import json, sys
res = json.load(open(sys.argv[1]))["results"]
size, w = int(sys.argv[2]), sys.argv[3]
rss = dict(zip(["lasmean", "ceiling", "wc-l", "awk"], sys.argv[4:8]))
mbs = {r["command"]: size / 1e6 / r["median"] for r in res}
for name in ["lasmean", "ceiling", "wc-l", "awk"]:
    ratio = "" if name == "lasmean" else "%.2f" % (mbs["lasmean"] / mbs[name])
    print("%-10s %-14s %10.1f %10.2f %10s" % (w, name, mbs[name], int(rss[name]) / 1024, ratio))
PY
done
