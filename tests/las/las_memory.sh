#!/usr/bin/env bash
# The LAS run holds what the windows need, never the rows: the peak memory
# on a million rows at one depth, and on ten times the rows of an ordinary
# file, stays within a megabyte or two of the peak on a smaller file. The
# smaller one is large enough (about 5 MB, more chunks than the feed has
# slots) to be read and written by helper threads as the others are, so
# that their stacks and every slot's block are on both sides of the
# comparison. A file of 20 000 curves read in turn (from a pipe) holds
# blocks of a few of its rows, not of thousands. Nearest and linear hold
# the rows around the depths not yet written: on the long file and on two
# rows a million output rows apart, as on the small file.
#   las_memory.sh LASMEAN
set -euo pipefail
exe=$1
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head='~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STEP.M 0.1 :\n NULL. -999.25 :\n~C\n DEPT.M :\n GR.API :\n RT.OHMM :\n~A\n'
printf "$head" > "$dir/small.las"
printf "$head" > "$dir/flat.las"
printf "$head" > "$dir/long.las"
awk 'BEGIN { for (i = 0; i < 300000; i++) printf "%.1f %d.5 %d\n", 1000 + i / 10, i % 97, i % 13 }' >> "$dir/small.las"
awk 'BEGIN { for (i = 0; i < 1000000; i++) print "1500.0 12.5 7" }' >> "$dir/flat.las"
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "%.1f %d.5 %d\n", 1000 + i / 10, i % 97, i % 13 }' >> "$dir/long.las"
{ printf "$head"; printf '1000.0 1 1\n101000.0 2 2\n'; } > "$dir/jump.las"
{
  printf "$head" | sed '/RT.OHMM/d; /GR.API/d; /~A/d'
  awk 'BEGIN { for (i = 0; i < 20000; i++) printf " C%d.U :\n", i; print "~A" }'
  awk 'BEGIN { for (r = 0; r < 400; r++) { printf "%.1f", 1000 + r / 10; for (i = 0; i < 20000; i++) printf " %d", i % 7; printf "\n" } }'
} > "$dir/wide.las"
peak() { /usr/bin/time -f '%M' "$exe" --interval 1 "$dir/$1" "$dir/out.las" 2>&1 >/dev/null | tail -n 1; }
peak_pipe() { /usr/bin/time -f '%M' "$exe" --interval 1 /dev/stdin "$dir/wide.out" < <(cat "$dir/$1") 2>&1 >/dev/null | tail -n 1; }
wide=$(peak_pipe wide.las)
small=$(peak small.las)
flat=$(peak flat.las)
long=$(peak long.las)
points() { /usr/bin/time -f '%M' "$exe" --interval 1 --method GR=linear --method RT=nearest "$dir/$1" "$dir/out.las" 2>&1 >/dev/null | tail -n 1; }
small_p=$(points small.las)
long_p=$(points long.las)
jump_p=$(points jump.las)
[ "$(grep -c . "$dir/out.las")" -gt 1000000 ] || { echo "the jump gave too few rows"; exit 1; }
echo "nearest and linear, peak RSS KB: 300 000 rows $small_p, a million rows $long_p, two rows a million output rows apart $jump_p"
echo "peak RSS KB: 300 000 rows $small, a million rows at one depth $flat, a million rows $long," \
  "400 rows of 20 000 curves from a pipe $wide"
fail=0
[ "$(grep -c . "$dir/wide.out")" -gt 400 ] || { echo "the wide file gave too few rows"; fail=1; }
if [ "$wide" -gt $((small + 32768)) ]; then fail=1; fi  # 80 MB more with blocks of 4096 rows
for v in "$flat" "$long"; do
  if [ "$v" -gt $((small + 2048)) ]; then fail=1; fi
done
for v in "$long_p" "$jump_p"; do
  if [ "$v" -gt $((small_p + 2048)) ]; then fail=1; fi
done
[ "$(grep -c . "$dir/out.las")" -gt 100000 ] || { echo "the long file gave too few rows"; fail=1; }
exit $fail
