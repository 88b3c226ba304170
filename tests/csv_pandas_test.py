#!/usr/bin/python3
"""--format csv on the real LAS files of a folder, read back with pandas and
checked against the reference script's own reading and means (never the
program's LAS output).

usage: csv_pandas_test.py LASMEAN SAMPLES

For every LAS 1.2 or 2.0 sample the reference expects to be averaged:
- the columns are NAME.UNIT of the depth and the averaged curves, as the
  script reads ~C;
- each depth and value is the expected one in its decimals, NaN exactly
  where a window has no value, and every column is float64;
and one run that names a curve twice gets pandas' own ".1" suffix.
Exit status 77 when the folder or pandas is missing (the test is skipped).
"""
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "las"))
import las_reference as ref  # noqa: E402

try:
    import pandas
except ImportError:
    print("skipped: /usr/bin/python3 has no pandas (bash scripts/deps.sh installs python3-pandas)")
    sys.exit(77)


def text(b):
    try:
        return b.decode("utf-8"), "utf-8"
    except UnicodeDecodeError:
        return b.decode("latin-1"), "latin-1"


def check(exe, path, out, failures, curves=None):
    """The expected columns and rows of one run, or None when the reference
    expects a refusal or the file is LAS 3.0."""
    try:
        _, _, cur, names, _ = ref.read_las(path)
        exp = ref.expected(path, curves)
    except ref.Defect:
        return None
    label = os.path.basename(path)
    args = [exe, "--format", "csv", path, out]
    if curves:
        args[1:1] = ["--curves", b",".join(curves).decode("latin-1")]
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        failures.append("%s: status %d: %s" % (label, p.returncode, p.stderr.decode("utf-8", "replace")))
        return None
    unit = {n: cur[i][1] for i, n in enumerate(names)}
    cols, enc = [], "utf-8"
    for n in exp["names"]:
        t, e = text(n + b"." + unit[n])
        cols.append(t)
        if e != "utf-8":
            enc = e
    df = pandas.read_csv(out, encoding=enc)
    return exp, cols, df, label


def same_values(exp, df, label, failures):
    if len(df) != len(exp["rows"]):
        failures.append("%s: %d rows, expected %d" % (label, len(df), len(exp["rows"])))
        return
    for j, dtype in enumerate(df.dtypes):
        if str(dtype) != "float64":
            failures.append("%s: column %d is %s" % (label, j, dtype))
            return
    for i, (d, vals) in enumerate(exp["rows"]):
        got = df.iloc[i, 0]
        if got != float(ref.fixed(d, exp["ddec"])):
            failures.append("%s row %d: depth %r, expected %s" % (label, i, got, ref.fixed(d, exp["ddec"])))
            return
        for j, v in enumerate(vals):
            got = df.iloc[i, j + 1]
            if v is None:
                if not math.isnan(got):
                    failures.append("%s row %d column %d: %r, expected NaN" % (label, i, j + 1, got))
                    return
            elif got != float(ref.fixed(v, 4)):
                failures.append("%s row %d column %d: %r, expected %s" % (label, i, j + 1, got, ref.fixed(v, 4)))
                return


def main():
    exe, samples = sys.argv[1], sys.argv[2]
    if not os.path.isdir(samples):
        print("no sample folder %s: skipped" % samples)
        return 77
    failures, read, repeated = [], 0, False
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.csv")
        for name in sorted(os.listdir(samples)):
            if not name.lower().endswith(".las"):
                continue
            path = os.path.join(samples, name)
            r = check(exe, path, out, failures)
            if r is None:
                continue
            exp, cols, df, label = r
            read += 1
            if list(df.columns) != cols:
                failures.append("%s: columns %r, expected %r" % (label, list(df.columns), cols))
                continue
            same_values(exp, df, label, failures)
            # A curve named twice: pandas numbers the second ".1".
            if not repeated and len(exp["names"]) >= 2:
                c = exp["names"][1]
                r2 = check(exe, path, out, failures, [c, c])
                if r2 is not None:
                    repeated = True
                    exp2, cols2, df2, _ = r2
                    want = cols2[:2] + [cols2[2] + ".1"]
                    if list(df2.columns) != want:
                        failures.append("%s twice: columns %r, expected %r" % (label, list(df2.columns), want))
                    same_values(exp2, df2, label + " twice", failures)
    for f in failures:
        print(f)
    print("%d samples read back by pandas %s, %d failures" % (read, pandas.__version__, len(failures)))
    if read == 0 or not repeated:
        print("no sample was read back")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
