#!/usr/bin/env python3
"""The measuring half of bench/speed.sh, which builds the programs, makes the
files and then runs this with their paths (see there for what it prints).

Every time is the median of rounds in which each command of a section runs
once, in a fixed order, after a warm-up round, so that a shared machine's
drift falls on all of them alike; ratios are taken between commands of the
same rounds, and the range of the per-round ratios is printed beside them.
A run is timed from its fork to its reaping, with its output file removed
before it (not timed) and standard output to /dev/null (so the classic
run's console writes every count). Peak RSS and the most threads a run had
at once come from one more run of each command under GNU time, while this
script polls /proc for the program's threads. LASMEAN_THREADS of the
caller's environment is not handed on: only the scaling section sets it.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1e6  # throughput: input bytes / 1e6 per second
KEYS = ("classic a", "LAS a", "classic b", "LAS b")
NAMES = {"classic a": "classic averaging (a)", "LAS a": "LAS averaging (a)",
         "classic b": "classic pass-through (b)", "LAS b": "LAS pass-through (b)"}
TARGETS = {  # ceiling time / run time, and LAS speed / classic speed for a and b
    "all": {"classic a": 4, "LAS a": 4, "classic b": 2, "LAS b": 2, "a": 1, "b": 1},
    "2 cores": {"classic a": 1.5, "LAS a": 1.5, "classic b": 1, "LAS b": 1, "a": 1, "b": 1},
}
RSS_LIMIT_MB = {"classic a": 8, "classic b": 8, "LAS a": 16, "LAS b": 16}
NO_SLOWER = 0.97  # before time / new time
BASE_ENV = {k: v for k, v in os.environ.items() if k != "LASMEAN_THREADS"}


class Cmd:
    """A command line; the output files it makes (removed before each run),
    environment added, the CPUs it is held to (taskset -c), and the file
    piped into it by cat. status: the exit status it must end with (None:
    any, the same for both builds of a comparison)."""

    def __init__(self, label, argv, outs=(), env=None, cpus=None, pipe_from=None, status=0):
        self.label, self.argv, self.outs = label, list(argv), list(outs)
        self.env, self.cpus, self.pipe_from, self.status = env or {}, cpus, pipe_from, status
        self.last_err = ""


class Run:
    def __init__(self, wall, status, rss_kb=0, threads=0):
        self.wall, self.status, self.rss_kb, self.threads = wall, status, rss_kb, threads


def run_once(c, probe=False):
    """One run of c, timed. probe: under GNU time for the peak RSS (wait4's
    own figure for a child of this script would count the copy of the Python
    process that the child is until it executes the program), polling the
    program's threads in /proc meanwhile; its time is not used."""
    for o in c.outs:
        try:
            os.unlink(o)
        except FileNotFoundError:
            pass
    env = dict(BASE_ENV)
    env.update(c.env)
    pin = ["taskset", "-c", c.cpus] if c.cpus else []
    err = tempfile.TemporaryFile()
    rss = tempfile.NamedTemporaryFile(mode="r") if probe else None
    argv = (["/usr/bin/time", "-f", "%M", "-o", rss.name] if probe else []) + pin + c.argv
    t0 = time.perf_counter()
    cat = None
    stdin = subprocess.DEVNULL
    if c.pipe_from:
        cat = subprocess.Popen(pin + ["cat", c.pipe_from], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        stdin = cat.stdout
    p = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=err, env=env)
    if cat:
        cat.stdout.close()
    threads = 0
    if probe:
        # The program is GNU time's child (taskset executes it in place).
        children = "/proc/%d/task/%d/children" % (p.pid, p.pid)
        while True:
            pid, status, _ = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            try:
                with open(children) as fh:
                    for kid in fh.read().split():
                        threads = max(threads, len(os.listdir("/proc/%s/task" % kid)))
            except OSError:
                pass  # not started yet, or already gone
            time.sleep(0.0002)
    else:
        _, status, _ = os.wait4(p.pid, 0)
    if cat:
        cat.wait()
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    err.seek(0)
    c.last_err = err.read().decode("utf-8", "replace")
    rss_kb = 0
    if probe:
        words = rss.read().split()
        rss_kb = int(words[-1]) if words and words[-1].isdigit() else 0
    return Run(wall, p.returncode, rss_kb, threads)


