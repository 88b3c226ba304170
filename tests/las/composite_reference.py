#!/usr/bin/env python3
"""Composite logs on a real LAS file: the file cut in two by this script,
the pieces spliced by the LAS run, every output row checked as text against
results this script computes from its own reading of the rows.

    composite_reference.py LASMEAN SAMPLES_DIR      (77 when the folder is missing)

tests_examples_6038187_v1.2.las (2,732 rows, 8 curves, step 0.05 m, NULL
-99999) is cut into A (rows 0 to 1,499) and B (rows 1,400 to 1,699 and 1,750
to the end): an overlap of 100 rows, and a gap of 50 rows that A does not
cover either. On the header's grid and on a coarser one:
- the composite is each input's windows on the composite grid, spliced:
  the first input whose window holds a value gives it;
- every output row whose window lies wholly within A's rows, or wholly
  within B's and beyond A's, is the uncut file's row; one wholly inside
  the gap is NULL;
- B with its depths in feet (x / 0.3048, 12 decimals, DEPT.F): the same,
  its depths converted by x * 0.3048 as the run converts them;
- B with its rows reversed (decreasing, STEP negative): its sums run in
  its own row order;
- B with a curve in another unit: refused, status 3, both units named.
Means are sums in row order from 0 with Python floats, so each result is
the program's to the bit.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import las_reference as ref  # noqa: E402

SAMPLE = "tests_examples_6038187_v1.2.las"
NULL = -99999.0


def split(path):
    """The header's lines (through ~A) and the data lines."""
    lines = open(path, "rb").read().decode("ascii").splitlines()
    a = next(i for i, l in enumerate(lines) if l.startswith("~A"))
    rows = [l for l in lines[a + 1:] if l.strip() and not l.lstrip().startswith("#")]
    return lines[: a + 1], rows


def parse(rows, to_metres=False):
    """(depth, [values]) of each data line; the depth converted from feet
    as the run converts it."""
    out = []
    for l in rows:
        f = [float(x) for x in l.split()]
        d = f[0] * 0.3048 if to_metres else f[0]
        out.append((d, f[1:]))
    return out


def grid(starts_ends, step, interval):
    """The composite grid's depths: from the smallest depth to the greatest."""
    lo = min(starts_ends)
    hi = max(starts_ends)
    ds = []
    k = 0
    while lo + float(k) * step <= hi + step / 1000:
        ds.append(lo + float(k) * step)
        k += 1
    return lo, ds


def windows(rows, ds, interval):
    """Per output depth, per curve: the mean of the values in [d - I/2,
    d + I/2), in the rows' own order; None for none."""
    half = interval / 2
    ncur = len(rows[0][1])
    out = []
    for d in ds:
        lo, hi = d - half, d + half
        sums = [0.0] * ncur
        counts = [0] * ncur
        for x, vals in rows:
            if lo <= x < hi:
                for j, v in enumerate(vals):
                    if v != NULL:
                        sums[j] += v
                        counts[j] += 1
        out.append([s / c if c else None for s, c in zip(sums, counts)])
    return out


def windows_fast(rows, ds, interval):
    """windows() for rows in increasing or decreasing depth order, looking
    only at the rows near each window."""
    import bisect

    inc = sorted(range(len(rows)), key=lambda i: rows[i][0])
    xs = [rows[i][0] for i in inc]
    half = interval / 2
    ncur = len(rows[0][1])
    out = []
    for d in ds:
        lo, hi = d - half, d + half
        a, b = bisect.bisect_left(xs, lo), bisect.bisect_left(xs, hi)
        idx = sorted(inc[a:b])  # the rows' own order
        sums = [0.0] * ncur
        counts = [0] * ncur
        for i in idx:
            for j, v in enumerate(rows[i][1]):
                if v != NULL:
                    sums[j] += v
                    counts[j] += 1
        out.append([s / c if c else None for s, c in zip(sums, counts)])
    return out


def text_rows(ds, results, dec):
    out = []
    for d, vals in zip(ds, results):
        out.append(" ".join([ref.fixed(d, dec)] + ["-99999" if v is None else ref.fixed(v, 4) for v in vals]))
    return out


def out_rows(path):
    lines = open(path, "rb").read().decode("ascii").splitlines()
    a = next(i for i, l in enumerate(lines) if l.startswith("~A"))
    return [" ".join(l.split()) for l in lines[a + 1:] if l.strip()]


def run(exe, args):
    return subprocess.run([exe] + args, capture_output=True)


