#!/usr/bin/env bash
# Makes the seed corpus: each test fixture behind a few heads of argument
# bytes (see fuzz_run.cpp for their meaning).
#   fuzz/seeds.sh OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
mkdir -p "$out"
i=0
for f in tests/data/*.las examples/sample.las; do
  for h in '\x02\x80\x1d\x00\x80\x15\x00\x80\x05\x00\x80\x02\x00\x00' \
           '\x00\x80\x09\x00\x80\x08\x00\x80\x01\x00\x80\x01\x00\x00' \
           '\x01\x80\x0a\x00\x80\x15\x00\x80\x05\x00\x80\x02\x00\x00' \
           '\xe4\x80\x1f\x00\x80\x1f\x00\x80\x05\x00\x80\x02\x00\x00'; do
    { printf "$h"; cat "$f"; } > "$out/seed$i"
    i=$((i + 1))
  done
done
