# shellcheck shell=bash
# What the benchmark scripts share, sourced from the checkout's top
# (". bench/common.sh"): the scratch folder $dir (BENCH_DIR, or
# /tmp/lasmean-bench), the tools they need installed from Debian's packages
# where missing, the release build with the benchmark helpers, and the
# generated input files. Every file is made once and then reused (the same
# arguments give the same bytes); each is written under a temporary name
# and renamed when complete, so that an interrupted script leaves no short
# file to be reused.

dir=${BENCH_DIR:-/tmp/lasmean-bench}
mkdir -p "$dir"

# bench_need COMMAND:PACKAGE ...: installs the packages whose command is
# missing (a COMMAND with a slash is a path that must be executable).
bench_need() {
  local missing=() pair cmd
  for pair in "$@"; do
    cmd=${pair%%:*}
    case $cmd in
      */*) [ -x "$cmd" ] || missing+=("${pair#*:}") ;;
      *) command -v "$cmd" >/dev/null || missing+=("${pair#*:}") ;;
    esac
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# bench_build [cmake --build options]: the release build of the program
# and the benchmark helpers (build-bench/bench/gen_las and parse_ceiling),
# in build-bench/; no tests.
bench_build() {
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLASMEAN_BENCH=ON -DLASMEAN_TESTS=OFF >/dev/null
  cmake --build build-bench -j "${BENCH_JOBS:-6}" "$@" >/dev/null
}

# bench_input ROWS PATH [3.0-comma]: the generator's file of ROWS rows at
# PATH (five curves, 0.1 m apart from 1000 m, CR LF; as LAS 3.0 with DLM
# COMMA with the third argument). The 3 000 000-row a.las (201 MB) is the
# benchmark's file.
bench_input() {
  [ -f "$2" ] && return 0
  [ -x build-bench/bench/gen_las ] || bench_build --target gen_las
  build-bench/bench/gen_las "$1" "$2.part" "${@:3}" && mv "$2.part" "$2"
}

# bench_reads_las3 LASMEAN: whether that build averages a LAS 3.0 COMMA
# file (a build without the LAS 3.0 header rules refuses it at its VERS).
bench_reads_las3() {
  printf '~V\n VERS. 3.0 :\n WRAP. NO :\n DLM. COMMA :\n~W\n STEP.M 1 :\n~C\n DEPT.M :\n GR.API :\n~A\n1,2\n2,3\n' \
    > "$dir/las3-probe.las"
  "$1" --las "$dir/las3-probe.las" "$dir/las3-probe.out" 2>/dev/null
}

# bench_long_runs: the two inputs whose one run spans thousands of chunks,
# $dir/blank_lines.las (80 MB of blank lines between two rows) and
# $dir/digit_string.las (a row whose value is a 200 MB digit string).
bench_long_runs() {
  local head='  STEP.M                           0.10: Step\r\n DEPT.M : d\r\n  GR. : g\r\n~A\r\n'
  local f=$dir/blank_lines.las
  [ -f "$f" ] || {
    {
      printf '%b100.0 1\r\n' "$head"
      head -c 80000000 /dev/zero | tr '\0' '\n'
      printf '100.1 2\r\n'
    } >"$f.part" && mv "$f.part" "$f"
  }
  f=$dir/digit_string.las
  [ -f "$f" ] || {
    {
      printf '%b100.0 ' "$head"
      head -c 200000000 /dev/zero | tr '\0' '7'
      printf '\r\n100.1 2\r\n'
    } >"$f.part" && mv "$f.part" "$f"
  }
}
