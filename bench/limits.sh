#!/usr/bin/env bash
# The LAS run's memory and time on inputs that push its limits: a window
# ratio I/D of a million, a huge header, a huge tail, a long run of comment
# lines at the end of the data, a header of many curves. For each: the exit
# status, the wall time and the peak resident memory. Every run is held
# under a virtual-memory cap and a time limit, so that a run whose memory
# or time grows without bound ends (by the out-of-memory status, a signal,
# or the time limit: status 124) instead of taking the machine down.
#   bash bench/limits.sh build/lasmean
#   LIMITS_VMEM_KB=8388608 LIMITS_TIMEOUT=600 bash bench/limits.sh build/lasmean
# The inputs are made afresh, the same bytes every time, in a temporary
# folder (BENCH_DIR to put it elsewhere), which is removed at the end.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bench/limits.sh LASMEAN" >&2; exit 2; }
las=$(realpath "$1")
[ -x "$las" ] || { echo "$1: not an executable" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "bench/limits.sh needs /usr/bin/time (apt-get install time)" >&2; exit 2; }
vmem=${LIMITS_VMEM_KB:-4194304}  # 4 GB
limit=${LIMITS_TIMEOUT:-300}     # seconds per run
dir=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/lasmean-limits.XXXXXX")
trap 'rm -rf "$dir"' EXIT

head='~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STEP.M 0.1 :\n NULL. -999.25 :\n~C\n DEPT.M :\n'
# (a) 100 curves, 2 000 rows 0.1 m apart.
{
  printf "$head"
  awk 'BEGIN { for (c = 1; c <= 100; c++) printf " C%03d.U : curve %d\n", c, c }'
  printf '~A\n'
  awk 'BEGIN { for (r = 0; r < 2000; r++) { printf "%.1f", 1000 + r / 10
                 for (c = 1; c <= 100; c++) printf " %d.%d", (r * c) % 97, c % 10; printf "\n" } }'
} > "$dir/ratio.las"
# (b) 20 MiB of lines of "x" in the header, then ten rows.
{
  printf "$head"' GR.API :\n~Other\n'
  head -c 10485760 /dev/zero | tr '\0' 'x' | fold -w 1
  printf '\n~A\n'
  awk 'BEGIN { for (r = 0; r < 10; r++) printf "%.1f %d\n", 1000 + r / 10, r }'
} > "$dir/header.las"
# (c) a valid file of ten rows, then zeros up to 1 GiB (a sparse tail).
{
  printf "$head"' GR.API :\n~A\n'
  awk 'BEGIN { for (r = 0; r < 10; r++) printf "%.1f %d\n", 1000 + r / 10, r }'
} > "$dir/sparse.las"
truncate -s 1G "$dir/sparse.las"
# (d) 1 000 rows, then 8 million "#" lines.
{
  printf "$head"' GR.API :\n~A\n'
  awk 'BEGIN { for (r = 0; r < 1000; r++) printf "%.1f %d\n", 1000 + r / 10, r % 97 }'
  head -c 8000000 /dev/zero | tr '\0' '#' | fold -w 1
  printf '\n'
} > "$dir/comments.las"
# (e) 80 000 curves, two rows.
{
  printf "$head"
  awk 'BEGIN { for (c = 1; c <= 80000; c++) printf " C%d.U : c\n", c }'
  printf '~A\n'
  awk 'BEGIN { for (r = 0; r < 2; r++) { printf "%.1f", 1000 + r / 10
                 for (c = 1; c <= 80000; c++) printf " %d", (r + c) % 10; printf "\n" } }'
} > "$dir/curves.las"

echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "program: $las"
echo "each run: ulimit -v $vmem KB, timeout $limit s; status 124 = the time limit, 128+N = signal N"
printf '%-46s %7s %9s %10s\n' case status "wall s" "peak MB"
# One run: NAME INPUT-WAY (file or pipe) FILE ARGS...; the output is a new
# file in the folder, removed after the run. cap= before it sets another
# memory cap for that run.
run() {
  local name=$1 way=$2 in=$3 st v=${cap:-$vmem}
  shift 3
  rm -f "$dir/out.las" "$dir/time"
  set +e
  if [ "$way" = pipe ]; then
    cat "$in" | (ulimit -v "$v"; exec /usr/bin/time -o "$dir/time" -f '%e %M' \
      timeout "$limit" "$las" "$@" /dev/stdin "$dir/out.las") 2>"$dir/err"
    st=${PIPESTATUS[1]}
  else
    (ulimit -v "$v"; exec /usr/bin/time -o "$dir/time" -f '%e %M' \
      timeout "$limit" "$las" "$@" "$in" "$dir/out.las") 2>"$dir/err"
    st=$?
  fi
  set -e
  # /usr/bin/time writes a line of its own first when the command failed.
  read -r secs kb < <(tail -n 1 "$dir/time")
  printf '%-46s %7s %9s %10.1f\n' "$name" "$st" "$secs" "$(echo "$kb / 1024" | bc -l)"
  if [ "$st" -ne 0 ]; then sed 's/^/    /' "$dir/err" | head -n 3 | cut -c 1-160; fi
  for p in "$dir"/.out.las.*; do
    [ -e "$p" ] && echo "    left behind: $(basename "$p")"
    rm -f "$p"
  done
  rm -f "$dir/out.las"
}
run "(a) I/D = 1e6, 100 curves, 2 000 rows" file "$dir/ratio.las" --interval 1000 --step 0.001
cap=1000000 run "(a) again under ulimit -v 1000000" file "$dir/ratio.las" --interval 1000 --step 0.001
run "(b) 20 MB header of x lines" file "$dir/header.las" --las
run "(c) 1 GB sparse tail after a valid header" file "$dir/sparse.las" --las
run "(d) 8 M # lines after 1 000 rows, file" file "$dir/comments.las" --las
run "(d) 8 M # lines after 1 000 rows, pipe" pipe "$dir/comments.las" --las
run "(e) 80 000 curves" file "$dir/curves.las" --las
