#!/usr/bin/env bash
# Builds lasmean and runs it on the bundled sample: averages the three
# curves of examples/sample.las over 1 m and resamples them every 0.2 m
# between 1002 m and 1040 m. The result goes to build/sample-averaged.las.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLASMEAN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target lasmean >/dev/null
./build/lasmean examples/sample.las build/sample-averaged.las 1002 1040 3 1 0.2 | tr '\r' '\n' | tail -n 1
echo
echo "wrote build/sample-averaged.las:"
iconv -f CP866 -t UTF-8 build/sample-averaged.las | head -n 30
