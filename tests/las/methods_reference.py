#!/usr/bin/env python3
"""The LAS run's methods per curve on the real LAS files of a folder, each
output row checked as text against results this script computes from its
own reading of the file (las_reference.py's reader and windows):

    methods_reference.py LASMEAN SAMPLES_DIR      (77 when the folder is missing)

For every sample the run accepts: one run per method (--method NAME) on the
header's grid and on an overlapping grid of half the step and 2.5 steps'
interval, and one run where the curves take the methods in turn
(--method CURVE=NAME). mode counts the values as the decimal numbers
their texts in the file write (Python's decimal.Decimal of each token, so
that 2.50 and 2.5 are one value and 0.1 and 0.10000000000000001 two), of
tied ones the smallest. A file with text curves (LAS 3.0 ones among
them) is also run under --method mode, every curve written: a text curve's
windows give their most frequent text, ties to the smallest bytes, read
back from the output item by item. The sums are made in row order from 0 with Python
floats and math.log, math.sqrt, math.exp (the C library's own), so each
result is the program's to the bit; nearest looks at every row of the
window and linear at every row holding a value. Then, where numpy is
there, every written value is checked once more against numpy's own
functions (np.interp for linear) within half a unit of the last written
decimal.
"""
import bisect
import decimal
import math
import re
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import las_reference as ref  # noqa: E402

try:
    import numpy as np
except ImportError:
    np = None

METHODS = ["mean", "rms", "geometric", "harmonic", "min", "max", "median", "nearest", "linear", "mode"]


class Skipped(Exception):
    """A file this script does not model (its text curves)."""


def tokens_of(lines, a_line, ncols, wrapped, read):
    """The texts of the read columns' values of every data row, as written,
    in the order of ref.rows_of's rows (its split of a line)."""
    rows, pending = [], []
    for no in range(a_line + 1, len(lines) + 1):
        s = lines[no - 1].lstrip(b" \t")
        if not s.strip(b" \t,") or s.startswith(b"#"):
            continue
        for v in (v for v in re.split(rb"[ \t,]+", lines[no - 1]) if v):
            pending.append(v)
            if len(pending) == ncols:
                rows.append([pending[c] for c in read])
                pending = []
    return rows


class Window:
    """Output row k: its depth as written, and in the frame (`df`), each
    written curve's values in the window (nulls left out) in row order
    (`vals`), and its rows holding a value as (depth in the frame, value)
    (`pts`), and each curve's values as the file writes them (`texts`)."""

    def __init__(self, d, df, vals, pts, texts):
        self.d, self.df, self.vals, self.pts, self.texts = d, df, vals, pts, texts


class Rows:
    """What the whole file tells the point methods: the frame's direction,
    the interval, and per curve its rows holding a value as (depth in the
    frame, value), in file order."""

    def __init__(self, dec, interval, valid):
        self.dec, self.interval, self.valid = dec, interval, valid
        self.xs = [[x for x, _ in rows] for rows in valid]  # for the bisections
        self.np = [None] * len(valid)  # numpy's: the first row at each depth, once asked for


