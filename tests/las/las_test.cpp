// The LAS run: header lines as real files write them, the grid and the
// window bounds, options, and whole runs over small files whose means are
// worked out by hand in the cases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "las/feed.h"
#include "las/grid.h"
#include "las/header.h"
#include "las/las_run.h"
#include "las/messages.h"
#include "las/options.h"
#include "las/rows.h"
#include "las/sink.h"
#include "las/writer.h"
#include "las_helpers.h"
#include "platform/cp866.h"
#include "platform/messages.h"
#include "platform/scan_double.h"
#include "platform/text_in.h"
#include "platform/text_out.h"

namespace lasmean::las {
namespace {

using test::gr;
using test::gr_rt;
using test::las_file;
using test::LasResult;
using test::null_w;
using test::read_file;
using test::rows_of;
using test::run_fifo;
using test::run_file;
using test::run_las;
using test::TempDir;
using test::write_file;

// --- header lines ------------------------------------------------------------

HeaderResult read_text(const std::string& text, Header& h, int64_t* data_at = nullptr) {
  test::TestTextIn in = test::text_in_of(text);
  in->ctrl_z_ends = false;
  HeaderResult r = read_header(*in, h);
  if (data_at) *data_at = text_in_offset(*in);
  return r;
}

TEST(LasHeader, SectionsCurvesAndRangeLines) {
  const std::string text =
      "\xEF\xBB\xBF~VERSION INFORMATION\r\n"
      " VERS.                  1.2:   CWLS LOG ASCII STANDARD -VERSION 1.2\r\n"
      "   WRAP.                  YES:   wrapped\r\n"
      "  ~well information block\r\n"
      "#MNEM.UNIT       DATA TYPE    INFORMATION\r\n"
      " STRT.M        1670.000000:\r\n"
      "\r\n"
      "        STEP.M            -0.1250:\r\n"
      " STRT.M        1.0:  a repeated item: the first counts\r\n"
      "~C\r\n"
      " DEPT.M   : depth\r\n"
      " SFLU.OHMM : one\r\n"
      " sflu.OHMM : two\r\n"
      " SfLu.OHMM : three\r\n"
      " GR  .API  : gamma\r\n"
      "~a DEPT SFLU\r\n"
      "1 2 3 4 5\r\n";
  Header h;
  int64_t at = 0;
  HeaderResult r = read_text(text, h, &at);
  ASSERT_EQ(r.err, HeaderError::none);
  EXPECT_EQ(h.eol, "\r\n");
  EXPECT_EQ(h.text.substr(0, h.text.find('\n')), "~VERSION INFORMATION");  // the byte-order mark is dropped
  EXPECT_TRUE(h.wrap);
  EXPECT_TRUE(h.has_step);
  EXPECT_EQ(h.step_value, -0.125);
  ASSERT_TRUE(h.strt_at.found());
  EXPECT_EQ(h.strt_at.line, 6);
  EXPECT_EQ(line_at(h, h.strt_at.at).text, " STRT.M        1670.000000:");
  // No NULL line: -999.25 stands in.
  EXPECT_FALSE(h.null_at.found());
  EXPECT_FALSE(h.null_bad);
  EXPECT_EQ(h.null_value, -999.25);
  EXPECT_EQ(h.null_text, "-999.25");
  std::vector<std::string> names;
  for (const Curve& c : h.curves) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DEPT", "SFLU", "SFLU:2", "SFLU:3", "GR"}));
  EXPECT_EQ(h.a_line, 16);
  EXPECT_EQ(text.substr(static_cast<std::size_t>(at), 3), "1 2");
}

// The byte-order marks a file begins with are dropped, however many: one
// left in would make the output's first line, where the next reading drops
// it, a section line that the input's was not.
TEST(LasHeader, LeadingByteOrderMarksAreDropped) {
  for (int marks : {1, 2, 3}) {
    std::string text;
    for (int i = 0; i < marks; ++i) text += "\xEF\xBB\xBF";
    text += "~V\n NULL. -9999 : null\n~C\n DEPT.M :\n~A\n1\n";
    Header h;
    ASSERT_EQ(read_text(text, h).err, HeaderError::none) << marks;
    EXPECT_EQ(h.text.substr(0, 3), "~V\n") << marks;
    EXPECT_EQ(h.null_value, -9999) << marks;
  }
  // Zero bytes behind them are no LAS file, as at the file's start.
  Header h;
  EXPECT_EQ(read_text(std::string("\xEF\xBB\xBF\xEF\xBB\xBF\0\0", 8) + "\n~C\n DEPT.M :\n~A\n", h).err,
            HeaderError::zero_bytes);
}

TEST(LasHeader, LineEndsOfEveryKind) {
  for (std::string eol : {"\n", "\r", "\r\n"}) {
    Header h;
    std::string text = "~V" + eol + " NULL.  -9999 : null" + eol + "~C" + eol + " DEPT.FT : d" + eol +
                       " GR.API : g" + eol + "~A" + eol + "1 2" + eol;
    ASSERT_EQ(read_text(text, h).err, HeaderError::none) << eol.size();
    EXPECT_EQ(h.curves.size(), 2u);
    EXPECT_EQ(h.null_value, -9999);
    EXPECT_EQ(h.a_line, 6);
    EXPECT_EQ(h.eol, eol);  // kept for the output
  }
}

TEST(LasHeader, Refusals) {
  struct Case {
    std::string text;
    HeaderError err;
    int64_t line;
  };
  const Case cases[] = {
      {"~V\n VERS. 2.0 :\n~C\n DEPT.M :\n", HeaderError::no_data_section, 4},
      {"~V\n VERS. 2.0 :\n~A\n1 2\n", HeaderError::no_curves, 3},
      {std::string("\xFF\xFE~\0V\0", 6), HeaderError::utf16, 1},
      {std::string("~\0V\0\n\0", 6), HeaderError::utf16, 1},
      // Zero bytes behind a UTF-8 byte-order mark: the output, which drops
      // the mark, would begin with them.
      {std::string("\xEF\xBB\xBF\0\0", 5) + "~V\n~C\n DEPT.M :\n~A\n", HeaderError::zero_bytes, 1},
      // UTF-16 behind UTF-8 byte-order marks: the output, which drops the
      // marks, would begin as UTF-16 text.
      {"\xEF\xBB\xBF\xEF\xBB\xBF\xFE\xFF~V\n VERS. 2.0 :\n~C\n DEPT.M :\n~A\n1\n", HeaderError::utf16, 1},
      {std::string("\xEF\xBB\xBF~\0V\0\n\0 \0N\0U\0L\0L\0.\0 \0\n\0", 23), HeaderError::utf16, 1},
  };
  for (const Case& c : cases) {
    Header h;
    HeaderResult r = read_text(c.text, h);
    EXPECT_EQ(r.err, c.err) << c.text;
    EXPECT_EQ(r.line, c.line) << c.text;
  }
}

TEST(LasHeader, ValueReplacedWhereTheOldOneStood) {
  struct Case {
    std::string line, value, want;
  };
  const Case cases[] = {
      {" STRT.M        1670.000000: START", "1500.00", " STRT.M            1500.00: START"},
      {"STRT    .M              999.50                  :START DEPTH", "1000.125",
       "STRT    .M            1000.125                  :START DEPTH"},
      {" STEP.M 0.1 : step", "-0.0833333", " STEP.M -0.0833333 : step"},  // no room: rewritten
      {" STOP.M   : stop", "12.50", " STOP.M 12.50 : stop"},
      {" WRAP.   YES : wrapped", "NO", " WRAP.    NO : wrapped"},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_value(c.line, split_item(c.line), c.value), c.want) << c.line;
}

// --- numbers ---------------------------------------------------------------

// The fast path of the double scanner against the C++ library's exact
// conversion, on the texts real files hold and on random ones.
TEST(LasNumbers, DoublesAsFromCharsReadsThem) {
  auto parse = [](const std::string& t, double& v) {
    std::string pad = t + std::string(8, '\0');
    return parse_double(pad.data(), pad.data() + t.size(), v);
  };
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"1670.000", true},
      {"-999.25", true},
      {"0.1", true},
      {".5", true},
      {"5.", true},
      {"+1.5", true},
      {"-0", true},
      {"123456789012345", true},
      {"1234567890123456", true},
      {"9007199254740993", true},
      {"0.30000000000000004", true},
      {"1e5", true},
      {"2.5E-3", true},
      {"1e-400", true},
      {"1e400", false},
      {"inf", false},
      {"nan", false},
      {"-", false},
      {".", false},
      {"1.2.3", false},
      {"1,5", false},
      {"0x10", false},
      {"12abc", false},
      {"--1", false},
      {"1e", false},
  };
  for (const Case& c : cases) {
    double v = 0;
    ASSERT_EQ(parse(c.text, v), c.ok) << c.text;
    if (c.ok) {
      double want = 0;
      const char* b = c.text.data() + (c.text[0] == '+');
      std::from_chars(b, c.text.data() + c.text.size(), want);
      EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << c.text;
    }
  }
  std::mt19937_64 rng(11);
  for (int i = 0; i < 300000; ++i) {
    std::string t = (rng() & 1) ? "-" : "";
    int ni = static_cast<int>(rng() % 9), nf = static_cast<int>(rng() % 10);
    for (int k = 0; k < ni; ++k) t += static_cast<char>('0' + rng() % 10);
    if (nf || ni == 0) t += '.';
    for (int k = 0; k < nf || (ni == 0 && k == 0); ++k) t += static_cast<char>('0' + rng() % 10);
    double v = 0, want = 0;
    ASSERT_TRUE(parse(t, v)) << t;
    std::from_chars(t.data(), t.data() + t.size(), want);
    ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << t;
  }
}

