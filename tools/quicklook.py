#!/usr/bin/python3
"""Quick-look plot of a lasmean run: one panel per output curve, depth
downward as well logs are drawn, the input curve in grey and the averaged
output over it.

    lasmean-quicklook IN.las [IN2.las ...] OUT.las -o plot.png [--interval I]

With several inputs (a composite log, lasmean IN1 IN2 ... OUT) each panel
draws every input that holds its curve in a colour of its own, named in the
panel's legend, and the composite in red. Curves are matched to the inputs
by name without regard to case, as the LAS run matches them, and each
input's depths are converted into the output's unit (M; F, FT, FEET) so
that a run of --depth-unit or a composite of metres and feet plots in place.

Both files are read as LAS 2.0 text: sections begin with "~", the ~C lines
name the curves (mnemonic up to the first ".", unit up to the first blank
after it), the data follow the ~A line as a stream of numbers, one row per
curve count. Lines may end in CR LF, LF or CR; text is read as UTF-8, or as
code page 866 where it is not UTF-8. Values equal to a file's NULL are gaps.

The output of the seven-argument run names its curves W, P, N, R and S
(descriptions 1 to 5) and gives them no unit: those are the input's curves
in order, and their panels take the input's names and units. The output of
the LAS run keeps the curves' own names and units; a repeated mnemonic is
GR, GR:2, ... as LAS readers number them.

Needs matplotlib (Debian: python3-matplotlib). Run by another python3 that
lacks it, the tool hands itself to /usr/bin/python3.
"""
import argparse
import math
import os
import re
import sys

SYSTEM_PYTHON = "/usr/bin/python3"
TRIED = "LASMEAN_QUICKLOOK_TRIED"  # interpreters that lacked matplotlib, ":"-separated
NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")
CLASSIC_NAMES = ["W", "P", "N", "R", "S"]


class Las:
    def __init__(self):
        self.well = {}     # ~W mnemonic (upper case) -> (value text, unit); the first counts
        self.curves = []   # (mnemonic, unit, description), depth first
        self.numbers = []  # the data section as one stream of numbers
        self.title = []    # the words of the ~A line after "~A"


def decode(raw):
    try:
        return raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        return raw.decode("cp866")


def parse_line(line):
    """MNEM.UNIT VALUE : DESCRIPTION -> (mnemonic, unit, value, description).
    The mnemonic runs to the first ".", the unit from there to the first
    blank, the value to the first colon after that; a line without a "."
    before its colon has no unit (the seven-argument run writes its curves so)."""
    dot, colon = line.find("."), line.find(":")
    if dot < 0 or (0 <= colon < dot):
        head, _, desc = line.partition(":")
        return head.strip(), "", "", desc.strip()
    rest = line[dot + 1:]
    unit = re.match(r"\S*", rest).group()
    value, _, desc = rest[len(unit):].partition(":")
    if ":" in unit:  # "STEP.M:..." with no blank before the colon
        unit, _, tail = unit.partition(":")
        value, desc = "", tail + value
    return line[:dot].strip(), unit, value.strip(), desc.strip()


def read_las(path):
    with open(path, "rb") as f:
        raw = f.read().split(b"\x1a", 1)[0]  # Ctrl-Z ends the text of the DOS tool
    lines = re.split(r"\r\n|\r|\n", decode(raw))
    las, section = Las(), ""
    for i, line in enumerate(lines):
        stripped = line.lstrip()
        if stripped.startswith("~"):
            section = stripped[1:2].upper()
            if section == "A":
                las.title = stripped[2:].split()
                data = "\n".join(l for l in lines[i + 1:] if not l.lstrip().startswith("#"))
                las.numbers = [float(m) for m in NUMBER.findall(data)]
                break
            continue
        if not stripped or stripped.startswith("#"):
            continue
        mnem, unit, value, desc = parse_line(line)
        if section == "W" and mnem.upper() not in las.well:
            las.well[mnem.upper()] = (value, unit)
        elif section == "C" and mnem:
            las.curves.append((mnem, unit, desc))
    return las


