#!/usr/bin/env bash
# What a batch holds: each job what one input's run holds, and for each
# input only its names and its place in the manifest. The peak memory of
# four jobs over 2,000 small files stays within four times the peak of the
# run of the largest of them alone, plus 200 bytes an input; and 2,000
# inputs take no more than 200 bytes an input more than 200 do (and half a
# megabyte for the allocator's rounding).
#   batch_memory.sh LASMEAN
set -euo pipefail
exe=$1
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/in" "$dir/few"
head='~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STEP.M 0.1 :\n NULL. -999.25 :\n~C\n DEPT.M :\n GR.API :\n RT.OHMM :\n~A\n'
for k in 0 1 2 3; do
  printf "$head" > "$dir/src$k.las"
  awk -v n=$((200 + 300 * k)) 'BEGIN { for (i = 0; i < n; i++) printf "%.1f %d.5 %d\n", 1000 + i / 10, i % 97, i % 13 }' \
    >> "$dir/src$k.las"
done
for i in $(seq 0 1999); do
  n=$(printf 'f%05d.las' "$i")
  cp "$dir/src$((i % 4)).las" "$dir/in/$n"
  [ "$i" -lt 200 ] && cp "$dir/src$((i % 4)).las" "$dir/few/$n"
done
peak() { /usr/bin/time -f '%M' "$exe" --las "$@" 2>&1 >/dev/null | tail -n 1; }
# The batches' peaks vary with the threads' timing (how many malloc arenas
# their contention makes glibc open), by more than the allowance at times;
# memory held for each input shows in every run, so the least of three counts.
least_peak() {
  local out=$1 least='' p
  shift
  for _ in 1 2 3; do
    rm -rf "$out"
    p=$(peak --jobs 4 --out-dir "$out" "$@")
    if [ -z "$least" ] || [ "$p" -lt "$least" ]; then least=$p; fi
  done
  echo "$least"
}
single=$(peak "$dir/src3.las" "$dir/one.las")
many=$(least_peak "$dir/out" "$dir/in")
few=$(least_peak "$dir/out-few" "$dir/few")
echo "peak RSS KB: one run on the largest input $single, 4 jobs on 200 inputs $few, on 2000 inputs $many"
[ "$(wc -l < "$dir/out/lasmean-manifest.tsv")" -eq 2000 ] || { echo "the batch did not run every input"; exit 1; }
fail=0
if [ "$many" -gt $((4 * single + 2000 * 200 / 1024)) ]; then
  echo "2000 inputs take more than four runs and 200 bytes an input"
  fail=1
fi
if [ "$((many - few))" -gt $((1800 * 200 / 1024 + 512)) ]; then
  echo "1800 inputs more take more than 200 bytes each"
  fail=1
fi
exit $fail