// --- grid and windows ---------------------------------------------------------

TEST(LasGrid, RowsAndBounds) {
  struct Case {
    bool dec;
    double start, end, step;
    int64_t rows;
  };
  const Case cases[] = {
      {false, 0, 1, 0.25, 5},      {false, 0, 0.9999, 0.25, 5},  // passes the end by less than D/1000
      {false, 0, 0.9997, 0.25, 4},                               // by more
      {false, 1, 0, 0.25, 0},                                    // the start lies beyond the end
      {true, 1, 0, 0.25, 5},       {true, 0, 1, 0.25, 0},
      {false, 1500, 1500, 0.1, 1}, {false, 0, 1, 0.1, 11},  // 10 * 0.1 is 1.0000000000000002: within D/1000
  };
  for (const Case& c : cases) {
    Grid g = make_grid(c.dec, c.start, c.end, c.step, c.step);
    EXPECT_EQ(grid_rows(g), c.rows) << c.start << " " << c.end << " " << c.step << " " << c.dec;
  }
  // Decreasing depths are S - k D exactly, as the arithmetic has them.
  Grid g = make_grid(true, 1670.3, 0, 0.1, 0.3);
  for (int64_t k = 0; k < 1000; ++k) EXPECT_EQ(depth_at(g, k), 1670.3 - static_cast<double>(k) * 0.1);
  // Through zero: S - k D is +0, not -0 (which would print as "-0.00").
  Grid z = make_grid(true, 2, -2, 1, 1);
  EXPECT_FALSE(std::signbit(depth_at(z, 2)));
  // Half-open bounds: d - I/2 belongs to the window, d + I/2 does not, in
  // real depths whichever way the rows run.
  for (bool dec : {false, true}) {
    Grid w = make_grid(dec, 10, dec ? 0 : 20, 1, 2);
    double lo = 10 - 1.0, hi = 10 + 1.0;
    auto f = [&](double x) { return dec ? -x : x; };
    auto inside = [&](double x) {
      return reached(w, f(x), dec ? lo_f(w, 0) : lo_f(w, 0)) && below(w, f(x), hi_f(w, 0));
    };
    EXPECT_TRUE(inside(lo)) << dec;
    EXPECT_FALSE(inside(hi)) << dec;
    EXPECT_TRUE(inside(10.999)) << dec;
    EXPECT_FALSE(inside(8.999)) << dec;
  }
}

TEST(LasGrid, DepthDecimals) {
  EXPECT_EQ(decimals_of(0.0833333), 7);
  EXPECT_EQ(decimals_of(1500), 0);
  EXPECT_EQ(decimals_of(0.125), 3);
  EXPECT_EQ(decimals_of(1e-7), 7);
  EXPECT_EQ(decimals_of(1.5e20), 0);
}

// --- options ------------------------------------------------------------------