def main():
    exe, samples = sys.argv[1], sys.argv[2]
    path = os.path.join(samples, SAMPLE)
    if not os.path.exists(path):
        print("skipped: no " + path)
        return 77
    header, lines = split(path)
    failures = []
    a_lines = lines[:1500]
    b_lines = lines[1400:1700] + lines[1750:]
    whole = parse(lines)
    a = parse(a_lines)
    with tempfile.TemporaryDirectory() as work:

        def write(name, head, body):
            p = os.path.join(work, name)
            with open(p, "w") as f:
                f.write("\n".join(head + body) + "\n")
            return p

        pa = write("a.las", header, a_lines)
        variants = []
        variants.append(("B", write("b.las", header, b_lines), parse(b_lines)))
        ft_head = [
            l.replace("DEPT.M", "DEPT.F").replace("STRT.M", "STRT.F").replace("STOP.M", "STOP.F").replace("STEP.M", "STEP.F")
            for l in header
        ]
        ft_lines = []
        for l in b_lines:
            f = l.split()
            ft_lines.append(" ".join(["%.12f" % (float(f[0]) / 0.3048)] + f[1:]))
        variants.append(("B in feet", write("bft.las", ft_head, ft_lines), parse(ft_lines, to_metres=True)))
        rev_head = [l.replace("STEP.M        0.0500000", "STEP.M       -0.0500000") for l in header]
        rev_lines = list(reversed(b_lines))
        variants.append(("B reversed", write("brev.las", rev_head, rev_lines), parse(rev_lines)))
        for step, interval, opts in ((0.05, 0.05, []), (0.5, 0.75, ["--step", "0.5", "--interval", "0.75"])):
            for label, pb, b in variants:
                out = os.path.join(work, "out.las")
                r = run(exe, ["--las"] + opts + [pa, pb, out])
                what = "%s, step %g" % (label, step)
                if r.returncode != 0:
                    failures.append("%s: status %d: %s" % (what, r.returncode, r.stderr.decode()))
                    continue
                start, ds = grid([a[0][0], a[-1][0], b[0][0], b[-1][0]], step, interval)
                dec = min(17, max(2, ref.decimals_of(start), ref.decimals_of(step)))
                wa = windows_fast(a, ds, interval)
                wb = windows_fast(b, ds, interval)
                spliced = [[x if x is not None else y for x, y in zip(ra, rb)] for ra, rb in zip(wa, wb)]
                got = out_rows(out)
                want = text_rows(ds, spliced, dec)
                if got != want:
                    bad = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), None)
                    failures.append(
                        "%s: %d rows, %d expected; first difference at row %s: %r, expected %r"
                        % (what, len(got), len(want), bad, got[bad] if bad is not None else None,
                           want[bad] if bad is not None else None))
                    continue
                # Against the uncut file: windows wholly inside one input's
                # rows are the uncut run's; wholly inside the gap, NULL.
                uncut = text_rows(ds, windows_fast(whole, ds, interval), dec)
                half = interval / 2
                spans = [(a[0][0], a[-1][0]), (whole[1400][0], whole[1699][0]), (whole[1750][0], whole[-1][0])]
                gap = (whole[1699][0], whole[1750][0])
                checked = nulls = 0
                for k, d in enumerate(ds):
                    # A's window, or one that only B's rows reach.
                    in_a = spans[0][0] <= d - half and d + half <= spans[0][1]
                    only_b = d - half > spans[0][1] and any(lo <= d - half and d + half <= hi for lo, hi in spans[1:])
                    if label == "B" and (in_a or only_b):
                        checked += 1
                        if got[k] != uncut[k]:
                            failures.append("%s: row %d %r, the uncut file's %r" % (what, k, got[k], uncut[k]))
                    if gap[0] < d - half and d + half <= gap[1]:
                        nulls += 1
                        if got[k].split()[1:] != ["-99999"] * 8:
                            failures.append("%s: row %d in the gap is not NULL: %r" % (what, k, got[k]))
                if label == "B" and (checked < len(ds) // 2 or nulls == 0):
                    failures.append("%s: only %d rows within one input, %d in the gap" % (what, checked, nulls))
                note = r.stderr.decode()
                if "CALI comes from %s " % pa not in note or "; %s " % pb not in note:
                    failures.append("%s: the splice note names not both inputs: %s" % (what, note))
        # One unit per curve.
        bad_head = [l.replace("CALI.MM ", "CALI.IN ") for l in header]
        pbad = write("bunit.las", bad_head, b_lines)
        r = run(exe, ["--las", pa, pbad, os.path.join(work, "bad.las")])
        want = "lasmean: %s: curve CALI is in IN here and in MM in %s: a composite log takes one unit per curve\n" % (
            pbad, pa)
        if r.returncode != 3 or r.stderr.decode() != want or os.path.exists(os.path.join(work, "bad.las")):
            failures.append("unit refusal: status %d, %r" % (r.returncode, r.stderr.decode()))
    for f in failures:
        print(f)
    print("composite_reference: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
