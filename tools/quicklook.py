#!/usr/bin/python3
"""Quick-look plot of a lasmean run: one panel per curve, depth downward as
well logs are drawn, the input curve and the averaged output over it.

    tools/quicklook.py IN.las OUT.las -o plot.png

Both files are read with the program's own header rules: the data rows
follow the first line that begins with "~A", and are read as a stream of
numbers, one depth and one value per curve each. The number of curves is
that of the output's column-title line; the input's curve names are taken
from the lines behind its depth-curve line (" DEP" at column 1).
Needs matplotlib (Debian: python3-matplotlib).
"""
import argparse
import re
import sys

NUMBER = re.compile(rb"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")


def read_las(path):
    """Returns (header lines, curve names from the header, numbers of the data section)."""
    with open(path, "rb") as f:
        raw = f.read().split(b"\x1a", 1)[0]  # Ctrl-Z ends the text
    lines = raw.replace(b"\r\n", b"\n").split(b"\n")
    header, names = [], []
    for i, line in enumerate(lines):
        if line[:2] == b"~A":
            title = line.decode("cp866", "replace").split()[1:]
            data = b"\n".join(lines[i + 1:])
            return header, names, title, [float(m) for m in NUMBER.findall(data)]
        header.append(line)
        if line[1:4] == b"DEP":
            for curve in lines[i + 1:]:
                if curve[:1] == b"~":
                    break
                names.append(curve.decode("cp866", "replace").split(".")[0].split(":")[0].strip() or "?")
    return header, names, [], []


def rows(numbers, kp):
    n = len(numbers) // (kp + 1)
    return [numbers[i * (kp + 1):(i + 1) * (kp + 1)] for i in range(n)]


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("-o", "--png", required=True, help="the PNG file to write")
    args = ap.parse_args(argv)
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("quicklook: matplotlib is missing (Debian: apt-get install python3-matplotlib)", file=sys.stderr)
        return 77

    _, in_names, _, in_numbers = read_las(args.input)
    _, _, out_title, out_numbers = read_las(args.output)
    kp = len(out_title) - 1  # "DEPTH.M W P ..."
    if kp < 1:
        print("quicklook: %s has no column-title line of lasmean" % args.output, file=sys.stderr)
        return 1
    in_rows, out_rows = rows(in_numbers, kp), rows(out_numbers, kp)
    fig, axes = plt.subplots(1, kp, sharey=True, figsize=(2.2 * kp + 1, 7), squeeze=False)
    for c, ax in enumerate(axes[0]):
        name = in_names[c] if c < len(in_names) else out_title[c + 1]
        ax.plot([r[c + 1] for r in in_rows], [r[0] for r in in_rows], color="0.6", lw=0.8, label="input")
        ax.plot([r[c + 1] for r in out_rows], [r[0] for r in out_rows], color="tab:red", lw=1.4,
                marker=".", ms=3, label="averaged")
        ax.set_title("%s (%s)" % (name, out_title[c + 1]))
        ax.grid(True, lw=0.3)
    axes[0][0].invert_yaxis()  # depth downward
    axes[0][0].set_ylabel("depth, m")
    axes[0][0].legend(loc="lower left", fontsize="small")
    fig.tight_layout()
    fig.savefig(args.png, dpi=90, metadata={"Description": "lasmean quick-look: %d panels" % kp})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