def numbered(names):
    """GR, gr, GR -> GR, GR:2, GR:3: repeated mnemonics told apart regardless of case."""
    seen, out = {}, []
    for n in names:
        k = n.upper()
        seen[k] = seen.get(k, 0) + 1
        out.append(k if seen[k] == 1 else "%s:%d" % (k, seen[k]))
    return out


def number_or_none(text):
    m = NUMBER.match(text or "")
    return float(m.group()) if m else None


def columns(las, width):
    """The data as columns of `width` values; NULL values become NaN, so that
    matplotlib leaves a gap there."""
    null = number_or_none(las.well.get("NULL", ("",))[0])
    n = len(las.numbers) // width
    cols = [las.numbers[c:n * width:width] for c in range(width)]
    if null is not None:
        cols = [cols[0]] + [[math.nan if v == null else v for v in col] for col in cols[1:]]
    return cols


def is_classic(las):
    names = [c[0] for c in las.curves[1:]]
    return names == CLASSIC_NAMES[:len(names)] and all(
        c[2] == str(i + 1) and not c[1] for i, c in enumerate(las.curves[1:]))


def panels(inp, out):
    """One (name, output name, unit, input column, output column) per output
    curve, with the depth columns of both files and the depth unit."""
    in_width = max(len(inp.curves), 2)
    out_width = len(out.curves) if out.curves else len(out.title)
    if out_width < 2:
        raise ValueError("holds no curve after the depth")
    in_cols, out_cols = columns(inp, in_width), columns(out, out_width)
    in_index = {n: i for i, n in enumerate(numbered(c[0] for c in inp.curves))}
    classic = is_classic(out)
    # The LAS run's column names tell a chosen GR:2 from GR; where they do
    # not stand beside the curves one for one, the ~C order numbers them.
    keys = numbered(c[0] for c in out.curves)
    if len(out.title) == len(out.curves):
        keys = [t.upper() for t in out.title]
    found = []
    for k, (name, key) in enumerate(zip((c[0] for c in out.curves[1:]), keys[1:]), 1):
        i = k if classic else in_index.get(key)
        if i is not None and i < len(inp.curves):
            in_name, unit = inp.curves[i][0], inp.curves[i][1]
        else:
            in_name, unit = name, out.curves[k][1]
        if not classic:
            unit = out.curves[k][1]
        label = "%s (%s)" % (in_name, name) if classic and in_name != name else name
        found.append((label, unit, in_cols[i] if i is not None and i < in_width else None, out_cols[k]))
    depth_unit = (out.curves[0][1] if out.curves else "") or (inp.curves[0][1] if inp.curves else "")
    return found, in_cols[0], out_cols[0], depth_unit


INPUT_COLOURS = ["tab:blue", "tab:green", "tab:purple", "tab:orange", "tab:brown", "tab:pink", "tab:olive",
                 "tab:cyan"]
FOOT = 0.3048


def depth_unit_of(las):
    """The depth's unit: the first ~C line's, else that of STRT, STOP or STEP."""
    if las.curves and las.curves[0][1]:
        return las.curves[0][1]
    for key in ("STRT", "STOP", "STEP"):
        unit = las.well.get(key, ("", ""))[1]
        if unit:
            return unit
    return ""


def unit_kind(unit):
    u = unit.upper()
    return "m" if u == "M" else "ft" if u in ("F", "FT", "FEET") else None


def depth_factor(in_unit, out_unit):
    """What an input's depths are multiplied by to stand in the output's
    unit; None when they cannot be converted (and differ)."""
    if in_unit.upper() == out_unit.upper():
        return 1.0
    a, b = unit_kind(in_unit), unit_kind(out_unit)
    if a is None or b is None:
        return None
    return 1.0 if a == b else FOOT if a == "ft" else 1 / FOOT