def windows(path, grid):
    """The names and per output row its Window, and the Rows. Raises
    ref.Defect where the run refuses the file."""
    exp = ref.expected(path, None, grid)  # the refusals, names and grid, as the mean run has them
    lines, a_line, curves, names, info = ref.read_las(path)
    wrapped = info.get(b"WRAP", (b"NO", 0))[0].upper() == b"YES"
    read = list(range(1, len(curves)))
    if len(exp["names"]) != len(curves):
        raise Skipped()  # text curves left out: their methods come with text cells
    rows = ref.rows_of(lines, a_line, len(curves), wrapped, read)
    toks = tokens_of(lines, a_line, len(curves), wrapped, read)
    null_v = ref.number(info[b"NULL"][0]) if b"NULL" in info else ref.SENTINEL_NULL
    nulls = [null_v] if null_v is not None else []
    if grid:
        step, interval = grid
    else:
        step = interval = abs(exp["step"])  # the header's STEP, or the rows' own spacing
    depths = [r[1] for r in rows]
    dec = any(b < a for a, b in zip(depths, depths[1:]))
    xs = [-x if dec else x for x in depths]
    sf = -depths[0] if dec else depths[0]
    half = interval / 2
    out = []
    for k, (d, _) in enumerate(exp["rows"]):
        df = sf + float(k) * step
        lo, hi = df - half, df + half
        if dec:
            a, b = bisect.bisect_right(xs, lo), bisect.bisect_right(xs, hi)
        else:
            a, b = bisect.bisect_left(xs, lo), bisect.bisect_left(xs, hi)
        vals = [[r[2][j] for r in rows[a:b] if r[2][j] not in nulls] for j in range(len(read))]
        pts = [[(xs[i], rows[i][2][j]) for i in range(a, b) if rows[i][2][j] not in nulls]
               for j in range(len(read))]
        texts = [[t[j] for r, t in zip(rows[a:b], toks[a:b]) if r[2][j] not in nulls] for j in range(len(read))]
        out.append(Window(d, df, vals, pts, texts))
    valid = [[(x, r[2][j]) for x, r in zip(xs, rows) if r[2][j] not in nulls] for j in range(len(read))]
    return exp, names, out, Rows(dec, interval, valid)


def summed(method, vals):
    """A sum kind's result: None for no value, "nonpositive" where a value
    of 0 or less leaves no geometric or harmonic mean."""
    if not vals:
        return None
    t = 0.0
    for v in vals:
        if method in ("geometric", "harmonic") and not v > 0:
            return "nonpositive"
        t += {"mean": v, "rms": v * v, "geometric": math.log(v) if v > 0 else 0.0,
              "harmonic": 1.0 / v if v > 0 else 0.0}[method]
    n = len(vals)
    if method == "rms":
        return math.sqrt(t / n)
    if method == "geometric":
        try:
            return math.exp(t / n)
        except OverflowError:  # the C library's exp gives inf
            return math.inf
    return n / t if method == "harmonic" else t / n


