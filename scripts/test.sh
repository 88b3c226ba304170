#!/usr/bin/env bash
# Builds lasmean with its tests and runs all of them. Fails when a test
# fails or when no test ran. A test that could not run here is skipped, not
# failed; the reasons are listed at the end (scripts/deps.sh installs what
# the skipped tests lack).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${LASMEAN_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLASMEAN_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
# The long run of the fast-path check is left to "ctest -L long", and the
# threaded tests' second run as one to the ThreadSanitizer build's
# "ctest -L threads".
log=$build/Testing/ctest-summary.txt
mkdir -p "$build/Testing"
set +e
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" -LE 'long|threads' | tee "$log"
status=${PIPESTATUS[0]}
set -e
# ctest shows a skipped test's name but not what it printed: its reasons
# are taken from the test log, the lines that begin "skipped:" and the
# message of a GoogleTest skip.
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
if [ -n "$skipped" ]; then
  echo
  echo "Skipped tests and why:"
  awk -v names="$skipped" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); out = 0; next }
    /^Output:$/ { out = 1; getline; next }
    /^<end of output>$/ { out = 0; next }
    out && (name in want) {
      if (gtest) { print "  " name ": " $0; gtest = 0 }
      else if ($0 ~ /^skipped: /) { sub(/^skipped: /, ""); print "  " name ": " $0 }
      else if ($0 ~ /: Skipped$/) gtest = 1
    }
  ' "$build/Testing/Temporary/LastTest.log"
fi
exit "$status"
