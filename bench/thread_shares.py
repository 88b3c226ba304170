#!/usr/bin/env python3
"""Where a run's time goes, by thread role, from a `perf record -e cpu-clock
-g` of one lasmean run (bench/profile.sh makes them).

  python3 bench/thread_shares.py PERF.DATA [TITLE]

For each role (the thread's name: lasmean, lasmean-scan, lasmean-fmt; a
thread left with the process's name is the run's own thread when its id is
the process's, else an unnamed helper) it prints the threads, their busy
seconds (the cpu-clock samples' periods summed), the share of the wall time
each of them was busy, and the busy seconds split by what was running:

  parse     scanning numbers and lines (the workers' product)
  windows   the classic state machine, the LAS window loop, the hand-off
            of numbers and rows to them
  format    number and row formatting
  copies    memcpy and memmove
  write()   the write system call (the writer's turn: one thread at a time)
  read()    read and pread
  futex     sleeping and waking: futex calls and the pthread and
            std::atomic wait paths around them
  kernel    any other kernel time (page faults, scheduling, exit)
  other     anything else (its largest symbols are named below the table)

A user-space sample is put in a column by its leaf symbol (the build keeps
no frame pointers, so the user part of a call chain is not complete), a
kernel sample by the system call in its chain. The names below are this
program's functions: a function that is renamed or added shows under other
until it is listed here.

The last line names the bound: of the run's thread, the writer's turn
(write() summed over every thread) and each helper role (its busy seconds
per thread), the one whose busy time is the largest share of the wall time.
"""

import collections
import re
import subprocess
import sys

USER = [  # (column, substrings of the symbol), the first match counts
    ("futex", ("futex", "pthread_cond", "pthread_mutex", "__lll_lock", "__atomic_wait", "__condvar",
               "sem_wait", "sem_post", "counting_semaphore")),
    ("copies", ("memcpy", "memmove", "memset")),
    ("format", ("format_", "DecimalCounter", "write_row", "con_count", "con_show_count", "out_rows")),
    ("parse", ("scan_float", "scan_plain16", "skip_kind_to", "scan_chunk", "scan_buffered", "scan_one",
               "lines_into", "parse_line", "plain_line", "parse_double", "mark_nulls", "read_chunk_rows",
               "read_rows", "from_chars", "swar", "classic::(anonymous namespace)::worker",
               "las::(anonymous namespace)::worker", "ChunkScheduler")),
    ("windows", ("data_pass", "step_row", "rows<", "next_number", "next_block", "next_row", "feed_",
                 "add_open", "add_rows", "advance", "emit", "Windows", "start_windows", "pool_row",
                 "complete_window", "holds_big", "window")),
]
KERNEL = [  # (column, substrings of a frame of the kernel chain)
    ("futex", ("futex",)),
    ("write()", ("ksys_write", "vfs_write", "__x64_sys_write", "do_writev", "__x64_sys_writev")),
    ("read()", ("ksys_read", "vfs_read", "ksys_pread64", "__x64_sys_pread64", "__x64_sys_read")),
]
COLUMNS = ["parse", "windows", "format", "copies", "write()", "read()", "futex", "kernel", "other"]

HEAD = re.compile(r"^(\S.*?)\s+(\d+)/(\d+)\s+([\d.]+):\s+(\d+)\s*$")
FRAME = re.compile(r"^\s+[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$")


def column(frames):
    """frames: [(symbol, dso)], leaf first."""
    if not frames:
        return "other", "[no frames]"
    sym, dso = frames[0]
    if "kernel" in dso:
        for sym_k, _ in frames:
            if not sym_k:
                continue
            for col, keys in KERNEL:
                if any(k in sym_k for k in keys):
                    return col, sym
        return "kernel", sym
    for col, keys in USER:
        if any(k in sym for k in keys):
            return col, sym
    return "other", sym


def samples(lines):
    """(comm, pid, tid, time, period ns, frames) for each sample."""
    head, frames = None, []
    for line in lines:
        m = HEAD.match(line)
        if m:
            if head:
                yield head + (frames,)
            head, frames = (m.group(1), int(m.group(2)), int(m.group(3)), float(m.group(4)), int(m.group(5))), []
            continue
        f = FRAME.match(line)
        if f and head:
            frames.append((f.group(1), f.group(2)))
    if head:
        yield head + (frames,)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    title = sys.argv[2] if len(sys.argv) > 2 else sys.argv[1]
    text = subprocess.run(["perf", "script", "-i", sys.argv[1], "-F", "comm,pid,tid,time,period,ip,sym,dso"],
                          capture_output=True, text=True, errors="replace", check=True).stdout
    busy = collections.defaultdict(lambda: collections.Counter())  # role -> column -> ns
    threads = collections.defaultdict(set)
    others = collections.Counter()
    t_lo, t_hi = None, None
    for comm, pid, tid, t, period, frames in samples(text.splitlines()):
        if not comm.startswith("lasmean"):
            continue  # perf's own process before it executes the program
        role = comm
        if comm == "lasmean":
            role = "lasmean (the run's thread)" if tid == pid else "lasmean (helpers, unnamed)"
        col, sym = column(frames)
        busy[role][col] += period
        threads[role].add(tid)
        if col == "other":
            others[sym] += period
        t_lo = t if t_lo is None else min(t_lo, t)
        t_hi = t if t_hi is None else max(t_hi, t)
    if t_lo is None:
        sys.exit("thread_shares: no sample of lasmean in %s" % sys.argv[1])
    wall = t_hi - t_lo
    cpu = sum(sum(c.values()) for c in busy.values()) / 1e9
    print("%s: wall %.3f s (first to last sample), CPU %.3f s, %d threads" %
          (title, wall, cpu, sum(len(s) for s in threads.values())))
    print("%-28s %3s %7s %6s" % ("role", "n", "busy s", "share") + "".join("%9s" % c for c in COLUMNS))
    order = sorted(busy, key=lambda r: (not r.endswith("thread)"), r))
    shares = {}
    for role in order:
        c, n = busy[role], len(threads[role])
        b = sum(c.values()) / 1e9
        shares[role] = b / n / wall if wall > 0 else 0
        print("%-28s %3d %7.3f %6.2f" % (role, n, b, shares[role]) + "".join("%9.3f" % (c[k] / 1e9) for k in COLUMNS))
    written = sum(c["write()"] for c in busy.values()) / 1e9
    shares["the writer's turn (write() of all threads)"] = written / wall if wall > 0 else 0
    top = [(s, v) for s, v in others.most_common(4) if v / 1e9 >= 0.005]
    if top:
        print("other: " + ", ".join("%s %.3f s" % (s, v / 1e9) for s, v in top))
    ranked = sorted(shares.items(), key=lambda kv: -kv[1])
    line = "bound: %s, busy %.0f%% of the wall time" % (ranked[0][0], 100 * ranked[0][1])
    if len(ranked) > 1:
        line += " (next: %s, %.0f%%)" % (ranked[1][0], 100 * ranked[1][1])
    print(line)
    print("(share: busy seconds per thread of the role / wall; per thread for helpers)")
    if ranked[0][1] < 0.6:
        print("(no role was busy for most of the wall time: its threads waited, for one another or, on a"
              " loaded machine, for a core)")


if __name__ == "__main__":
    main()
