"""The quick-look tool's reading of both runs' outputs, without matplotlib:
curve names and units per panel, the input column each panel draws, NULL
values as gaps, line ends, code pages and the run's title.

    python3 quicklook_read_test.py SOURCE_DIR LASMEAN
"""
import importlib.util
import math
import os
import subprocess
import sys
import tempfile
import unittest

SRC, LASMEAN = sys.argv[1], sys.argv[2]
spec = importlib.util.spec_from_file_location("quicklook", os.path.join(SRC, "tools", "quicklook.py"))
ql = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ql)

# A file as the LAS run writes one: the chosen curves keep their mnemonics
# and units, a second GR is GR:2 in the column names, an empty window holds
# the NULL value. Its input has two GR curves and a null of its own.
LAS_IN = """~Version information
 VERS.   2.0 : LAS 2.0
 WRAP.   NO  : one line per depth
~Well information
 STRT.M  100.0 : start
 STOP.M  100.3 : stop
 STEP.M  0.1   : step
 NULL.   -999.25 : null
~Curve information
 DEPT.M        : depth
 GR  .GAPI     : gamma ray
 RHOB.G/C3     : density
 gr  .API      : gamma ray, second tool
~A DEPT GR RHOB GR:2
100.0  10  2.1  50
100.1  -999.25  2.2  51
100.2  12  2.3  -999.25
100.3  13  2.4  53
"""
LAS_OUT = """~Version information
 VERS.   2.0 : LAS 2.0
 WRAP.   NO  : one line per depth
~Well information
 STRT.M  100.00 : start
 STOP.M  100.40 : stop
 STEP.M  0.20   : step
 NULL.   -999.25 : null
~Curve information
 DEPT.M        : depth
 gr  .API      : gamma ray, second tool
 RHOB.G/C3     : density
~A DEPT GR:2 RHOB
100.00  50.5000  2.1500
100.20  53.0000  2.3500
100.40  -999.25  -999.25
"""


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