TEST(LasOptions, ValuesAndRefusals) {
  TempDir dir;
  // None of these opens a file: the input does not exist, yet the status is 3.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--frobnicate", "a", "b"}, "lasmean: unknown option --frobnicate\n"},
      {{"--step"}, "lasmean: option --step needs a value\n"},
      {{"--step", "abc", "a", "b"}, "lasmean: value of --step is no number: abc\n"},
      {{"--step=", "a", "b"}, "lasmean: value of --step is no number: \n"},
      {{"--step=1e999", "a", "b"}, "lasmean: value of --step is no number: 1e999\n"},
      {{"--step=inf", "a", "b"}, "lasmean: value of --step is no number: inf\n"},
      {{"--step=0", "a", "b"}, "lasmean: value of --step must be greater than 0: 0\n"},
      {{"--interval", "-1", "a", "b"}, "lasmean: value of --interval must be greater than 0: -1\n"},
      {{"--start", "1x", "a", "b"}, "lasmean: value of --start is no number: 1x\n"},
      {{"--decimals=11", "a", "b"}, "lasmean: value of --decimals must be a whole number from 0 to 10: 11\n"},
      {{"--decimals=2.5", "a", "b"},
       "lasmean: value of --decimals must be a whole number from 0 to 10: 2.5\n"},
      {{"--null", "a", "b"}, "lasmean: value of --null is no number: a\n"},
      {{"--las", "a"}, "lasmean: give the input and the output file: lasmean [OPTIONS] IN [IN...] OUT\n"},
      {{"--las", "-x", "a", "b"}, "lasmean: unknown option -x\n"},
      {{"--las=yes", "a", "b"}, "lasmean: unknown option --las=yes\n"},
      {{"--curves=", "a", "b"}, "lasmean: option --curves needs a value\n"},
      {{"--group=", "a", "b"}, "lasmean: option --group needs a value\n"},
      {{"--format", "tsv", "a", "b"}, "lasmean: value of --format must be las, las2 or csv: tsv\n"},
      {{"--format=LAS2", "a", "b"}, "lasmean: value of --format must be las, las2 or csv: LAS2\n"},
      // A value is written as given, never read again for arguments.
      {{"--step", "{1}{2}", "a", "b"}, "lasmean: value of --step is no number: {1}{2}\n"},
  };
  for (const Case& c : cases) {
    LasResult r = run_las(dir, c.args);
    EXPECT_EQ(r.status, 3) << c.args[0];
    EXPECT_EQ(r.err, c.message) << c.args[0];
  }
  Options o;
  std::string err;
  std::vector<const char*> a{
      "lasmean",       "--step=0.5", "--interval",   "2",          "--null", "-999",    "--null=-9999",
      "--curves",      "GR, sflu:2", "--keep-nulls", "--decimals", "0",      "--group", "Core[2]",
      "--format=las2", "--",         "-in",          "out"};
  ASSERT_TRUE(parse_options(static_cast<int>(a.size()), a.data(), Lang::en, o, err)) << err;
  EXPECT_EQ(o.step, 0.5);
  EXPECT_EQ(o.interval, 2);
  EXPECT_EQ(o.nulls, (std::vector<double>{-999, -9999}));
  EXPECT_EQ(o.curves, (std::vector<std::string>{"GR", "sflu:2"}));
  EXPECT_TRUE(o.keep_nulls);
  EXPECT_EQ(o.decimals, 0);
  EXPECT_TRUE(o.has_group);
  EXPECT_EQ(o.group, "Core[2]");
  EXPECT_EQ(o.format, OutKind::las2);
  EXPECT_EQ(o.in, "-in");
  EXPECT_EQ(o.out, "out");
}

TEST(LasMessages, EveryTextInBothLanguages) {
  for (int i = 0; i < static_cast<int>(Msg::count_); ++i) {
    std::string_view en = message_text(Lang::en, static_cast<Msg>(i));
    std::string_view ru = message_text(Lang::ru_utf8, static_cast<Msg>(i));
    EXPECT_FALSE(en.empty()) << i;
    EXPECT_NE(en, ru) << i;
    EXPECT_NE(ru.find("\xD0"), std::string_view::npos) << i;  // Cyrillic in UTF-8
  }
  // Every text in code page 866 as the C library converts its UTF-8 form,
  // the arguments put in alike.
  for (int i = 0; i < static_cast<int>(Msg::count_); ++i) {
    const auto id = static_cast<Msg>(i);
    EXPECT_EQ(message(Lang::ru_cp866, id, {"a1", "b2", "c3", "d4", "e5"}),
              test::iconv_cp866(message(Lang::ru_utf8, id, {"a1", "b2", "c3", "d4", "e5"})))
        << i;
  }
  EXPECT_EQ(message(Lang::en, Msg::wrong_count, {"3", "4"}), "3 values in the row, 4 expected");
  // An argument that looks like a placeholder stays as it is.
  EXPECT_EQ(message(Lang::en, Msg::not_a_number, {"{2}", "x"}), "value of {2} is no number: x");
  EXPECT_EQ(message(Lang::ru_utf8, Msg::not_a_number, {"{2}", "{1}"}), "значение {2} не число: {1}");
  EXPECT_EQ(message(Lang::ru_utf8, Msg::wrong_count, {"3", "4"}), "в строке 3 значений, ожидалось 4");
  // The arguments go into the code page 866 text as they were given.
  EXPECT_EQ(message(Lang::ru_cp866, Msg::cannot_open_input, {"ф.las"}),
            std::string("не удаётся открыть входной файл: "_866) + "ф.las");
}

// --- whole runs ---------------------------------------------------------------

struct RunCase {
  const char* name;
  std::string curves;             // ~C lines after DEPT
  std::string well;               // ~W lines
  std::string rows;               // the data section
  std::vector<std::string> opts;  // options before IN OUT
  int status;
  std::vector<std::string> want;  // output rows, or the message for a refusal
};

