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
and one run that names a curve twice gets pandas' own ".1" suffix. Each
sample with text curves (LAS 3.0 ones among them) is also run under
--method mode: its text columns read back as the texts that
methods_reference.py chooses (NaN for none), its numbers as float64.
Exit status 77 when the folder or pandas is missing (the test is skipped).
"""
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "las"))
import las_reference as ref  # noqa: E402
import methods_reference as mref  # noqa: E402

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


def text_columns(exe, path, out, failures):
    """--format csv --method mode on a file with text curves; True when it
    was read back."""
    m = mref.mode_expected(path)
    if not isinstance(m, dict):
        return False
    label = os.path.basename(path) + " with its text curves"
    p = subprocess.run([exe, "--format", "csv", "--method", "mode", path, out], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    if p.returncode != 0:
        failures.append("%s: status %d: %s" % (label, p.returncode, p.stderr.decode("utf-8", "replace")))
        return False
    df = pandas.read_csv(out, encoding="latin-1")
    names = [text(c[0] + b"." + c[1])[0] for c in m["curves"]]
    if list(df.columns) != names:
        failures.append("%s: columns %r, expected %r" % (label, list(df.columns), names))
        return False
    if len(df) != len(m["rows"]):
        failures.append("%s: %d rows, expected %d" % (label, len(df), len(m["rows"])))
        return False
    for j, kind in enumerate(m["kinds"]):
        if kind != "text" and str(df.dtypes.iloc[j + 1]) != "float64":
            failures.append("%s: column %d is %s" % (label, j + 1, df.dtypes.iloc[j + 1]))
            return False
    for i, (d, vals) in enumerate(m["rows"]):
        if df.iloc[i, 0] != float(d):
            failures.append("%s row %d: depth %r, expected %s" % (label, i, df.iloc[i, 0], d))
            return False
        for j, v in enumerate(vals):
            got = df.iloc[i, j + 1]
            if v is None:
                ok = isinstance(got, float) and math.isnan(got)
            elif isinstance(v, bytes):
                ok = got == v.decode("latin-1")
            else:
                ok = got == float(ref.fixed(v, 4))
            if not ok:
                failures.append("%s row %d column %d: %r, expected %r" % (label, i, j + 1, got, v))
                return False
    return True


def main():
    exe, samples = sys.argv[1], sys.argv[2]
    if not os.path.isdir(samples):
        print("no sample folder %s: skipped" % samples)
        return 77
    failures, read, repeated, texts = [], 0, False, 0
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.csv")
        for name in sorted(os.listdir(samples)):
            if not name.lower().endswith(".las"):
                continue
            path = os.path.join(samples, name)
            texts += text_columns(exe, path, out, failures)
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
    print("%d samples read back by pandas %s, %d with text columns, %d failures"
          % (read, pandas.__version__, texts, len(failures)))
    if read == 0 or not repeated or texts == 0:
        print("no sample was read back")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