def checked(c, run):
    if c.status is not None and run.status != c.status:
        shown = " ".join(c.argv)
        if c.pipe_from:
            shown = "cat %s | %s" % (c.pipe_from, shown)
        sys.exit("speed: `%s` ended with status %d\n%s" % (shown, run.status, c.last_err[:2000]))
    return run


def progress(r, n):
    """The rounds done so far, on a terminal only."""
    if sys.stderr.isatty():
        text = "  round %d of %d done" % (r, n) if r else "  warm-up round done"
        print(text if r < n else " " * 30, file=sys.stderr, end="\r", flush=True)


def rounds(groups, n):
    """n rounds after a warm-up round. groups: lists of commands, each run in
    order, the order reversed in every other round (so that within a pair
    neither always meets the other's output being written back); a single
    command is a group of one. {label: [Run]}."""
    got = {c.label: [] for g in groups for c in g}
    for r in range(n + 1):
        for g in groups:
            for c in (g if r % 2 else g[::-1]):
                run = checked(c, run_once(c))
                if r:
                    got[c.label].append(run)
        progress(r, n)
    return got


def probe(c):
    return checked(c, run_once(c, probe=True))


def med(runs):
    return statistics.median(x.wall for x in runs)


def spread(num, den):
    """The per-round ratios num / den of the times, as "lo-hi"."""
    rs = [a.wall / b.wall for a, b in zip(num, den)]
    return "%.2f-%.2f" % (min(rs), max(rs))


def stop_depth(path):
    """The whole metres of the STOP item of gen_las's header: the classic
    run's END for that file."""
    with open(path, "rb") as fh:
        for line in fh:
            if line.lstrip().startswith(b"STOP"):
                return str(int(float(line.split(b":")[0].split()[-1])))
            if line.startswith(b"~A"):
                break
    sys.exit("speed: %s has no STOP item" % path)


def out(line=""):
    print(line, flush=True)