class QuickLookRead(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_header_lines(self):
        cases = [
            (" DEPT.M                                : Глубина", ("DEPT", "M", "", "Глубина")),
            ("  W                                    : 1", ("W", "", "", "1")),
            ("STRT    .M              1670.0000                :START DEPTH",
             ("STRT", "M", "1670.0000", "START DEPTH")),
            (" DT     .US/M           60 520 32 00             :  2  SONIC", ("DT", "US/M", "60 520 32 00", "2  SONIC")),
            (" NULL.   -999.25 : null", ("NULL", "", "-999.25", "null")),
            ("\tSTEP.M\t0.1\t:\tstep", ("STEP", "M", "0.1", "step")),
            (" DEPTH.FT:depth", ("DEPTH", "FT", "", "depth")),
        ]
        for line, want in cases:
            self.assertEqual(ql.parse_line(line), want, line)

    def test_classic_output_takes_the_input_names_and_units(self):
        sample = os.path.join(SRC, "examples", "sample.las")
        out = os.path.join(self.dir, "avg.las")
        subprocess.run([LASMEAN, sample, out, "1002", "1040", "3", "1", "0.2"], check=True,
                       stdout=subprocess.DEVNULL)
        inp, res = ql.read_las(sample), ql.read_las(out)
        self.assertTrue(ql.is_classic(res))
        found, in_depth, out_depth, depth_unit = ql.panels(inp, res)
        self.assertEqual([(p[0], p[1]) for p in found], [("WOB (W)", "T"), ("ROP (P)", "M/H"), ("GAS (N)", "%")])
        self.assertEqual(depth_unit, "M")
        # The sample's rows, read here on their own: depth, WOB, ROP, GAS.
        with open(sample, encoding="ascii") as f:
            text = f.read()
        rows = [list(map(float, l.split())) for l in text.split("~A", 1)[1].splitlines()[1:] if l.strip()]
        self.assertEqual(in_depth, [r[0] for r in rows])
        self.assertEqual(found[1][2], [r[2] for r in rows])
        self.assertEqual(out_depth[0], 1002.0)
        self.assertTrue(all(abs(b - a - 0.2) < 1e-9 for a, b in zip(out_depth, out_depth[1:])))
        self.assertEqual(len(found[0][3]), len(out_depth))
        title = ql.run_title(sample, out, res, "1")
        self.assertEqual(title, "sample.las \u2192 avg.las\nstart 1002.00 M, stop 1040.00 M, step 0.20 M, interval 1")

    def test_las_run_output_keeps_names_units_and_gaps(self):
        for ends in ("\n", "\r\n", "\r"):
            inp = ql.read_las(write(self.dir, "in.las", LAS_IN.replace("\n", ends).encode()))
            out = ql.read_las(write(self.dir, "out.las", ("\ufeff" + LAS_OUT).replace("\n", ends).encode()))
            self.assertFalse(ql.is_classic(out))
            found, in_depth, out_depth, _ = ql.panels(inp, out)
            self.assertEqual([(p[0], p[1]) for p in found], [("gr", "API"), ("RHOB", "G/C3")], repr(ends))
            gr2_in, gr2_out = found[0][2], found[0][3]
            self.assertEqual(gr2_in[:2] + gr2_in[3:], [50.0, 51.0, 53.0])  # the second GR, not the first
            self.assertTrue(math.isnan(gr2_in[2]))
            self.assertEqual(found[1][2], [2.1, 2.2, 2.3, 2.4])
            self.assertEqual(gr2_out[:2], [50.5, 53.0])
            self.assertTrue(math.isnan(gr2_out[2]) and math.isnan(found[1][3][2]))
            self.assertEqual(out_depth, [100.0, 100.2, 100.4])

    def test_composite_inputs_per_curve_and_converted_depths(self):
        # A in metres with GR; B in feet with gr and RT (which A lacks); C in
        # a unit that cannot be converted. The composite names GR and RT.
        def las(depth, unit, curves, rows):
            head = ("~Version information\n VERS. 2.0 : v\n WRAP. NO : w\n~Well information\n"
                    " NULL. -999.25 : null\n~Curve information\n DEPT.%s : depth\n" % unit)
            return (head + "".join(" %s : c\n" % c for c in curves) + "~A " + depth + "\n" + rows).encode()
        a = ql.read_las(write(self.dir, "a.las", las("DEPT", "M", ["GR.API"], "0 1\n1 2\n")))
        b = ql.read_las(write(self.dir, "b.las", las("DEPT", "FT", ["gr.API", "RT.OHMM"], "10 5 7\n20 6 -999.25\n")))
        c = ql.read_las(write(self.dir, "c.las", las("DEPT", "S", ["RT.OHMM"], "3 9\n")))
        out = ql.read_las(write(self.dir, "out.las", las("DEPT", "M", ["GR.API", "RT.OHMM"], "0 1 -999.25\n1 2 7\n")))
        found, out_depth, unit, warnings = ql.composite_panels([a, b, c], out, ["a.las", "b.las", "c.las"])
        self.assertEqual(unit, "M")
        self.assertEqual(out_depth, [0.0, 1.0])
        self.assertEqual([(f[0], f[1], [i for i, _, _ in f[2]]) for f in found], [("GR", "API", [0, 1]), ("RT", "OHMM", [1, 2])])
        _, b_depth, b_gr = found[0][2][1]
        self.assertEqual(b_depth, [10 * 0.3048, 20 * 0.3048])
        self.assertEqual(b_gr, [5.0, 6.0])
        _, b_depth_rt, b_rt = found[1][2][0]
        self.assertEqual(b_rt[0], 7.0)
        self.assertTrue(math.isnan(b_rt[1]))
        self.assertEqual(found[1][2][1][1], [3.0])  # C's depths as they stand
        self.assertEqual(warnings, ["lasmean-quicklook: c.las: its depth unit S cannot be converted to M; plotted as it stands"])
        self.assertEqual(ql.depth_factor("m", "FEET"), 1 / 0.3048)
        self.assertEqual(ql.depth_factor("F", "FT"), 1.0)
        self.assertEqual(ql.run_title(["x/a.las", "b.las"], "out.las", out, None), "a.las + b.las \u2192 out.las\n")
        self.assertEqual([ql.colour_of(i) for i in (0, 1, 8)], ["tab:blue", "tab:green", "tab:blue"])

    def test_code_page_866_text(self):
        classic = ("~Curve information\r\n DEPT.M                                : Глубина\r\n"
                   "  W                                    : 1\r\n~A DEPTH.M         W\r\n"
                   "    100.00     9.0000\r\n\x1a garbage 1 2 3")
        las = ql.read_las(write(self.dir, "c.las", classic.encode("cp866")))
        self.assertEqual(las.curves[0], ("DEPT", "M", "Глубина"))
        self.assertEqual(las.numbers, [100.0, 9.0])  # Ctrl-Z ends the text


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