def median(vals):
    # -0 below +0, so that the middle one is one value whatever the order.
    s = sorted(vals, key=lambda v: (v, math.copysign(1.0, v)))
    n = len(s)
    if n % 2:
        return s[n // 2]
    m = (s[n // 2 - 1] + s[n // 2]) / 2
    return m if math.isfinite(m) else s[n // 2 - 1] / 2 + s[n // 2] / 2


def mode(texts):
    """The most frequent decimal value of the texts, of tied ones the
    smallest, as the double its text reads as (a zero as +0)."""
    count = {}
    for t in texts:
        v = decimal.Decimal(t.decode("ascii"))
        count[v] = count.get(v, 0) + 1
    best = max(count.values())
    v = float(min(k for k, n in count.items() if n == best))
    return 0.0 if v == 0 else v


def nearest(rows, d, dec):
    """rows: (depth in the frame, value) of the window's rows holding one, in
    file order; d: the output depth in the frame."""
    def rank(i):
        x = rows[i][0]
        dist = d - x if x <= d else x - d
        real = -x if dec else x  # the depth as written: the smaller is the shallower
        return (dist, real, i)   # nearest, then shallower, then first in the file
    return rows[min(range(len(rows)), key=rank)][1] if rows else None


def linear(valid, xs, d, interval):
    """valid: (depth in the frame, value) of the rows holding one, in file
    order, xs their depths; d: the output depth in the frame."""
    j = bisect.bisect_left(xs, d)  # the first at or above d
    if j == len(xs) or j == 0 and xs[0] != d:
        return None
    if xs[j] == d:
        return valid[j][1]
    ia = bisect.bisect_left(xs, xs[j - 1])  # of the rows at the depth below, the first
    (xa, va), (xb, vb) = valid[ia], valid[j]
    if d - xa > interval or xb - d > interval:
        return None
    r = va + (d - xa) * ((vb - va) / (xb - xa))
    if not math.isfinite(r):
        t = (d - xa) / (xb - xa)
        r = va * (1 - t) + vb * t
    return r if math.isfinite(r) else None


def result(method, vals, win=None, j=0, whole=None):
    """Column j's result in window win."""
    if method == "mode":
        return mode(win.texts[j]) if vals else None
    if method == "nearest":
        return nearest(win.pts[j], win.df, whole.dec)
    if method == "linear":
        return linear(whole.valid[j], whole.xs[j], win.df, whole.interval)
    if not vals:
        return None
    if method == "min":
        r = min(vals)  # the first of equal ones, as the run keeps
    elif method == "max":
        r = max(vals)
    elif method == "median":
        r = median(vals)
    else:
        r = summed(method, vals)
        if r == "nonpositive":
            return None
    return r if math.isfinite(r) else None


def numpy_point(method, win, j, whole):
    """nearest by a sort of the window's rows on (distance, depth, order);
    linear by np.interp over the first row at each depth, where a row lies
    within the interval on each side (None otherwise, or with no value)."""
    if method == "nearest":
        if not win.pts[j]:
            return None
        p = np.array(win.pts[j], dtype=np.float64)
        x = p[:, 0]
        real = -x if whole.dec else x
        order = np.lexsort((np.arange(len(x)), real, np.abs(x - win.df)))
        return float(p[order[0], 1])
    if not whole.valid[j]:
        return None
    if whole.np[j] is None:
        p = np.array(whole.valid[j], dtype=np.float64)
        xs, first = np.unique(p[:, 0], return_index=True)
        whole.np[j] = (xs, p[first, 1])
    xs, vs = whole.np[j]
    i = int(np.searchsorted(xs, win.df, side="left"))
    if i < len(xs) and xs[i] == win.df:
        return float(vs[i])
    if i == 0 or i == len(xs) or win.df - xs[i - 1] > whole.interval or xs[i] - win.df > whole.interval:
        return None
    return float(np.interp(win.df, xs, vs))


def numpy_value(method, vals, win, j, whole):
    if method in ("nearest", "linear"):
        return numpy_point(method, win, j, whole)
    x = np.array(vals, dtype=np.float64)
    if method == "mean":
        return float(np.mean(x))
    if method == "rms":
        return float(np.sqrt(np.mean(x * x)))
    if method == "geometric":
        return None if (x <= 0).any() else float(np.exp(np.mean(np.log(x))))
    if method == "harmonic":
        return None if (x <= 0).any() else float(len(x) / np.sum(1 / x))
    return float({"min": np.min, "max": np.max, "median": np.median}[method](x))


def run(exe, path, work, methods_of, args):
    out = os.path.join(work, "out.las")
    if os.path.exists(out):
        os.unlink(out)
    # --las: a file of the depth alone gives no --method, and is still a LAS run.
    p = subprocess.run([exe, "--las"] + args + [path, out], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p, out


def check(exe, path, work, label, methods_of, args, grid, failures, stats):
    """methods_of: the method of each written curve (in ~C order)."""
    try:
        exp, names, wins, whole = windows(path, grid)
    except ref.Defect:
        return "refused"  # las_reference checks the refusals themselves
    except Skipped:
        return "skipped (text curves)"
    if grid:
        args = ["--step", repr(grid[0]), "--interval", repr(grid[1])] + args
    p, out = run(exe, path, work, methods_of, args)
    if p.returncode != 0 or p.stdout:
        failures.append("%s: status %d: %s" % (label, p.returncode, p.stderr.decode("utf-8", "replace").strip()))
        return "failed"
    _, got_names, rows = ref.output_rows(out)
    if got_names != exp["names"] or len(rows) != len(wins):
        failures.append("%s: names %s and %d rows, expected %s and %d" % (label, got_names, len(rows),
                                                                         exp["names"], len(wins)))
        return "failed"
    null = exp["null"].decode("latin-1")
    half_unit = 0.5 * 10.0 ** -exp["decimals"]
    for i, (got, win) in enumerate(zip(rows, wins)):
        want = [ref.fixed(win.d, exp["ddec"])]
        for j, v in enumerate(win.vals):
            r = result(methods_of[j], v, win, j, whole)
            want.append(null if r is None else ref.fixed(r, exp["decimals"]))
        have = [g.decode("latin-1") for g in got]
        if have != want:
            failures.append("%s: row %d is %s, expected %s" % (label, i, have, want))
            return "failed"
        if np is None:
            continue
        for j, v in enumerate(win.vals):
            if (not v and methods_of[j] != "linear") or methods_of[j] == "mode":  # numpy has no mode of decimals
                continue
            nv = numpy_value(methods_of[j], v, win, j, whole)
            text = have[1 + j]
            if nv is None or not math.isfinite(nv):
                if text != null:
                    failures.append("%s: row %d, column %d: %s where numpy has none" % (label, i, j + 1, text))
                    return "failed"
                continue
            stats["numpy"] += 1
            if text == null or abs(float(text) - nv) > half_unit + 1e-12 * abs(nv):
                failures.append("%s: row %d, column %d: %s, numpy %r" % (label, i, j + 1, text, nv))
                return "failed"
    return "checked"


def items_of(line, dlm, n):
    """A data line's n items, (text, quoted) pairs, as ref.row_items reads
    them; None when the line needs more than that (numbers that touch)."""
    items = ref.row_items(line, dlm)
    if dlm in (b"COMMA", b"TAB") and len(items) == n + 1 and items[-1] == (b"", False):
        items = items[:-1]
    return items if len(items) == n else None


def mode_expected(path):
    """What --method mode writes for a file that holds text curves, every
    curve written: per output row its depth's text and, per curve, None
    (NULL), the text chosen (bytes) of a text curve, or the number of a
    numeric curve's mode. None for a file without text curves (or refused,
    or wrapped); "touch" for one whose numbers touch, not modelled here."""
    try:
        exp = ref.expected(path, None)
        lines, a_line, curves, names, info = ref.read_las(path, las3=True)
    except ref.Defect:
        return None
    las3 = info.get("las3")
    if info.get(b"WRAP", (b"NO", 0))[0].upper() == b"YES":
        return None
    dlm = las3["dlm"] if las3 else b"LAS2"
    n = len(curves)
    every = ref.rows_by_rules(lines, a_line + 1, las3["end"] if las3 else len(lines) + 1, n, dlm)
    kinds = ref.curve_kinds(las3["formats"] if las3 else [None] * (n - 1), every)
    if "text" not in kinds:
        return None
    toks = []
    for no, _, _ in every:
        items = items_of(lines[no - 1], dlm, n)
        if items is None:
            return "touch"
        toks.append(items[1:])
    null_v = ref.number(info[b"NULL"][0]) if b"NULL" in info else ref.SENTINEL_NULL

    def is_null(t, quoted):
        if t == b"":
            return True
        if quoted:
            return False
        x = ref.number(t)
        return ref.is_text_null(t) if x is None else x == null_v

    depths = [r[1] for r in every]
    dec = any(b < a for a, b in zip(depths, depths[1:]))
    xs = [-x if dec else x for x in depths]
    step = abs(exp["step"])
    half = step / 2
    sf = -depths[0] if dec else depths[0]
    rows = []
    for k, (d, _) in enumerate(exp["rows"]):
        df = sf + float(k) * step
        if dec:
            a, b = bisect.bisect_right(xs, df - half), bisect.bisect_right(xs, df + half)
        else:
            a, b = bisect.bisect_left(xs, df - half), bisect.bisect_left(xs, df + half)
        vals = []
        for c in range(n - 1):
            held = [tq for tq in (r[c] for r in toks[a:b]) if not is_null(*tq)]
            if not held:
                vals.append(None)
            elif kinds[c] == "text":
                count = {}
                for tx, _ in held:
                    count[tx] = count.get(tx, 0) + 1
                top = max(count.values())
                vals.append(min(tx for tx, m in count.items() if m == top))
            else:
                vals.append(mode([tx for tx, _ in held]))
        rows.append((ref.fixed(d, exp["ddec"]), vals))
    return {"exp": exp, "names": names, "curves": curves, "kinds": kinds, "dlm": dlm, "las3": las3,
            "rows": rows}


def text_mode(exe, path, work, failures):
    """--method mode on a file that holds text curves (mode_expected), the
    output read back item by item. None for a file without text curves."""
    m = mode_expected(path)
    if m is None:
        return None
    if m == "touch":
        return "skipped (numbers that touch)"
    exp, las3, n = m["exp"], m["las3"], len(m["curves"])
    out = os.path.join(work, "out.las")
    if os.path.exists(out):
        os.unlink(out)
    p = subprocess.run([exe, "--method", "mode", path, out], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    label = os.path.basename(path) + " --method mode (text curves)"
    if p.returncode != 0:
        failures.append("%s: status %d: %s" % (label, p.returncode, p.stderr.decode("utf-8", "replace").strip()))
        return "failed"
    got_lines = ref.split_lines(open(out, "rb").read())
    titles = [i for i, l in enumerate(got_lines) if l.lstrip(b" \t").startswith(b"~")]
    t = titles[las3["title_ordinal"]] if las3 else next(i for i in titles if got_lines[i].startswith(b"~A"))
    end = next((i for i in titles if i > t), len(got_lines))
    got = [items_of(l, m["dlm"], n) for l in got_lines[t + 1:end]]
    if len(got) != len(m["rows"]):
        failures.append("%s: %d rows, expected %d" % (label, len(got), len(m["rows"])))
        return "failed"
    for k, ((d, vals), row) in enumerate(zip(m["rows"], got)):
        want = [d.encode()] + [exp["null"] if v is None else v if isinstance(v, bytes)
                               else ref.fixed(v, exp["decimals"]).encode() for v in vals]
        have = [tx for tx, _ in row] if row else None
        if have != want:
            failures.append("%s: row %d is %s, expected %s" % (label, k, have, want))
            return "failed"
    return "checked (text curves)"

def main():
    exe, samples = sys.argv[1], sys.argv[2]
    if not os.path.isdir(samples):
        print("no sample folder %s: skipped" % samples)
        return 77
    failures = []
    tally = {}
    stats = {"numpy": 0}
    with tempfile.TemporaryDirectory() as work:
        for name in sorted(os.listdir(samples)):
            if not name.lower().endswith(".las"):
                continue
            path = os.path.join(samples, name)
            # LAS 3.0 files too: their text curves under mode.
            r = text_mode(exe, path, work, failures)
            if r:
                tally[r] = tally.get(r, 0) + 1
            try:
                _, _, curves, names, info = ref.read_las(path)
            except ref.Defect:
                continue
            n = len(curves) - 1
            step_v = ref.number(info[b"STEP"][0]) if b"STEP" in info else None
            grids = [None] + ([(abs(step_v) * 0.5, abs(step_v) * 2.5)] if step_v else [])
            for grid in grids:
                for m in METHODS:
                    label = "%s --method %s%s" % (name, m, " --step %r --interval %r" % grid if grid else "")
                    r = check(exe, path, work, label, [m] * n, ["--method", m], grid, failures, stats)
                    tally[r] = tally.get(r, 0) + 1
            # The curves take the methods in turn, each by its name.
            mixed = [METHODS[i % len(METHODS)] for i in range(n)]
            args = []
            for c, m in zip(names[1:], mixed):
                args += [b"--method", c + b"=" + m.encode()]  # the name's own bytes
            r = check(exe, path, work, name + " mixed", mixed, args, None, failures, stats)
            tally[r] = tally.get(r, 0) + 1

    for f in failures:
        print("FAIL", f)
    print(", ".join("%s %d" % kv for kv in sorted(tally.items())))
    if np is None:
        print("numpy cross-check skipped: %s has no numpy" % sys.executable)
    else:
        print("numpy cross-check: %d values" % stats["numpy"])
    if tally.get("checked", 0) == 0:
        print("FAIL no file was checked")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