TEST(LasRun, WindowsNullsAndRefusals) {
  const RunCase cases[] = {
      // Windows are half-open: a row at d + I/2 belongs to the next window only.
      {"half-open",
       gr,
       null_w,
       "0 1\n0.5 2\n1 3\n1.5 4\n2 5\n",
       {"--step=1", "--interval=1"},
       0,
       {"   0.00      1.0000", "   1.00      2.5000", "   2.00      4.5000"}},
      // The same rows running down: the same sets, [d - I/2, d + I/2).
      {"decreasing",
       gr,
       null_w,
       "2 5\n1.5 4\n1 3\n0.5 2\n0 1\n",
       {"--step=1", "--interval=1"},
       0,
       {"   2.00      4.5000", "   1.00      2.5000", "   0.00      1.0000"}},
      // Overlapping windows: I = 2 D.
      {"overlap",
       gr,
       null_w,
       "0 1\n0.5 2\n1 3\n1.5 4\n2 5\n",
       {"--step=0.5", "--interval=1"},
       0,
       {"   0.00      1.0000", "   0.50      1.5000", "   1.00      2.5000", "   1.50      3.5000",
        "   2.00      4.5000"}},
      // A gap: windows no row reaches write the NULL as the header writes it.
      {"empty window",
       gr,
       " NULL.   -999.2500 : null\n",
       "0 1\n3 7\n",
       {"--step=1"},
       0,
       {"   0.00      1.0000", "   1.00   -999.2500", "   2.00   -999.2500", "   3.00      7.0000"}},
      // All nulls in a window; the other curve goes on.
      {"all-null window",
       gr_rt,
       null_w,
       "0 -999.25 4\n0.5 -999.25 6\n1 2 8\n",
       {"--step=1"},
       0,
       {"   0.00     -999.25      4.0000", "   1.00      2.0000      7.0000"}},
      // Irregular spacing and STEP 0 in the header with --step.
      {"irregular",
       gr,
       " STEP.M 0 : irregular\n",
       "10 1\n10.1 2\n10.15 3\n10.9 4\n11.05 5\n11.4 6\n",
       {"--step=0.5"},
       0,
       {"  10.00      2.0000", "  10.50     -999.25", "  11.00      4.5000"}},
      // STEP 0: the rows' spacing gives the step, unless they lie at one depth.
      {"step 0 at one depth asks for --step",
       gr,
       " STEP.M 0 : irregular\n",
       "10 1\n10 2\n",
       {"--las"},
       3,
       {"IN:5: the header's STEP is 0 or missing; give the output step with --step"}},
      // --null adds a null value; --keep-nulls averages them all.
      {"--null",
       gr,
       null_w,
       "0 -9999\n0.5 4\n1 -999.25\n",
       {"--step=1", "--null=-9999"},
       0,
       {"   0.00     -999.25", "   1.00      4.0000"}},
      {"--keep-nulls",
       gr,
       null_w,
       "0 -9999\n0.5 4\n1 -999.25\n",
       {"--step=1", "--keep-nulls"},
       0,
       {"   0.00  -9999.0000", "   1.00   -497.6250"}},
      // Comma separators, comments and blank lines among the rows.
      {"separators",
       gr_rt,
       null_w,
       "# a comment\n\n0, 1, 2\n0.5,3 ,4\n\t1\t5\t6\n",
       {"--step=1", "--decimals=1"},
       0,
       {"   0.00      1.0      2.0", "   1.00      4.0      5.0"}},
      // A value that is no number, in a curve not averaged, is never read.
      {"text in a curve left out",
       gr_rt,
       null_w,
       "0 abc 2\n0.5 def 4\n",
       {"--curves=RT"},
       0,
       {"   0.00      2.0000", "   0.50      4.0000"}},
      // Text in a curve whose first value was a number.
      {"text in an averaged curve",
       gr_rt,
       null_w,
       "0 1 2\n0.5 abc 2\n",
       {"--las"},
       4,
       {"IN:13: not a number: abc"}},
      {"wrong count",
       gr_rt,
       null_w,
       "0 1 2\n0.5 1\n",
       {"--las"},
       4,
       {"IN:13: 2 values in the row, 3 expected"}},
      {"turns back",
       gr,
       null_w,
       "0 1\n0.5 1\n0.5 1\n0.25 1\n",
       {"--las"},
       4,
       {"IN:14: depth 0.25 turns back against the direction of the rows before it"}},
      {"no rows",
       gr,
       null_w,
       "# only a comment\n",
       {"--las"},
       4,
       {"IN:10: the ~A section holds no data rows"}},
      {"nan1 is no number", gr, null_w, "0 1\n0.5 nan1\n", {"--las"}, 4, {"IN:12: not a number: nan1"}},
      {"unknown curve",
       gr_rt,
       null_w,
       "0 1 2\n",
       {"--curves=GR,SP"},
       3,
       {"IN: no curve SP in the file; its curves are: GR, RT"}},
      {"ratio",
       gr,
       null_w,
       "0 1\n",
       {"--step=1e-7", "--interval=1"},
       3,
       {"IN: interval 1 is more than a million times the step 1e-07"}},
      {"start beyond end",
       gr,
       null_w,
       "0 1\n1 2\n",
       {"--start=5", "--end=1"},
       3,
       {"IN: no output depth: start 5 lies beyond end 1 for these data"}},
      // A million times the same depth is one window's worth of rows.
      {"one depth", gr, null_w, "7 1\n7 2\n7 3\n7 6\n", {"--las"}, 0, {"   7.00      3.0000"}},
      // The chosen curves, in the order given, duplicates named as readers name them.
      {"curve order",
       " GR.API : g\n gr.API : g2\n",
       null_w,
       "0 1 2\n",
       {"--curves=gr:2,GR", "--decimals=0"},
       0,
       {"   0.00       2       1"}},
      // A depth far ahead that the next row turns back from: refused at
      // once, not after writing the windows in between.
      {"typo far ahead",
       gr,
       null_w,
       "0 1\n1e30 2\n1 3\n1.5 4\n",
       {"--las"},
       4,
       {"IN:13: depth 1 turns back against the direction of the rows before it"}},
      {"grid too long",
       gr,
       null_w,
       "0 1\n1 2\n",
       {"--end=1e9"},
       3,
       {"IN: from 0 to 1e+09 every 0.5 is more than 100000000 output rows (--max-rows sets the limit)"}},
      // The last row lies beyond the grid's end: the windows it jumps over
      // are still written, up to the end asked for.
      {"last row beyond the end",
       gr,
       " NULL.   -999.2500 : null\n",
       "0 1\n1 2\n1000 9\n",
       {"--step=1", "--end=3"},
       0,
       {"   0.00      1.0000", "   1.00      2.0000", "   2.00   -999.2500", "   3.00   -999.2500"}},
      // A curve name far wider than any value widens its column, and the
      // row must still fit where it is formatted.
      {"long curve name",
       " " + std::string(2000, 'G') + ".API : gamma\n",
       null_w,
       "0 1\n0.5 2\n",
       {"--las"},
       0,
       {"   0.00" + std::string(2000 - 6, ' ') + " 1.0000",
        "   0.50" + std::string(2000 - 6, ' ') + " 2.0000"}},
      // A file whose only curve is the depth: the grid alone.
      {"depth only", "", null_w, "0 \n1\n", {"--las"}, 0, {"   0.00", "   0.50", "   1.00"}},
      // Depth digits: as many as S and D need, at least two.
      {"depth digits",
       gr,
       null_w,
       "0.125 1\n",
       {"--step=0.0833333", "--decimals=10"},
       0,
       {"0.1250000      1.0000000000"}},
  };
  for (const RunCase& c : cases) {
    TempDir dir;
    write_file(dir.path("in.las"), las_file(c.curves, c.well, c.rows));
    std::vector<std::string> args = c.opts;
    args.push_back(dir.path("in.las"));
    args.push_back(dir.path("out.las"));
    LasResult r = run_las(dir, args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(rows_of(r.out), c.want) << c.name << "\n" << r.out;
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      std::string want = "lasmean: " + c.want[0] + "\n";
      want.replace(want.find("IN"), 2, dir.path("in.las"));
      EXPECT_EQ(r.err, want) << c.name;
    }
  }
}

