#!/usr/bin/env python3
"""The LAS run's window loops on generated files whose rows take every
turn of them, checked row by row against methods_reference.py's own
windows and sums (the mean, made in row order from 0):

    window_loop_test.py LASMEAN

A run of means whose direction is known takes its blocks through a loop of
its own, one for each count of read columns up to 8 and each direction;
the general loop takes the first rows, more columns and the other methods.
The files: increasing and decreasing depths, blocks of many thousand rows
(so that later blocks take the loop of means), nulls, a gap that no window
reaches, depths at uneven spacings, a first depth repeated, values near the
largest double (the sums held scaled), 1 to 9 curves; each on its header's
grid, on overlapping windows of half the step and 2.5 steps, and on 1 m
windows every 0.2 m.
"""
import decimal
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import methods_reference as mref  # noqa: E402


def las(path, curves, rows, step):
    first, last = rows[0][0], rows[-1][0]
    with open(path, "w", newline="") as f:
        f.write("~Version\n VERS. 2.0 :\n WRAP. NO :\n~Well\n")
        f.write(" STRT.M %r :\n STOP.M %r :\n STEP.M %r :\n NULL. -999.25 :\n" % (first, last, step))
        f.write("~Curve\n DEPT.M :\n")
        for i in range(curves):
            f.write(" C%d.U :\n" % i)
        f.write("~A\n")
        for r in rows:
            f.write(" ".join("%.4f" % v if abs(v) < 1e100 else repr(v) for v in r) + "\r\n")


def files(work):
    rnd = random.Random(22)
    made = []

    def value(i, j):
        return -999.25 if rnd.random() < 0.05 else round(rnd.uniform(-50, 150), 4)

    # Increasing, 10 000 rows (blocks of 4 096 read in turn) at 0.1 m, nulls, and a gap of 30 m.
    for curves in (1, 3, 5, 8, 9):
        rows, d = [], 1000.0
        for i in range(10000 if curves in (3, 5) else 5000):
            if i == 3000:
                d += 30
            rows.append([round(d, 2)] + [value(i, j) for j in range(curves)])
            d += 0.1
        p = os.path.join(work, "inc%d.las" % curves)
        las(p, curves, rows, 0.1)
        made.append(p)
    # Decreasing, the same shape.
    rows, d = [], 3000.0
    for i in range(10000):
        if i == 5000:
            d -= 12.35
        rows.append([round(d, 2)] + [value(i, j) for j in range(4)])
        d -= 0.1
    p = os.path.join(work, "dec4.las")
    las(p, 4, rows, -0.1)
    made.append(p)
    # Uneven spacings, the first depth three times, a value near the
    # largest double in one stretch.
    rows, d = [], 500.0
    for i in range(9000):
        vals = [value(i, j) for j in range(2)]
        if 7000 <= i < 7100:
            vals[1] = 1e300 * (1 + i % 7)
        rows.append([round(d, 3)] + vals)
        if i >= 2:
            d += rnd.choice((0.05, 0.1, 0.15, 0.25, 0.6))
    p = os.path.join(work, "uneven2.las")
    las(p, 2, rows, 0)
    made.append(p)
    return made


def main():
    exe = sys.argv[1]
    decimal.getcontext().prec = 400  # the means near the largest double, written in full
    failures = []
    tally = {}
    stats = {"numpy": 0}
    with tempfile.TemporaryDirectory() as work:
        for path in files(work):
            n = int(os.path.basename(path).rstrip(".las")[-1:])
            for grid in (None, (0.05, 0.25), (0.2, 1.0)):
                label = "%s%s" % (os.path.basename(path), " --step %r --interval %r" % grid if grid else "")
                r = mref.check(exe, path, work, label, ["mean"] * n, ["--method", "mean"], grid, failures, stats)
                tally[r] = tally.get(r, 0) + 1
    for f in failures:
        print("FAIL", f)
    print(", ".join("%s %d" % kv for kv in sorted(tally.items())))
    return 1 if failures or tally.get("checked", 0) != sum(tally.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
