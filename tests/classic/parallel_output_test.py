#!/usr/bin/env python3
"""The classic run gives the same bytes whatever threads it has: its input
scanned ahead by workers or in turn, its output rows formatted by helper
threads or by the run's own, written in order. Generated files large enough
for several workers and many output batches, each hitting a rule of the
data pass that the output's hand-off must not disturb, run with
LASMEAN_THREADS = 0, 1, 2, 4 and 16: status, console, standard error and
output bytes must be the same in every run, and the output's rows those
the independent model in classic_reference.py computes.

    parallel_output_test.py LASMEAN
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import classic_reference as ref  # noqa: E402

BUDGETS = ["0", "1", "2", "4", "16"]


def header(strt, stop, step, curves):
    lines = ["~Version information",
             " VERS.                              2.0: LAS version 2.0",
             " WRAP.                               NO: One line per depth step",
             "~Well information",
             "  STRT.M %22s: Start depth" % strt,
             "  STOP.M %22s: Stop depth" % stop,
             "  STEP.M %22s: Step" % step,
             "  NULL.                         -999.25: Null value",
             "~Curve information",
             " DEPT.M                                : Depth"]
    lines += ["  C%d.U                                 : Curve %d" % (i, i) for i in range(curves)]
    lines.append("~A  DEPT" + "".join("      C%d" % i for i in range(curves)))
    return "\r\n".join(lines) + "\r\n"


def rows(first, step, n, curves, rng, gap=" ", eol="\r\n", null_every=0, text_at=-1, scale=1e-4):
    out = []
    for i in range(n):
        vals = ["%.4f" % (rng.randint(0, 9999999) * scale) for _ in range(curves)]
        if null_every and i % null_every == 3:
            vals[i % curves] = "-999.25"
        line = gap.join(["%.3f" % (first + i * step)] + vals)
        if i == text_at:
            line += " x1"
        out.append(line)
    return eol.join(out) + eol


def cases():
    rng = random.Random(22)
    c = []
    # Many windows, a few hundred batches, nulls among the values.
    c.append(("averaging with nulls", header("1000.000", "5999.900", "0.100", 5) +
              rows(1000, 0.1, 50000, 5, rng, null_every=7), ["5", "1000", "5999.9", "1", "0.2"]))
    c.append(("pass-through", header("1000.000", "4999.900", "0.100", 3) +
              rows(1000, 0.1, 40000, 3, rng), ["3", "1000", "4999.9", "0.1", "0.1"]))
    # An interval of no whole count of rows: a row before each few windows'
    # start is dropped, at a window's first slot.
    c.append(("drops at window starts", header("1000.000", "4999.900", "0.100", 2) +
              rows(1000, 0.1, 40000, 2, rng), ["2", "1000", "4999.9", "0.45", "0.15"]))
    # The end depth on a row: the last window shortened, written at its
    # start with step rows down to the end.
    c.append(("the end-depth row", header("1000.000", "4999.900", "0.100", 4) +
              rows(1000, 0.1, 40000, 4, rng), ["4", "1000", "3000.5", "1", "0.25"]))
    # Windows of 10 000 rows each, which go out as records of a batch's
    # most rows, in several batches.
    c.append(("windows of many rows", header("1000.000", "1002.900", "0.100", 1) +
              rows(1000, 0.1, 30, 1, rng), ["1", "1000", "1002.9", "1", "0.0001"]))
    # Rows before 540.6 with an interval of one input step: each is dropped
    # and stops for the diagnostic pause, which reads no key here.
    c.append(("the pause", header("539.000", "1538.900", "0.100", 1) +
              rows(539, 0.1, 10000, 1, rng), ["1", "540.6", "1500", "0.1", "0.1"]))
    c.append(("CR line ends and long blank runs", header("1000.000", "3999.900", "0.100", 5).replace("\r\n", "\r") +
              rows(1000, 0.1, 30000, 5, rng, gap=" " * 40, eol="\r"), ["5", "1000", "3999.9", "0.5", "0.1"]))
    # Values of 20 digits: rows wider than a batch's text holds at first.
    c.append(("wide values", header("1000.000", "3999.900", "0.100", 5) +
              rows(1000, 0.1, 30000, 5, rng, scale=1e13), ["5", "1000", "3999.9", "1", "0.2"]))
    # A text far into the data: the rows before it are written and counted,
    # then the message.
    c.append(("a text in the data", header("1000.000", "5999.900", "0.100", 5) +
              rows(1000, 0.1, 50000, 5, rng, text_at=41234), ["5", "1000", "5999.9", "1", "0.2"]))
    return c


def main():
    exe = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, text, args in cases():
            path = os.path.join(tmp, "in.las")
            with open(path, "wb") as f:
                f.write(text.encode("ascii"))
            exp = ref.expect(path, args)
            seen = None
            for budget in BUDGETS:
                out = os.path.join(tmp, "out.las")
                if os.path.exists(out):
                    os.remove(out)
                env = dict(os.environ, LASMEAN_THREADS=budget)
                r = subprocess.run([exe, path, out, args[1], args[2], args[0]] + args[3:], capture_output=True,
                                   stdin=subprocess.DEVNULL, env=env, timeout=120)
                body = open(out, "rb").read() if os.path.exists(out) else None
                got = (r.returncode, r.stdout, r.stderr, body)
                problem = None
                if seen is None:
                    seen = got
                    if "rows" in exp:
                        mark = body.find(b"\r\n~A DEPTH.M") if body else -1
                        data = body[body.find(b"\r\n", mark + 2) + 2:] if mark >= 0 else b""
                        lines = [x.decode("ascii") for x in data.split(b"\r\n")[:-1]]
                        if r.returncode != 0:
                            problem = "status %d, expected the model's %d rows" % (r.returncode, len(exp["rows"]))
                        elif lines != exp["rows"]:
                            bad = next((i for i, (a, b) in enumerate(zip(lines, exp["rows"])) if a != b),
                                       min(len(lines), len(exp["rows"])))
                            problem = "row %d of %d differs from the model's (%d rows)" % (
                                bad, len(lines), len(exp["rows"]))
                        elif len(lines) < 10:
                            problem = "only %d rows: the case tests nothing" % len(lines)
                    elif r.returncode == 0:
                        problem = "status 0; the model refuses: %s" % exp.get("refuse")
                    if name == "the pause" and "!!!!! kstr=1,k=0 hint=540.600000".encode() not in r.stdout:
                        problem = "no pause on the console"
                elif got != seen:
                    what = [w for w, a, b in zip(("status", "console", "standard error", "output"), got, seen)
                            if a != b]
                    problem = "differs from LASMEAN_THREADS=%s in its %s" % (BUDGETS[0], ", ".join(what))
                if problem:
                    failures += 1
                    print("%s, LASMEAN_THREADS=%s: %s" % (name, budget, problem))
            print("%s: %s" % (name, "ok" if not failures else "checked"))
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
