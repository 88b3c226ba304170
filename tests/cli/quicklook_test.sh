#!/usr/bin/env bash
# The quick-look plot as a user runs it: a 150 dpi PNG of the classic run's
# output and of a LAS-run output, titled with the file names and the run's
# STRT, STOP and STEP, with a panel per curve carrying its unit; run by
# /usr/bin/python3 through its first line, and by a python3 first on PATH
# that has no matplotlib of its own. Exit 77 (skipped) where
# /usr/bin/python3 has no matplotlib.
#   quicklook_test.sh SOURCE_DIR LASMEAN
set -euo pipefail
src=$1
las=$2
if ! /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  echo "skipped: /usr/bin/python3 has no matplotlib (bash scripts/deps.sh installs python3-matplotlib)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool=$src/tools/quicklook.py

# The PNG's resolution and its text chunks, one "key: value" line each.
png_facts() {
  /usr/bin/python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos = 8
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"pHYs":
        x, y, unit = struct.unpack(">IIB", body)
        print("dpi: %d" % round(x * 0.0254) if unit == 1 else "dpi: unknown")
    elif kind in (b"tEXt", b"iTXt"):
        key, _, value = body.partition(b"\0")
        if kind == b"iTXt":  # compression flag, method, language, translated key
            flag, value = value[0], value[2:].split(b"\0", 2)[2]
            value = zlib.decompress(value) if flag else value
        print("%s: %s" % (key.decode(), value.decode("utf-8").replace("\n", " | ")))
    pos += 12 + n
PY
}

failed=0
expect() {  # expect FACTS LINE
  grep -qxF -- "$2" <<<"$1" || { echo "FAILED: no line '$2' in"; echo "$1"; failed=1; }
}

# The classic run on the bundled sample, plotted through the tool's first line.
"$las" "$src/examples/sample.las" "$work/avg.las" 1002 1040 3 1 0.2 >/dev/null
"$tool" "$src/examples/sample.las" "$work/avg.las" -o "$work/classic.png" --interval 1
facts=$(png_facts "$work/classic.png")
expect "$facts" "dpi: 150"
expect "$facts" "Title: sample.las → avg.las | start 1002.00 M, stop 1040.00 M, step 0.20 M, interval 1"
expect "$facts" "Description: lasmean quick-look: 3 panels: WOB (W) [T]; ROP (P) [M/H]; GAS (N) [%]"

# A LAS-run output of one of the LAS standard's examples: its own mnemonics
# and units, decreasing depth, a NULL window.
cat >"$work/dt.las" <<'EOF'
~Version information
 VERS.   2.0 : LAS 2.0
 WRAP.   NO  : one line per depth
~Well information
 STRT.M  1670.00 : start
 STOP.M  1669.50 : stop
 STEP.M  -0.25   : step
 NULL.   -999.25 : null
~Curve information
 DEPT   .M                                       :  1  DEPTH
 RHOB   .K/M3           45 350 01 00             :  3  BULK DENSITY
 DT     .US/M           60 520 32 00             :  2  SONIC TRANSIT TIME
~A DEPT RHOB DT
1670.00  2550.0000  123.4500
1669.75  2550.0000  123.4500
1669.50  -999.25    -999.25
EOF
std=$src/../shared/las-samples/standards_examples_2.0_sample_2.0.las
[ -f "$std" ] || std=$work/dt.las
/usr/bin/python3 "$tool" "$std" "$work/dt.las" -o "$work/las.png"
facts=$(png_facts "$work/las.png")
expect "$facts" "dpi: 150"
expect "$facts" "Title: $(basename "$std") → dt.las | start 1670.00 M, stop 1669.50 M, step -0.25 M"
expect "$facts" "Description: lasmean quick-look: 2 panels: RHOB [K/M3]; DT [US/M]"

# The LAS run itself on that example, two curves in another order.
if [ "$std" != "$work/dt.las" ]; then
  "$las" --step 0.25 --curves RHOB,DT "$std" "$work/run.las"
  "$tool" "$std" "$work/run.las" -o "$work/run.png"
  expect "$(png_facts "$work/run.png")" "Description: lasmean quick-look: 2 panels: RHOB [K/M3]; DT [US/M]"
fi