TEST(LasRun, SentinelNoteAndRussianMessages) {
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 200; ++i) rows += std::to_string(i) + (i % 20 == 0 ? " -9999\n" : " 5\n");
  write_file(dir.path("in.las"), las_file(gr, null_w, rows));
  LasResult r = run_las(dir, {"--step=1", dir.path("in.las"), dir.path("out.las")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "lasmean: " + dir.path("in.las") +
                       ": note: curve GR holds -9999 10 times; --null -9999 would leave it out\n");
  r = run_las(dir, {"--step=1", "--null=-9999", dir.path("in.las"), dir.path("out.las")});
  EXPECT_EQ(r.err, "");
  r = run_las(dir, {"--stpe=1", dir.path("in.las"), dir.path("out.las")}, Lang::ru_utf8);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "lasmean: неизвестный параметр --stpe\n");
}

// The files no run can use, for both runs: file_scenarios_test.cpp. A
// refused run leaves an existing output as it was, and no file beside it.
TEST(LasRun, RefusedRunKeepsTheOldOutput) {
  TempDir dir;
  write_file(dir.path("out.las"), "old");
  write_file(dir.path("bad.las"), las_file(gr, null_w, "0 1\n1 x\n"));
  write_file(dir.path("v3.las"), "~V\n VERS. 3.0 : LAS 3\n DLM. SEMICOLON : d\n~C\n DEPT.M :\n~A\n1\n");
  LasResult r = run_las(dir, {"--las", dir.path("bad.las"), dir.path("out.las")});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "old");
  r = run_las(dir, {"--las", dir.path("v3.las"), dir.path("out.las")});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "lasmean: " + dir.path("v3.las") + ":3: DLM SEMICOLON is none of SPACE, COMMA and TAB\n");
  EXPECT_EQ(r.out, "old");
  EXPECT_EQ(test::names_in(dir.path("")),
            (std::vector<std::string>{"bad.las", "out.las", "stderr", "v3.las"}));
}

// --- limits: wide rows, huge values, long grids, messages about files ---------

