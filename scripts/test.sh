#!/usr/bin/env bash
# Builds lasmean with its tests and runs all of them. Fails when a test
# fails or when no test ran.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${LASMEAN_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLASMEAN_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
# The long run of the fast-path check is left to "ctest -L long".
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" -LE long