class Bench:
    def __init__(self, a):
        self.a = a
        self.size = os.path.getsize(a.file)
        self.cpus = sorted(os.sched_getaffinity(0))
        self.usable = len(self.cpus)
        self.two = "%d,%d" % (self.cpus[0], self.cpus[1]) if self.usable >= 2 else None
        self.misses = []  # the judged lines that fall short

    def mbs(self, runs):
        return self.size / MB / med(runs)

    def judge(self, what, x, goal):
        if x >= goal:
            return "yes"
        self.misses.append(what)
        return "no"

    def workloads(self, prog, inp, tag, **kw):
        """The four runs on inp, labelled tag + key."""
        end = stop_depth(inp)
        oa, ob = os.path.join(self.a.dir, "speed-a.out"), os.path.join(self.a.dir, "speed-b.out")
        args = {
            "classic a": [inp, oa, "1000", end, "5", "1", "0.2"],
            "LAS a": ["--interval", "1", "--step", "0.2", inp, oa],
            "classic b": [inp, ob, "1000", end, "5", "0.1", "0.1"],
            "LAS b": ["--interval", "0.1", "--step", "0.1", inp, ob],
        }
        return {tag + k: Cmd(tag + k, [prog] + args[k], [oa if k.endswith("a") else ob], **kw) for k in KEYS}

    def targets(self):
        """The issue's ratios, all cores and two cores in the same rounds.
        Returns the probes of the runs with all cores (for the memory table)."""
        a, f = self.a, self.a.file
        settings = [("all", None)] + ([("2 cores", self.two)] if self.two else [])
        judged = {"all": self.usable >= 15, "2 cores": True}
        cmds = {}
        for s, pin in settings:
            cmds[s + "|wc"] = Cmd(s + "|wc", ["wc", "-l", f], cpus=pin)
            cmds[s + "|ceiling"] = Cmd(s + "|ceiling", [a.ceiling, f], cpus=pin)
            cmds.update(self.workloads(a.lasmean, f, s + "|", cpus=pin))
        out("the targets: a = interval 1, step 0.2; b = interval = step = 0.1; x = ceiling time / run time")
        out("all: no taskset; 2 cores: taskset -c %s on every command, the ceiling and wc -l too" % self.two)
        out("(%d commands x %d rounds)" % (len(cmds), a.runs))
        t = rounds([[c] for c in cmds.values()], a.runs)
        probes = {label: probe(c) for label, c in cmds.items() if label.split("|")[1] in KEYS}
        out("%-8s %-27s %7s %8s %8s %11s %7s %4s %7s" %
            ("setting", "run", "s", "MB/s", "x", "rounds' x", "target", "met", "threads"))
        for s, _ in settings:
            ceil = t[s + "|ceiling"]

            def line(what, secs, mbs, x, rng, goal=None, threads=""):
                met = ""
                if goal is not None and judged[s]:
                    met = self.judge("%s: %s" % (s, what), x, goal)
                out("%-8s %-27s %7s %8s %8.2f %11s %7s %4s %7s" %
                    (s, what, secs, mbs, x, rng, ">= %g" % goal if met else "", met, threads))

            for key, what in (("wc", "wc -l (read limit)"), ("ceiling", "parse ceiling (1 thread)")):
                r = t[s + "|" + key]
                line(what, "%.3f" % med(r), "%.1f" % self.mbs(r), med(ceil) / med(r),
                     spread(ceil, r) if key == "wc" else "")
            for k in KEYS:
                r = t[s + "|" + k]
                line(NAMES[k], "%.3f" % med(r), "%.1f" % self.mbs(r), med(ceil) / med(r), spread(ceil, r),
                     TARGETS[s][k], probes[s + "|" + k].threads)
            for w in ("a", "b"):
                c, las = t[s + "|classic " + w], t[s + "|LAS " + w]
                line("LAS / classic, " + w, "", "", med(c) / med(las), spread(c, las), TARGETS[s][w])
        if not judged["all"]:
            out("(the all-cores targets are the issue's for a 15-core machine: not judged on %d cores)" % self.usable)
        if self.two:
            over = ["%s %d" % (k, probes["2 cores|" + k].threads) for k in KEYS if probes["2 cores|" + k].threads > 2]
            if over:
                out("note: on 2 cores these runs had more threads than cores (%s): the thread counts do not follow"
                    " the affinity" % ", ".join(over))
        out()
        return {k: probes["all|" + k] for k in KEYS}

    def scaling(self):
        """Throughput with LASMEAN_THREADS = 1, 2, 4, 8 (those below the
        usable cores) and unset. Returns (the N = 1 probes or None, whether
        the build honours the variable)."""
        a, f = self.a, self.a.file
        ns = [n for n in (1, 2, 4, 8) if n < self.usable]
        cmds = {}
        for n in ns:
            cmds.update(self.workloads(a.lasmean, f, "%d|" % n, env={"LASMEAN_THREADS": str(n)}))
        cmds.update(self.workloads(a.lasmean, f, "all|"))
        out("scaling: input MB/s with LASMEAN_THREADS=N, all %d cores available ('all': the variable unset);" %
            self.usable)
        out("(x) against N = 1; [t] the most threads the run had at once")
        out("(%d commands x %d rounds)" % (len(cmds), a.runs))
        t = rounds([[c] for c in cmds.values()], a.runs)
        sp = {label: probe(c) for label, c in cmds.items()}
        base = "1" if ns else "all"
        out("%6s" % "N" + "".join("%24s" % k for k in KEYS))
        for n in [str(n) for n in ns] + ["all"]:
            cells = ["%.1f (%.2f) [%d]" % (self.mbs(t[n + "|" + k]), med(t[base + "|" + k]) / med(t[n + "|" + k]),
                                           sp[n + "|" + k].threads) for k in KEYS]
            out("%6s" % (n if n != "all" else "%d all" % self.usable) + "".join("%24s" % c for c in cells))
        # A budget of N cores is the run's own thread and N - 1 helpers (0 and 1: the run's thread alone).
        over = [n for n in ns if any(sp["%d|%s" % (n, k)].threads > max(1, n) for k in KEYS)]
        same = all(len({sp["%s|%s" % (n, k)].threads for n in ns + ["all"]}) == 1 for k in KEYS)
        if not over:
            out("LASMEAN_THREADS is honoured: no run had more threads than N")
        elif same:
            out("LASMEAN_THREADS is NOT honoured by this build: whatever N, the runs had %s threads;" %
                ", ".join(str(sp["all|" + k].threads) for k in KEYS))
            out("so every row runs the build's own thread counts, and the rows differ by the machine's noise alone")
        else:
            n = over[0]
            out("LASMEAN_THREADS is NOT kept by this build: with LASMEAN_THREADS=%d the runs had %s threads" %
                (n, ", ".join(str(sp["%d|%s" % (n, k)].threads) for k in KEYS)))
        out()
        return ({k: sp["1|" + k] for k in KEYS} if ns else None), not over

    def memory(self, at_all, at_one, honoured):
        small = self.a.small_file
        rows = []
        if at_one:
            rows.append(("N = 1" + ("" if honoured else " (not kept)"), at_one))
        rows.append(("N = all", at_all))
        sp = {label.split("|")[1]: probe(c) for label, c in self.workloads(self.a.lasmean, small, "small|").items()}
        rows.append(("N = all, the %.0f MB file" % (os.path.getsize(small) / MB), sp))
        out("peak RSS, MB (KB / 1024), 5 curves" + "".join("%11s" % k for k in KEYS) + "   limit      met")
        for what, ps in rows:
            ok = all(ps[k].rss_kb / 1024 <= RSS_LIMIT_MB[k] for k in KEYS)
            if not ok:
                self.misses.append("peak RSS, " + what)
            out("  %-33s" % what + "".join("%11.2f" % (ps[k].rss_kb / 1024) for k in KEYS) +
                "   8 / 16  %6s" % ("yes" if ok else "no"))
        out("  (memory may grow with the threads, never with the file)")
        out()

    def no_slower(self):
        """The new build against the before build, the two in the same rounds,
        which of them first alternating from round to round."""
        a, f = self.a, self.a.file
        if not a.before:
            out("no slower than before: skipped (give --before LASMEAN or --before-rev REV)")
            return
        o = os.path.join(a.dir, "speed-ns.out")
        one = str(self.cpus[0])
        end = stop_depth(f)
        cases = [  # (what, argv after the program, keywords of Cmd)
            ("1 core (taskset -c %s), classic a" % one, [f, o, "1000", end, "5", "1", "0.2"], {"cpus": one}),
            ("1 core (taskset -c %s), LAS a" % one, ["--interval", "1", "--step", "0.2", f, o], {"cpus": one}),
            ("pipe (cat | /dev/stdin), classic a", ["/dev/stdin", o, "1000", end, "5", "1", "0.2"],
             {"pipe_from": f}),
            ("pipe (cat | /dev/stdin), LAS a", ["--interval", "1", "--step", "0.2", "/dev/stdin", o],
             {"pipe_from": f}),
        ]
        for path in a.long_runs:  # bench/long_runs.sh's commands; any status, the same for both
            name = os.path.basename(path).rsplit(".", 1)[0].replace("_", " ")
            cases.append(("long runs: %s, file" % name, [path, o, "100", "101", "1", "0.1", "0.1"],
                          {"status": None}))
            cases.append(("long runs: %s, pipe" % name, ["/dev/stdin", o, "100", "101", "1", "0.1", "0.1"],
                          {"status": None, "pipe_from": path}))
        small = [("small: %s, classic" % os.path.basename(a.example), [a.example, o, "1002", "1040", "3", "1", "0.2"],
                  {}),
                 ("small: %s, LAS" % os.path.basename(a.example), ["--interval", "1", "--step", "0.2", a.example, o],
                  {})]
        for s in a.samples:
            small.append(("small: %s (%.1f kB), LAS" % (os.path.basename(s), os.path.getsize(s) / 1e3),
                          ["--las", s, o], {}))
        out("no slower than before: before time / new time, at least %.2f; both builds in the same rounds" % NO_SLOWER)
        out("%-60s %9s %9s %7s %11s %4s" % ("", "before s", "new s", "b / n", "rounds' b/n", "met"))
        # An even number of rounds, so that each build goes first as often as the other.
        for group, n in ((cases, a.runs + a.runs % 2), (small, a.small_runs + a.small_runs % 2)):
            pairs = [(what, Cmd(what + "|before", [a.before] + args, [o], **kw),
                      Cmd(what + "|new", [a.lasmean] + args, [o], **kw)) for what, args, kw in group]
            t = rounds([[b, nw] for _, b, nw in pairs], n)
            for what, b, nw in pairs:
                rb, rn = t[b.label], t[nw.label]
                x = med(rb) / med(rn)
                note = ""
                sb, sn = sorted({r.status for r in rb}), sorted({r.status for r in rn})
                if sb != sn:
                    note = "  (statuses: before %s, new %s)" % (sb, sn)
                    self.misses.append("no slower: %s, statuses" % what)
                out("%-60s %9.4f %9.4f %7.2f %11s %4s%s" %
                    (what, med(rb), med(rn), x, spread(rb, rn), self.judge("no slower: " + what, x, NO_SLOWER),
                     note))
        out("(on this shared machine a figure below %.2f asks for a rerun before it is called a loss)" % NO_SLOWER)


