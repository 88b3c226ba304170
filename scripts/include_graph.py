#!/usr/bin/env python3
"""The include graph of src/ by folder: one line per edge "from -> to  count".
With --check, exits 1 when an edge goes between the two runs (classic, las)
or from platform up to either, when folders include each other in a cycle,
or when a quoted include climbs out of its folder ("../").

    scripts/include_graph.py [--check] [SRC_DIR]
"""
import collections
import os
import re
import sys

check = "--check" in sys.argv
args = [a for a in sys.argv[1:] if a != "--check"]
src = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
LAYER = {"platform": 0, "classic": 1, "las": 1, "main": 2}


def folder(rel):
    parts = rel.split("/")
    if len(parts) == 1:
        return "main"  # main.cpp and what sits beside it
    return "/".join(parts[:2]) if parts[0] == "classic" and len(parts) > 2 else parts[0]


edges, bad = collections.Counter(), []
for d, _, files in os.walk(src):
    for f in sorted(files):
        path = os.path.join(d, f)
        rel = os.path.relpath(path, src)
        here = folder(rel)
        for m in re.finditer(r'^\s*#\s*include\s+"([^"]+)"', open(path, errors="replace").read(), re.M):
            inc = m.group(1)
            if inc.startswith(".."):
                bad.append("%s: includes %s" % (rel, inc))
                continue
            to = folder(inc) if "/" in inc else here
            if to != here:
                edges[(here, to)] += 1
            a, b = here.split("/")[0], to.split("/")[0]
            if a in LAYER and b in LAYER and a != b and LAYER[b] >= LAYER[a]:
                bad.append("%s: includes %s (%s -> %s)" % (rel, inc, a, b))
for (a, b), n in sorted(edges.items()):
    print("%-18s -> %-18s %d" % (a, b, n))
# A cycle between folders (a stage that includes its driver, which includes it).
graph = collections.defaultdict(set)
for a, b in edges:
    graph[a].add(b)


def cycle_from(start, node, seen):
    for nxt in sorted(graph[node]):
        if nxt == start:
            return [node, nxt]
        if nxt not in seen:
            seen.add(nxt)
            rest = cycle_from(start, nxt, seen)
            if rest:
                return [node] + rest
    return None


for start in sorted(graph):
    c = cycle_from(start, start, {start})
    if c and start == min(c):
        bad.append("cycle " + " -> ".join(c))
if check:
    for b in bad:
        print("FORBIDDEN " + b)
    sys.exit(1 if bad else 0)