# A composite log of the sample cut in two, its second half in feet: each
# input in its colour, named in the legend and the metadata, the composite
# in red, the feet converted so that both halves plot in place.
hl=$(grep -n '^~A' "$src/examples/sample.las" | cut -d: -f1)
head -n "$hl" "$src/examples/sample.las" >"$work/top.las"
sed -n "$((hl + 1)),$((hl + 250))p" "$src/examples/sample.las" >>"$work/top.las"
head -n "$hl" "$src/examples/sample.las" | sed 's/DEPT\.M /DEPT.F /; s/STRT\.M/STRT.F/; s/STOP\.M/STOP.F/; s/STEP\.M/STEP.F/' >"$work/bottom.las"
sed -n "$((hl + 200)),\$p" "$src/examples/sample.las" | awk '{ $1 = sprintf("%.12f", $1 / 0.3048); print }' >>"$work/bottom.las"
"$las" --step 1 "$work/top.las" "$work/bottom.las" "$work/comp.las" 2>/dev/null
"$tool" "$work/top.las" "$work/bottom.las" "$work/comp.las" -o "$work/comp.png"
facts=$(png_facts "$work/comp.png")
expect "$facts" "Title: top.las + bottom.las → comp.las | start 1000.00 M, stop 1045.00 M, step 1.00 M"
expect "$facts" "Description: lasmean quick-look: 3 panels: WOB [T]; ROP [M/H]; GAS [%]; inputs: top.las tab:blue, bottom.las tab:green"
# The pixels: each input's colour and the composite's red, and the feet
# drawn at their depths in metres (the second input's green below the
# middle of the plot, none of it far beyond the composite's last depth).
colours=$(/usr/bin/python3 - "$work/comp.png" <<'PY'
import sys
import matplotlib.colors as mc
import matplotlib.image as mi
import numpy as np
img = mi.imread(sys.argv[1])[:, :, :3]
for name in ("tab:blue", "tab:green", "tab:red"):
    c = np.array(mc.to_rgb(name))
    hit = np.all(np.abs(img - c) < 0.05, axis=2)
    rows = np.nonzero(hit.any(axis=1))[0]
    print("%s %d %d %d" % (name, hit.sum(), rows.min() if len(rows) else -1, rows.max() if len(rows) else -1))
PY
)
echo "$colours" | awk -v failed=0 '
  { n[$1] = $2; lo[$1] = $3; hi[$1] = $4 }
  END {
    for (c in n) if (n[c] < 100) { print "FAILED: " n[c] " pixels of " c; failed = 1 }
    if (lo["tab:green"] <= lo["tab:blue"] + (hi["tab:red"] - lo["tab:red"]) / 4) { print "FAILED: the feet input is not drawn in metres: " $0; failed = 1 }
    if (hi["tab:green"] > hi["tab:red"] + 20) { print "FAILED: the feet input reaches beyond the composite"; failed = 1 }
    exit failed
  }' || failed=1

# A python3 first on PATH without matplotlib (the system's interpreter with
# its site packages cut off, as a bare virtual environment has it): the tool
# hands itself to /usr/bin/python3 and still draws.
mkdir "$work/bin"
cp /usr/bin/python3 "$work/bin/python3-bare"
printf '#!/bin/sh\nexec "%s" -S "$@"\n' "$work/bin/python3-bare" >"$work/bin/python3"
chmod +x "$work/bin/python3"
if PATH="$work/bin:$PATH" python3 -c 'import matplotlib' 2>/dev/null; then
  echo "FAILED: the bare interpreter has matplotlib"; failed=1
fi
PATH="$work/bin:$PATH" python3 "$tool" "$src/examples/sample.las" "$work/avg.las" -o "$work/path.png"
expect "$(png_facts "$work/path.png")" "dpi: 150"

# Where neither interpreter has it, the message names the one that ran.
set +e
msg=$(PATH="$work/bin:$PATH" LASMEAN_QUICKLOOK_TRIED=/usr/bin/python3 python3 "$tool" \
  "$src/examples/sample.las" "$work/avg.las" -o "$work/none.png" 2>&1)
st=$?
set -e
[ "$st" = 77 ] || { echo "FAILED: status $st without matplotlib"; failed=1; }
expect "$msg" "lasmean-quicklook: matplotlib is missing for /usr/bin/python3 and for $work/bin/python3-bare: install Debian's python3-matplotlib (apt-get install python3-matplotlib), or matplotlib for that interpreter"
[ ! -e "$work/none.png" ] || { echo "FAILED: a plot without matplotlib"; failed=1; }

[ "$failed" = 0 ] && echo "ok: both runs' outputs and a composite plotted, by either interpreter"
exit "$failed"