def main():
    ap = argparse.ArgumentParser(description="the measuring half of bench/speed.sh")
    ap.add_argument("--lasmean", required=True)
    ap.add_argument("--ceiling", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--file", required=True)
    ap.add_argument("--rows", type=int, required=True)
    ap.add_argument("--small-file", required=True)
    ap.add_argument("--before")
    ap.add_argument("--before-label", default="")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--small-runs", type=int, default=30)
    ap.add_argument("--example", required=True)
    ap.add_argument("--samples", nargs="*", default=[])
    ap.add_argument("--long-runs", nargs="*", default=[])
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    b = Bench(a)
    model = "?"
    with open("/proc/cpuinfo") as fh:
        for line in fh:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    load0 = os.getloadavg()[0]
    t0 = time.monotonic()
    out("lasmean speed: %s; before: %s" % (a.lasmean, "%s (%s)" % (a.before, a.before_label) if a.before else "none"))
    out("machine: %d usable cores (affinity), %d online, %s; load %.2f at start" %
        (b.usable, os.cpu_count(), model, load0))
    out("file: %s, %.1f MB, %d rows x 5 curves; %d rounds, medians" % (a.file, b.size / MB, a.rows, a.runs))
    out()
    at_all = b.targets()
    at_one, honoured = b.scaling()
    b.memory(at_all, at_one, honoured)
    b.no_slower()
    load1 = os.getloadavg()[0]
    out()
    out("load %.2f at start, %.2f at end%s; %.0f s" %
        (load0, load1, ": the figures come from a loaded machine" if max(load0, load1) > 2 else "",
         time.monotonic() - t0))
    if b.misses:
        out("short of the mark: " + "; ".join(b.misses))
    sys.exit(1 if a.check and b.misses else 0)


if __name__ == "__main__":
    main()
