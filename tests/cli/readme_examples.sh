#!/usr/bin/env bash
# Runs every ```sh block of README.md (indented ones in lists too), each
# in a fresh folder holding a copy of examples/ and tools/, with the built
# lasmean first on PATH. A block fails the test when any of its commands
# fails. Blocks fenced as ```bash (the set-up commands) are left out. A
# block that needs matplotlib is skipped where it is missing, and the test
# then ends with 77 (skipped) when every other block passed.
#   readme_examples.sh SOURCE_DIR LASMEAN_DIR
set -euo pipefail
src=$1
export PATH="$2:$PATH"
blocks=$(mktemp -d)
trap 'rm -rf "$blocks"' EXIT
awk -v dir="$blocks" '
  /^[[:space:]]*```sh[[:space:]]*$/ { n++; file = sprintf("%s/%03d.sh", dir, n); inside = 1; next }
  /^[[:space:]]*```/ { inside = 0; next }
  inside { print > file }
' "$src/README.md"
found=0
failed=0
skipped=0
for b in "$blocks"/*.sh; do
  [ -e "$b" ] || continue
  found=1
  work=$(mktemp -d)
  cp -r "$src/examples" "$src/tools" "$work/"
  if grep -q quicklook "$b" && ! /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
    echo "skipped: /usr/bin/python3 has no matplotlib for: $(head -n 1 "$b")"
    skipped=1
  elif (cd "$work" && bash -e -o pipefail "$b" >"$work/.log" 2>&1); then
    echo "ok: $(head -n 1 "$b")"
  else
    echo "FAILED: $(cat "$b")"
    cat "$work/.log"
    failed=1
  fi
  rm -rf "$work"
done
[ "$found" = 1 ] || { echo "README.md has no sh example block"; exit 1; }
[ "$failed" = 0 ] && [ "$skipped" = 1 ] && exit 77
exit "$failed"
