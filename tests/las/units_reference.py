#!/usr/bin/python3
"""--depth-unit on the real LAS files of a folder, against this script's
own reading of their units and its own conversion.

usage: units_reference.py LASMEAN SAMPLES

For every LAS 1.2 or 2.0 sample the LAS run accepts:
- in metres: `--depth-unit ft` with the default grid, and that output again
  with `--depth-unit m`: each depth is the plain run's converted (within
  half a unit of the plain run's decimals), each value the plain run's;
- in feet (F, FT, FEET): `--depth-unit m`, the same check;
- in any other unit or none: refused with status 3, the unit named.
The autodepthindex samples (the same data in M, F, FT and FEET) converted
to metres give the M file's values at its depths times 0.3048.
Exit status 77 when the folder is missing (the test is then skipped).
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import las_reference as ref  # noqa: E402

FOOT = 0.3048


def depth_unit(path):
    """The depth's unit: the first ~C item's, else that of STRT, STOP, STEP
    in ~W (the first with one); and whether the file is LAS 3.0."""
    lines = ref.split_lines(open(path, "rb").read().lstrip(b"\xef\xbb\xbf"))
    sect, curve_unit, well = None, None, {}
    for line in lines:
        s = line.lstrip(b" \t")
        if s.startswith(b"~"):
            sect = s[1:2].lower()
            if sect == b"a":
                break
            continue
        if not s or s.startswith(b"#"):
            continue
        it = ref.item(line)
        if it is None:
            continue
        mnem, unit, value = it
        if mnem.upper() == b"VERS" and ref.leading_number(value) >= 3:
            return None, True
        if sect == b"c" and curve_unit is None:
            curve_unit = unit
        if sect == b"w" and mnem.upper() in (b"STRT", b"STOP", b"STEP") and mnem.upper() not in well:
            well[mnem.upper()] = unit
    if curve_unit:
        return curve_unit, False
    for k in (b"STRT", b"STOP", b"STEP"):
        if well.get(k):
            return well[k], False
    return b"", False


def kind(unit):
    u = unit.upper()
    if u == b"M":
        return "m"
    if u in (b"F", b"FT", b"FEET"):
        return "ft"
    return "none" if not unit else "other"


def run(exe, args):
    return subprocess.run([exe] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def rows(path):
    return ref.output_rows(path)[2]


def decimals(text):
    t = text.decode()
    return len(t) - t.index(".") - 1 if "." in t else 0


def same_rows(label, got, plain, factor, failures):
    """Each row of `got` at the plain run's depth times `factor`, its values
    the plain run's. The plain depth is rounded to its decimals, the
    converted one to its own: the two roundings (the first scaled by the
    factor) and a few of the double's own bound the difference."""
    if len(got) != len(plain):
        failures.append("%s: %d rows, the plain run %d" % (label, len(got), len(plain)))
        return
    for g, p in zip(got, plain):
        want = float(p[0]) * factor
        room = 0.5 * 10.0**-decimals(p[0]) * max(factor, 1) + 0.5 * 10.0**-decimals(g[0])
        if abs(float(g[0]) - want) > room + 8 * abs(want) * 2.0**-52:
            failures.append("%s: depth %s, expected %r" % (label, g[0].decode(), want))
            return
        if g[1:] != p[1:]:
            failures.append("%s: at %s values %s, the plain run %s" % (label, g[0].decode(), g[1:], p[1:]))
            return


def main():
    exe, samples = sys.argv[1], sys.argv[2]
    if not os.path.isdir(samples):
        print("no sample folder %s: skipped" % samples)
        return 77
    failures, tally = [], {}
    with tempfile.TemporaryDirectory() as work:
        plain_out, conv, back = (os.path.join(work, n) for n in ("plain.las", "conv.las", "back.las"))
        for name in sorted(os.listdir(samples)):
            if not name.lower().endswith(".las"):
                continue
            path = os.path.join(samples, name)
            unit, las3 = depth_unit(path)
            if las3:
                continue
            if run(exe, ["--las", path, plain_out]).returncode != 0:
                continue
            k = kind(unit)
            tally[k] = tally.get(k, 0) + 1
            if k in ("other", "none"):
                r = run(exe, ["--depth-unit", "ft", path, conv])
                text = ("the depth unit %s is none" % unit.decode("latin-1")).encode("latin-1")
                if k == "none":
                    text = b"the depth has no unit"
                if r.returncode != 3 or text not in r.stderr:
                    failures.append("%s: unit %r, status %d: %s" % (name, unit, r.returncode, r.stderr))
                continue
            plain = rows(plain_out)
            to, factor = ("ft", 1 / FOOT) if k == "m" else ("m", FOOT)
            r = run(exe, ["--depth-unit", to, path, conv])
            if r.returncode != 0:
                failures.append("%s: --depth-unit %s, status %d: %s" % (name, to, r.returncode, r.stderr))
                continue
            same_rows("%s in %s" % (name, to), rows(conv), plain, factor, failures)
            if k == "m":
                r = run(exe, ["--depth-unit", "m", conv, back])
                if r.returncode != 0:
                    failures.append("%s: back to m, status %d: %s" % (name, r.returncode, r.stderr))
                    continue
                same_rows("%s back in m" % name, rows(back), plain, 1, failures)
        # The same data in M, F, FT and FEET: in metres, the M file's values
        # at the M file's depths times 0.3048.
        m = os.path.join(samples, "tests_examples_autodepthindex_M.las")
        if os.path.exists(m) and run(exe, ["--las", m, plain_out]).returncode == 0:
            m_rows = rows(plain_out)
            for u in ("F", "FT", "FEET"):
                r = run(exe, ["--depth-unit=m", m.replace("_M.las", "_%s.las" % u), conv])
                if r.returncode != 0:
                    failures.append("autodepthindex_%s: status %d" % (u, r.returncode))
                    continue
                same_rows("autodepthindex_%s in m" % u, rows(conv), m_rows, FOOT, failures)
                tally["autodepthindex"] = tally.get("autodepthindex", 0) + 1
    for f in failures:
        print("FAIL", f)
    print(", ".join("%s %d" % kv for kv in sorted(tally.items())))
    if not tally.get("m") or not tally.get("ft"):
        print("FAIL no sample in metres or in feet was converted")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
