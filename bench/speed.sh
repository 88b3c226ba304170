#!/usr/bin/env bash
# Every speed figure of the program in one run, as ratios against yardsticks
# measured in the same rounds: on the benchmark's 201 MB file (3 million rows
# x 5 curves), the classic and the LAS run averaging (interval 1, step 0.2)
# and passing through (interval = step = 0.1) against the single-thread
# from_chars parse ceiling and the read limit (wc -l), with all cores and
# with two (taskset); the LAS run against the classic run; the throughput
# with LASMEAN_THREADS=1, 2, 4, 8 and all; the peak resident memory; and,
# against a build given on the command line, a section that shows nothing
# got slower: one core, a pipe, the long-run inputs of bench/long_runs.sh,
# small files.
#   bash bench/speed.sh [LASMEAN] [--before OLD_LASMEAN | --before-rev REV] [--check]
# LASMEAN: the program measured (default build-bench/lasmean, built here).
# --before-rev REV builds REV's lasmean (Release) from `git archive` in
# $BENCH_DIR/before/. --check: exit status 1 when a judged line falls short
# (for a person watching; this is no test). RUNS=7 rounds by default,
# SMALL_RUNS=30 for the small files; BENCH_DIR as the other bench scripts;
# SAMPLES= the folder of the real LAS files (../shared/las-samples, from the
# checkout's top folder).
set -euo pipefail
usage="usage: bench/speed.sh [LASMEAN] [--before OLD_LASMEAN | --before-rev REV] [--check]"
las="" before="" before_label="" rev="" check=()
while [ $# -gt 0 ]; do  # paths are taken from where the script was called
  case $1 in
    --before) before=$(realpath "$2") before_label=$2; shift 2 ;;
    --before-rev) rev=$2; shift 2 ;;
    --check) check=(--check); shift ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) las=$(realpath "$1"); shift ;;
  esac
done
cd "$(dirname "$0")/.."
. bench/common.sh

if [ -n "$rev" ]; then
  sha=$(git rev-parse --verify "$rev^{commit}")
  bdir=$dir/before/${sha:0:12}
  if [ ! -x "$bdir/build/lasmean" ]; then
    echo "speed: building $rev (${sha:0:12}) in $bdir" >&2
    rm -rf "$bdir" && mkdir -p "$bdir/src"
    git archive "$sha" | tar -x -C "$bdir/src"
    cmake -S "$bdir/src" -B "$bdir/build" -DCMAKE_BUILD_TYPE=Release -DLASMEAN_TESTS=OFF >/dev/null
    cmake --build "$bdir/build" -j8 --target lasmean >/dev/null
  fi
  before=$bdir/build/lasmean before_label="$rev, ${sha:0:12}"
fi

bench_need taskset:util-linux /usr/bin/time:time
bench_build
las=${las:-build-bench/lasmean}
for p in "$las" ${before:+"$before"}; do
  [ -x "$p" ] || { echo "speed: $p is no program" >&2; exit 2; }
done
bench_input 3000000 "$dir/a.las"
bench_input 300000 "$dir/a20.las"
bench_long_runs
samples=${SAMPLES:-../shared/las-samples}
sample_files=()
for s in tests_examples_1001178549.las tests_examples_6038187_v1.2_short.las; do
  [ -f "$samples/$s" ] && sample_files+=("$samples/$s")
done

exec python3 bench/speed.py --lasmean "$las" --ceiling build-bench/bench/parse_ceiling --dir "$dir" \
  --file "$dir/a.las" --rows 3000000 --small-file "$dir/a20.las" \
  ${before:+--before "$before" --before-label "$before_label"} \
  --runs "${RUNS:-7}" --small-runs "${SMALL_RUNS:-30}" --example examples/sample.las \
  --samples "${sample_files[@]}" --long-runs "$dir/blank_lines.las" "$dir/digit_string.las" "${check[@]}"
