#!/usr/bin/env bash
# The quick-look plot of the bundled sample: a PNG with one panel per curve.
# Exit 77 (skipped) where matplotlib is missing.
#   quicklook_test.sh SOURCE_DIR LASMEAN
set -euo pipefail
src=$1
if ! /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  echo "skipped: matplotlib is missing (apt-get install python3-matplotlib)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$2" "$src/examples/sample.las" "$work/avg.las" 1002 1040 3 1 0.2 >/dev/null
/usr/bin/python3 "$src/tools/quicklook.py" "$src/examples/sample.las" "$work/avg.las" -o "$work/plot.png"
# The plot says how many panels it drew in its PNG text chunk.
/usr/bin/python3 - "$work/plot.png" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, texts = 8, []
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"tEXt":
        texts.append(data[pos + 8:pos + 8 + n])
    pos += 12 + n
assert any(t.endswith(b"lasmean quick-look: 3 panels") for t in texts), texts
print("ok: a PNG of 3 panels")
PY