// v with four decimals, as the C++ library writes it (exactly, rounded to
// nearest), right-aligned in `width`.
std::string field4(double v, std::size_t width) {
  char b[400];
  std::string s(b, std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 4).ptr);
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// Rows far wider than the output stream's buffer (256 KB), by long names,
// by wide values, and by many columns (a spooled row of more than 32,768
// means is wider than the spool's buffer too): written whole on each path
// a row takes. From a regular file the rows go through the output
// pipeline as they come; from a FIFO they wait in the spool and go through
// it behind the header; a FIFO with --end gives it rows as they come.
TEST(LasRun, RowsWiderThanTheOutputBuffer) {
  struct Case {
    const char* name;
    int curves;
    std::size_t name_len;  // each curve's name padded to this length
    const char* value;     // in every row and curve
    double mean;
    bool fifo_only;  // the many-curve header is slow to read: one path only
  };
  const Case cases[] = {
      {"long names", 140, 2000, "1", 1, false},
      {"wide values", 900, 4, "1e300", 1e300, false},
      {"many curves", 33000, 6, "1", 1, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string curves, values;
    std::vector<std::size_t> width;
    for (int i = 0; i < c.curves; ++i) {
      std::string name = "C" + std::to_string(i);
      name += std::string(c.name_len > name.size() ? c.name_len - name.size() : 0, 'x');
      curves += " " + name + ".U : c\n";
      values += std::string(" ") + c.value;
      width.push_back(std::max<std::size_t>(name.size(), 11));  // --decimals 4: 4 + 7
    }
    const std::string text =
        las_file(curves, null_w, "0" + values + "\n0.5" + values + "\n1" + values + "\n");
    std::vector<std::string> want;
    for (const char* depth : {"   0.00", "   0.50", "   1.00"}) {
      std::string row = depth;
      for (std::size_t w : width) {
        row += ' ';
        row += field4(c.mean, w);
      }
      want.push_back(row);
    }
    ASSERT_GT(want[0].size(), std::size_t{256 * 1024}) << c.name;
    std::vector<std::pair<const char*, LasResult>> runs;
    if (!c.fifo_only) {
      runs.emplace_back("file", run_file(dir, text));
      runs.emplace_back("FIFO with --end", run_fifo(dir, text, {"--end=1"}));
    }
    runs.emplace_back("FIFO", run_fifo(dir, text));
    for (const auto& [path, r] : runs) {
      EXPECT_EQ(r.status, 0) << c.name << ", " << path << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.name << ", " << path;
      EXPECT_TRUE(rows_of(r.out) == want) << c.name << ", " << path << ": " << r.out.size() << " bytes";
    }
  }
}

// The row writer on its own, as the run uses it where no thread can be had:
// into a stream whose buffer is far smaller than the row.
TEST(LasWriter, RowWiderThanTheStreamIsWrittenWhole) {
  TempDir dir;
  OutFormat fmt;
  fmt.depth_decimals = 2;
  fmt.decimals = 4;
  fmt.w0 = 7;
  fmt.null_text = "-999.25";
  fmt.eol = "\r\n";
  const int cols = 300;
  for (int i = 0; i < cols; ++i) {
    fmt.source.push_back(i % 3);
    fmt.w.push_back(i % 2 ? 500 : 11);
  }
  const double mean[3] = {2.5, 1e300, std::numeric_limits<double>::quiet_NaN()};
  std::string want = "   1.50";
  for (int i = 0; i < cols; ++i) {
    std::size_t w = static_cast<std::size_t>(fmt.w[static_cast<std::size_t>(i)]);
    want += ' ';
    want += i % 3 == 2 ? std::string(w - 7, ' ') + "-999.25" : field4(mean[i % 3], w);
  }
  want += "\r\n";
  int fd = ::open(dir.path("rows").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  TextOut out;
  open_text_out(out, fd, 4096);
  put_text(out, "head\n");  // bytes already waiting go out before the row
  write_row(out, fmt, 1.5, mean);
  write_row(out, fmt, 1.5, mean);
  ASSERT_TRUE(close_text_out(out));
  EXPECT_TRUE(read_file(dir.path("rows")) == "head\r\n" + want + want);
}

// The blank-separated fields of a row.
std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> f;
  for (std::size_t p = row.find_first_not_of(' '); p != std::string::npos;
       p = row.find_first_not_of(' ', p)) {
    std::size_t e = std::min(row.find(' ', p), row.size());
    f.push_back(row.substr(p, e - p));
    p = e;
  }
  return f;
}

// Values near the largest double: their sums overflow a double, their
// means do not. The means are right, and no "inf" or "nan" ever reaches the
// file; an ordinary curve beside them keeps the bytes it has on its own.
TEST(LasRun, MeansOfValuesNearTheLargestDouble) {
  const double big = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    std::vector<std::string> values;  // of the one window, in row order
    double mean;                      // worked out by hand
  };
  const Case cases[] = {
      {"two of 1e308", {"1e308", "1e308"}, 1e308},
      {"two of -1e308", {"-1e308", "-1e308"}, -1e308},
      {"cancelling", {"1e308", "1e308", "-1e308", "-1e308"}, 0},
      {"the largest, thrice",
       {"1.7976931348623157e308", "1.7976931348623157e308", "1.7976931348623157e308"},
       big},
      // Summed in row order: 1e300 + 1 is 1e300, less 1e300 is 0, and 5.
      {"one huge among small", {"1e300", "1", "-1e300", "5"}, 1.25},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Curve A holds the values, curve B ordinary ones; all rows in the
    // window of depth 0 (step 10), one more row in the next window.
    std::string rows, plain_rows;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      std::string depth = std::to_string(i), b = std::to_string(i) + ".1";
      rows += depth + " " + c.values[i] + " " + b + "\n";
      plain_rows += depth + " 1 " + b + "\n";
    }
    rows += "10 2 3.3\n";
    plain_rows += "10 2 3.3\n";
    const std::string ab = " A.U : a\n B.U : b\n";
    write_file(dir.path("in.las"), las_file(ab, null_w, rows));
    LasResult r = run_las(dir, {"--step=10", dir.path("in.las"), dir.path("out.las")});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    std::vector<std::string> got = rows_of(r.out);
    ASSERT_EQ(got.size(), 2u) << c.name << "\n" << r.out;
    std::vector<std::string> f = fields_of(got[0]);
    ASSERT_EQ(f.size(), 3u) << c.name;
    EXPECT_EQ(f[1], field4(c.mean, 0)) << c.name;
    // The B column and the next window, as a file without huge values gives them.
    write_file(dir.path("plain.las"), las_file(ab, null_w, plain_rows));
    LasResult p = run_las(dir, {"--step=10", dir.path("plain.las"), dir.path("out.las")});
    std::vector<std::string> plain = rows_of(p.out);
    ASSERT_EQ(plain.size(), 2u) << c.name;
    EXPECT_EQ(f[2], fields_of(plain[0])[2]) << c.name;
    EXPECT_EQ(got[1], plain[1]) << c.name;
  }
}