def composite_panels(inputs, out, names):
    """For a composite: one (name, unit, [(input number, depths, column)],
    output column) per output curve, each input that holds the curve with
    its depths in the output's unit; the output's depth column and unit;
    the warnings of inputs whose depths could not be converted."""
    out_width = len(out.curves) if out.curves else len(out.title)
    if out_width < 2:
        raise ValueError("holds no curve after the depth")
    out_cols = columns(out, out_width)
    out_unit = depth_unit_of(out)
    read, warnings = [], []
    for i, inp in enumerate(inputs):
        cols = columns(inp, max(len(inp.curves), 2))
        factor = depth_factor(depth_unit_of(inp), out_unit)
        if factor is None:
            warnings.append("lasmean-quicklook: %s: its depth unit %s cannot be converted to %s; plotted as it stands"
                            % (names[i], depth_unit_of(inp) or '""', out_unit or '""'))
            factor = 1.0
        depth = [d * factor for d in cols[0]] if factor != 1.0 else cols[0]
        index = {c[0].upper(): k for k, c in reversed(list(enumerate(inp.curves)))}
        read.append((cols, depth, index))
    found = []
    for k, (name, unit, _) in enumerate(out.curves[1:], 1):
        lines = []
        for i, (cols, depth, index) in enumerate(read):
            j = index.get(name.upper())
            if j is not None and 0 < j < len(cols):
                lines.append((i, depth, cols[j]))
        found.append((name, unit, lines, out_cols[k]))
    return found, out_cols[0], out_unit, warnings


def colour_of(i):
    return INPUT_COLOURS[i % len(INPUT_COLOURS)]


def run_title(in_path, out_path, out, interval):
    w = out.well
    parts = []
    for key, what in (("STRT", "start"), ("STOP", "stop"), ("STEP", "step")):
        value, unit = w.get(key, ("", ""))
        if value:
            parts.append(("%s %s %s" % (what, value, unit)).strip())
    if interval:
        parts.append("interval %s" % interval)
    ins = in_path if isinstance(in_path, list) else [in_path]
    return "%s \u2192 %s\n%s" % (" + ".join(os.path.basename(p) for p in ins), os.path.basename(out_path),
                                  ", ".join(parts))