// Grids of more rows than the limit, and steps too small for the depths,
// are refused. Where the options and the input's tail tell the range, the
// refusal comes before any file is opened: the output's folder does not
// even exist.
TEST(LasRun, GridLimits) {
  struct Case {
    const char* name;
    std::vector<std::string> opts;
    std::string message;  // empty: the run succeeds
  };
  const Case cases[] = {
      {"a billion rows",
       {"--start=0", "--end=1e9"},
       "IN: from 0 to 1e+09 every 0.5 is more than 100000000 output rows (--max-rows sets the limit)"},
      {"fewer rows than asked",
       {"--start=0", "--end=1", "--max-rows=2"},
       "IN: from 0 to 1 every 0.5 is more than 2 output rows (--max-rows sets the limit)"},
      {"the step lost at the start",
       {"--start=1e20", "--end=1e20", "--step=1"},
       "IN: the step 1 does not move the depth 1e+20: a double cannot tell such depths apart"},
      {"the step lost at the end",
       {"--end=1e300"},
       "IN: the step 0.5 does not move the depth 1e+300: a double cannot tell such depths apart"},
      {"the step lost at the tail's depth",
       {"--step=1e-12"},
       "IN: the step 1e-12 does not move the depth 1e+05: a double cannot tell such depths apart"},
  };
  const std::string rows = "0 1\n0.5 2\n1 3\n100000 4\n";
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.path("in.las"), las_file(gr, null_w, rows));
    std::vector<std::string> args = c.opts;
    args.push_back(dir.path("in.las"));
    args.push_back(dir.path("no-such-folder/out.las"));
    LasResult r = run_las(dir, args);
    std::string want = "lasmean: " + c.message + "\n";
    want.replace(want.find("IN"), 2, dir.path("in.las"));
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.err, want) << c.name;
  }
  TempDir dir;
  // The range known only once the first row is read: refused then, before
  // a row is written, and no output is left.
  write_file(dir.path("in.las"), las_file(gr, null_w, rows));
  LasResult r = run_las(dir, {"--max-rows=3", dir.path("in.las"), dir.path("out.las")});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "lasmean: " + dir.path("in.las") +
                ": from 0 to 1e+05 every 0.5 is more than 3 output rows (--max-rows sets the limit)\n");
  EXPECT_FALSE(test::file_exists(dir.path("out.las")));
  // The limit itself is allowed.
  r = run_las(dir, {"--end=1", "--max-rows=3", dir.path("in.las"), dir.path("out.las")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rows_of(r.out),
            (std::vector<std::string>{"   0.00      1.0000", "   0.50      2.0000", "   1.00      3.0000"}));
  ::unlink(dir.path("out.las").c_str());
  // From a FIFO the end is the last row's depth: the run stops as soon as
  // the windows passed are more than the limit, with no file left; a gap
  // of more windows than the limit, at once.
  std::string many;
  for (int i = 0; i <= 100; ++i) many += std::to_string(i) + " 1\n";
  r = run_fifo(dir, las_file(gr, null_w, many), {"--step=1", "--max-rows=50"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "lasmean: " + dir.path("in.las") +
                       ": from 0 to 51 every 1 is more than 50 output rows (--max-rows sets the limit)\n");
  EXPECT_FALSE(test::file_exists(dir.path("out.las")));
  r = run_fifo(dir, las_file(gr, null_w, "0 1\n100 2\n200 3\n"), {"--step=1e-7"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "lasmean: " + dir.path("in.las") +
                       ": from 0 to 100 every 1e-07 is more than 100000000 output rows (--max-rows sets the "
                       "limit)\n");
  EXPECT_FALSE(test::file_exists(dir.path("out.las")));
  // Its values.
  for (const char* bad : {"0", "-5", "2.5", "1e20", "many", "9007199254740994"}) {
    r = run_las(dir, {std::string("--max-rows=") + bad, "a", "b"});
    EXPECT_EQ(r.status, 3) << bad;
    EXPECT_EQ(r.err, std::string("lasmean: value of --max-rows must be a whole number from 1 to "
                                 "9007199254740992: ") +
                         bad + "\n");
  }
}

// The open windows' sums are within a budget: a grid whose windows would
// take more is refused before any file is opened; one within it runs.
TEST(LasRun, WindowMemoryBudget) {
  TempDir dir;
  std::string curves, rows;
  for (int i = 0; i < 100; ++i) curves += " C" + std::to_string(i) + ".U : c\n";
  for (int k = 0; k < 20; ++k) {
    rows += std::to_string(1000 + k);
    for (int i = 0; i < 100; ++i) {
      rows += ' ';
      rows += std::to_string(k);
    }
    rows += "\n";
  }
  write_file(dir.path("in.las"), las_file(curves, null_w, rows));
  LasResult r =
      run_las(dir, {"--interval=1000", "--step=0.001", dir.path("in.las"), dir.path("none/out.las")});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "lasmean: " + dir.path("in.las") +
                ": windows of interval 1000 every 0.001 over 100 curves need 1600 MB, more than 256 MB: "
                "take a longer step, a shorter interval or fewer curves\n");
  // One curve of the hundred: 16 MB of windows. Every window holds all
  // twenty rows, whose mean is 9.5.
  r = run_las(dir,
              {"--interval=1000", "--step=0.001", "--curves=C7", dir.path("in.las"), dir.path("out.las")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> got = rows_of(r.out);
  EXPECT_EQ(got.size(), 19001u);
  for (std::size_t k : {std::size_t{0}, std::size_t{9500}, got.size() - 1})
    EXPECT_EQ(got[k].substr(got[k].rfind(' ') + 1), "9.5000") << k;
}

// Each message about a file names that file, with the reason the system
// gave: the output for a failed write, the temporary folder for the rows a
// FIFO's run keeps there, the input for a failed read.
TEST(LasRun, MessagesNameTheirFile) {
  TempDir dir;
  const std::string text = las_file(gr, null_w, "0 1\n0.5 2\n");
  // A write to a full device: FilesAndStatuses. A FIFO's rows wait in a
  // file of TMPDIR until the last depth is known.
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir.path("gone").c_str(), 1);
  LasResult r = run_fifo(dir, text);
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "lasmean: " + dir.path("gone") +
                       ": cannot keep the rows in a temporary file in this folder (TMPDIR): No such file or "
                       "directory\n");
  EXPECT_FALSE(test::file_exists(dir.path("out.las")));
  // A file whose reading fails (as root, clear_refs opens but cannot be read).
  const char* unreadable = "/proc/self/clear_refs";
  int fd = ::open(unreadable, O_RDONLY);
  if (fd >= 0) {
    char c;
    bool fails = ::read(fd, &c, 1) < 0 && errno == EINVAL;
    ::close(fd);
    if (fails) {
      r = run_las(dir, {"--las", unreadable, dir.path("out.las")});
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.err,
                std::string("lasmean: ") + unreadable + ":1: reading the input failed: Invalid argument\n");
    }
  }
}

// A feed that fails to read keeps the reason with the block it ends.
TEST(LasFeed, ReadErrorKeepsItsReason) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_NONBLOCK), 0);  // empty and never written: the read fails at once
  TextIn in;
  open_text_in(in, p[0]);
  Columns cols;
  cols.ncols = 2;
  cols.slot = {0, 1};
  cols.width = 2;
  NullRule rule;
  RowFeed f;
  open_feed(f, in, cols, rule, false, 3);
  RowBlock* b = next_rows(f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->err, RowErr::read);
  EXPECT_EQ(b->read_errno, EAGAIN);
  close_feed(f);
  close_text_in(in);
  ::close(p[1]);
}

// A feed whose workers are parsing ahead, dropped without close_feed.
void drop_running_feed(const std::string& path) {
  TextIn in;
  open_text_in(in, ::open(path.c_str(), O_RDONLY));
  Header h;
  if (read_header(in, h).err != HeaderError::none) std::exit(2);
  Columns cols;
  cols.ncols = 3;
  cols.slot = {0, 1, 2};
  cols.width = 3;
  NullRule rule;
  {
    RowFeed f;
    open_feed(f, in, cols, rule, false, 3);
    if (!f.ahead || f.chunks.workers() == 0) std::exit(3);  // no workers: nothing tested
    next_rows(f);
  }
  std::exit(0);
}

// The rows' pipeline with formatting threads and batches handed over,
// dropped without being drained.
void drop_running_rows() {
  OutFormat fmt;
  fmt.source = {0, 1};
  fmt.w = {11, 11};
  fmt.w0 = 7;
  fmt.eol = "\n";
  fmt.null_text = "-999.25";
  Grid g = make_grid(false, 0, 1e6, 0.5, 0.5);
  RowsCtx ctx{&fmt, &g, 2, ::open("/dev/null", O_WRONLY), 0};
  {
    OutPipeline<LasBatch> pipe;
    pipe.start({3, 7}, ctx, [&] { return std::make_unique<LasBatch>(100, 2, 100 * row_max(fmt), false); });
    for (int64_t k = 0; k < 1000; ++k) {
      LasBatch* b = pipe.fill();
      b->k0 = 100 * k;
      b->rows = 100;
      for (int i = 0; i < 200; ++i) b->means[static_cast<std::size_t>(i)] = i;
      pipe.submit();
    }
    if (pipe.threads() == 0) std::exit(3);
  }
  std::exit(0);
}

// What owns threads stops and joins them when it is dropped unfinished, as
// a run left by an exception drops it: the process goes on, never through
// std::terminate.
TEST(LasThreads, DroppedWhileRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 200000; ++i) rows += std::to_string(i) + " 1.5 2.5\n";
  write_file(dir.path("in.las"), las_file(gr_rt, null_w, rows));
  EXPECT_EXIT(drop_running_feed(dir.path("in.las")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(drop_running_rows(), ::testing::ExitedWithCode(0), "");
}

// The same file read by the worker threads (a regular file) and in turn (a
// FIFO): the same output bytes and the same messages, line numbers included.
TEST(LasRun, ThreadedScanMatchesFifo) {
  TempDir dir;
  std::string rows;
  uint64_t s = 12345;
  auto rnd = [&] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(s >> 33);
  };
  double x = 1000;
  for (int i = 0; i < 120000; ++i) {
    x += (rnd() % 4) * 0.05;  // irregular, with repeated depths
    rows += std::to_string(x);
    for (int c = 0; c < 3; ++c) {
      unsigned v = rnd() % 1000;
      if (v < 30) {
        rows += " -999.25";
      } else {
        rows += ' ';
        rows += std::to_string(v);
        rows += '.';
        rows += std::to_string(rnd() % 100);
      }
    }
    rows += (i % 1000 == 0) ? "\r\n# comment\r\n\r\n" : "\r\n";
  }
  const std::string curves = " A.U : a\n B.U : b\n C.U : c\n";
  const std::string good = las_file(curves, null_w, rows);
  std::string bad = good;
  bad.insert(bad.size() - 2000, "1200 1 2\n");  // a short row near the end
  std::string back = good;
  back.insert(back.size() - 5000, "\n1000.5 1 2 3\n");  // a row that turns back
  // The same rows wrapped: the depth on a line of its own, then the values.
  std::string wrapped = good;
  wrapped.replace(wrapped.find("WRAP.    NO"), 11, "WRAP.   YES");
  for (std::size_t p = wrapped.find("\n~A"); (p = wrapped.find('\n', p + 1)) != std::string::npos;) {
    std::size_t sp = wrapped.find(' ', p);
    std::size_t nl = wrapped.find('\n', p + 1);
    if (sp != std::string::npos && sp < nl && wrapped[p + 1] != '#') wrapped[sp] = '\n';
  }
  // A curve name far wider than any value: a row of the spooled output
  // (a pipe without --end) is as wide as its columns.
  const std::string long_name = las_file(" " + std::string(2000, 'A') + ".U : a\n B.U : b\n C.U : c\n",
                                         null_w, rows.substr(0, rows.find('\n', 30000) + 1));
  std::string good_out[2];  // the outputs of the unwrapped file, to compare the wrapped one with
  for (const std::string* text : std::vector<const std::string*>{&good, &bad, &back, &wrapped, &long_name}) {
    for (std::vector<std::string> opts : {std::vector<std::string>{"--step=0.25", "--interval=0.75"},
                                          std::vector<std::string>{"--step=0.1", "--end=2000"}}) {
      LasResult file = run_file(dir, *text, opts);
      LasResult piped = run_fifo(dir, *text, opts);
      EXPECT_EQ(file.status, piped.status) << piped.err;
      EXPECT_TRUE(file.out == piped.out)
          << file.out.size() << " bytes against " << piped.out.size() << ": " << piped.err;
      EXPECT_EQ(file.err, piped.err);
      if (text == &good || text == &wrapped) {
        EXPECT_EQ(file.status, 0) << file.err;
        EXPECT_GT(rows_of(file.out).size(), 1000u);
        if (text == &wrapped)
          EXPECT_TRUE(file.out == good_out[opts.size() > 1 && opts[1] == "--end=2000"]);
        else
          good_out[opts.size() > 1 && opts[1] == "--end=2000"] = file.out;
      } else if (text == &long_name) {
        EXPECT_EQ(file.status, 0) << file.err;
      } else {
        EXPECT_EQ(file.status, 4);
        EXPECT_EQ(file.out, "");  // a refused run leaves no output file
      }
    }
  }
}

// On a terminal, standard error shows the percent of the input read and
// erases it at the end; nothing else is written on a good run.
TEST(LasRun, ProgressOnATerminal) {
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 300000; ++i) rows += std::to_string(1000 + i) + " 1.5 2.5\n";
  write_file(dir.path("in.las"), las_file(gr_rt, null_w, rows));
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  std::string args[] = {"lasmean", "--step=10", dir.path("in.las"), dir.path("out.las")};
  const char* argv[] = {args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str()};
  std::string seen;
  std::thread reader([&] {
    char b[4096];
    for (ssize_t n; (n = ::read(master, b, sizeof b)) > 0;) {
      seen.append(b, static_cast<std::size_t>(n));
      if (seen.size() >= 4 && seen.compare(seen.size() - 4, 4, "\r\033[K") == 0) break;
    }
  });
  EXPECT_EQ(las::run(4, argv, slave), 0);
  ::close(slave);  // the reader then sees the end, whatever was written
  reader.join();
  ::close(master);
  ASSERT_GE(seen.size(), 14u);
  EXPECT_EQ(seen.substr(0, 10), "\rlasmean: ");
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K");
  EXPECT_EQ(seen.find('\n'), std::string::npos) << seen;
  int last = -1;
  for (std::size_t p = 0; (p = seen.find("lasmean: ", p)) != std::string::npos; p += 9) {
    int pct = std::atoi(seen.c_str() + p + 9);
    EXPECT_GE(pct, last);
    EXPECT_LE(pct, 100);
    last = pct;
  }
}

}  // namespace
}  // namespace lasmean::las