def import_pyplot():
    """matplotlib's pyplot, from this interpreter or from the system's: a
    python3 first on PATH (a virtual environment, pyenv) often lacks
    Debian's matplotlib. None, with the message given, when neither has it."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        return plt
    except ImportError:
        pass
    me = sys.executable or "python3"
    tried = [t for t in os.environ.get(TRIED, "").split(os.pathsep) if t] + [me]
    if os.path.exists(SYSTEM_PYTHON) and all(os.path.realpath(t) != os.path.realpath(SYSTEM_PYTHON) for t in tried):
        os.environ[TRIED] = os.pathsep.join(tried)
        sys.stdout.flush()
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    print("lasmean-quicklook: matplotlib is missing for %s: install Debian's python3-matplotlib "
          "(apt-get install python3-matplotlib), or matplotlib for that interpreter"
          % " and for ".join(tried), file=sys.stderr)
    return None


def main(argv):
    ap = argparse.ArgumentParser(prog="lasmean-quicklook", description=__doc__.split("\n\n")[0])
    ap.add_argument("files", nargs="+", metavar="FILE",
                    help="the run's input LAS file (several for a composite log), then its output")
    ap.add_argument("-o", "--png", required=True, help="the PNG file to write")
    ap.add_argument("--interval", help="the run's averaging interval, for the title (the files do not hold it)")
    args = ap.parse_args(argv)
    if len(args.files) < 2:
        ap.error("give the run's input and output files")
    inputs, output = args.files[:-1], args.files[-1]
    plt = import_pyplot()
    if plt is None:
        return 77
    if len(inputs) > 1:
        return plot_composite(plt, inputs, output, args)

    try:
        inp, out = read_las(inputs[0]), read_las(output)
        found, in_depth, out_depth, depth_unit = panels(inp, out)
    except OSError as e:
        print("lasmean-quicklook: %s" % e, file=sys.stderr)
        return 1
    except ValueError as e:
        print("lasmean-quicklook: %s %s" % (output, e), file=sys.stderr)
        return 1
    # A run of --depth-unit: the input's depths in the output's unit.
    factor = depth_factor(depth_unit_of(inp), depth_unit_of(out)) if not is_classic(out) else 1.0
    if factor not in (None, 1.0):
        in_depth = [d * factor for d in in_depth]

    n = len(found)
    fig, axes = plt.subplots(1, n, sharey=True, figsize=(2.2 * n + 1, 7.5), squeeze=False)
    for ax, (label, unit, in_col, out_col) in zip(axes[0], found):
        if in_col is not None:
            ax.plot(in_col, in_depth, color="0.6", lw=0.8, label="input")
        ax.plot(out_col, out_depth, color="tab:red", lw=1.4, marker=".", ms=3, label="averaged")
        ax.set_title(label)
        ax.set_xlabel(unit)
        ax.grid(True, lw=0.3)
        ax.ticklabel_format(useOffset=False)  # depths as they are written, not as 1.67e3 + x
    axes[0][0].invert_yaxis()  # depth downward
    axes[0][0].set_ylabel("depth, %s" % depth_unit if depth_unit else "depth")
    axes[0][0].legend(loc="lower left", fontsize="small")
    title = run_title(inputs[0], output, out, args.interval)
    fig.suptitle(title, fontsize="medium")
    fig.tight_layout()
    fig.savefig(args.png, dpi=150, metadata={
        "Title": title,
        "Description": "lasmean quick-look: %d panels: %s" % (
            n, "; ".join("%s [%s]" % (label, unit) for label, unit, _, _ in found)),
    })
    return 0


def plot_composite(plt, inputs, output, args):
    """A composite log: every input in its colour, the composite in red, a
    legend in every panel naming the inputs that hold its curve."""
    names = [os.path.basename(p) for p in inputs]
    try:
        out = read_las(output)
        found, out_depth, depth_unit, warnings = composite_panels([read_las(p) for p in inputs], out, inputs)
    except OSError as e:
        print("lasmean-quicklook: %s" % e, file=sys.stderr)
        return 1
    except ValueError as e:
        print("lasmean-quicklook: %s %s" % (output, e), file=sys.stderr)
        return 1
    for w in warnings:
        print(w, file=sys.stderr)
    n = len(found)
    fig, axes = plt.subplots(1, n, sharey=True, figsize=(2.2 * n + 1, 7.5), squeeze=False)
    for ax, (label, unit, lines, out_col) in zip(axes[0], found):
        for i, depth, col in lines:
            ax.plot(col, depth, color=colour_of(i), lw=0.8, label=names[i])
        ax.plot(out_col, out_depth, color="tab:red", lw=1.4, marker=".", ms=3, label="composite")
        ax.set_title(label)
        ax.set_xlabel(unit)
        ax.grid(True, lw=0.3)
        ax.ticklabel_format(useOffset=False)
        ax.legend(loc="lower left", fontsize="small")
    axes[0][0].invert_yaxis()
    axes[0][0].set_ylabel("depth, %s" % depth_unit if depth_unit else "depth")
    title = run_title(inputs, output, out, args.interval)
    fig.suptitle(title, fontsize="medium")
    fig.tight_layout()
    fig.savefig(args.png, dpi=150, metadata={
        "Title": title,
        "Description": "lasmean quick-look: %d panels: %s; inputs: %s" % (
            n, "; ".join("%s [%s]" % (label, unit) for label, unit, _, _ in found),
            ", ".join("%s %s" % (name, colour_of(i)) for i, name in enumerate(names))),
    })
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
