// The batch run through the built program: every input's output bytes,
// status and messages are those of the run of that one file, whatever the
// number of jobs; inputs from folders and the list on standard input in
// their order; collisions and outputs over inputs refused before anything
// is written; the manifest, its .part and --skip-done; the exit status and
// the summary line. Expected values come from single runs of the program
// and from counts made here, never from the batch itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/helpers.h"

namespace lasmean {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_exe;
using test::TempDir;
using test::write_file;

const std::string samples_dir = LASMEAN_SAMPLES;

// The manifest's escapes undone, written here apart from the program's.
std::string unescaped(const std::string& s) {
  std::string o;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      o += s[i];
      continue;
    }
    const char c = s[++i];
    o += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return o;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> v;
  std::size_t at = 0;
  for (;;) {
    std::size_t e = s.find(sep, at);
    v.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) return v;
    at = e + 1;
  }
}

// A manifest's lines, each its eight fields unescaped.
std::vector<std::vector<std::string>> manifest_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : split(text, '\n')) {
    if (line.empty()) continue;
    std::vector<std::string> f = split(line, '\t');
    EXPECT_EQ(f.size(), 8u) << line;
    for (std::string& x : f) x = unescaped(x);
    rows.push_back(f);
  }
  return rows;
}

// What a single run's standard error becomes in the manifest: each line
// without "lasmean: ", the last line's end dropped.
std::string as_kept(const std::string& errors) {
  std::string o;
  for (const std::string& line : split(errors, '\n')) {
    if (line.empty()) continue;
    if (!o.empty()) o += '\n';
    o += line.rfind("lasmean: ", 0) == 0 ? line.substr(9) : line;
  }
  return o;
}

// Lines of a LAS text: after the ~A line (the data rows), and the ~C
// section's curve lines.
int64_t data_lines(const std::string& text) {
  int64_t n = 0;
  bool in_a = false;
  for (const std::string& raw : split(text, '\n')) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '~') {
      in_a = std::toupper(static_cast<unsigned char>(line[first + 1])) == 'A';
      continue;
    }
    if (in_a && first != std::string::npos && line[first] != '#') ++n;
  }
  return n;
}
int64_t curve_lines(const std::string& text) {
  int64_t n = 0;
  bool in_c = false;
  for (const std::string& raw : split(text, '\n')) {
    std::size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    if (raw[first] == '~') {
      in_c = std::toupper(static_cast<unsigned char>(raw[first + 1])) == 'C';
      continue;
    }
    if (in_c && raw[first] != '#') ++n;
  }
  return n;
}
bool wrapped(const std::string& text) {
  for (const std::string& line : split(text, '\n')) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line.compare(first, 4, "WRAP") == 0 &&
        line.find("YES") != std::string::npos)
      return true;
  }
  return false;
}

// A LAS 3.0 text: its first VERS line's value 3 or more. Its sections are
// told by their whole titles, which the line counts above do not read.
bool las3(const std::string& text) {
  for (const std::string& line : split(text, '\n')) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, 4, "VERS") != 0) continue;
    std::size_t v = line.find_first_of("0123456789", first + 4);
    return v != std::string::npos && std::atof(line.c_str() + v) >= 3;
  }
  return false;
}

// The sample files (every .las and .LAS), copied into `to`, in the order of
// their names' bytes.
std::vector<std::string> copy_samples(const std::string& to) {
  std::vector<std::string> names;
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(samples_dir)) {
    std::string n = e.path().filename().string();
    std::string low = n;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low.size() < 4 || low.compare(low.size() - 4, 4, ".las") != 0) continue;
    fs::copy_file(e.path(), to + "/" + n);
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A LAS 2.0 text of `rows` rows, 0.1 m apart from 1000 m, two curves.
std::string las_text(int rows, double first = 1000) {
  std::string s =
      "~VERSION INFORMATION\n VERS. 2.0 :\n WRAP. NO :\n~WELL INFORMATION\n STRT.M " + std::to_string(first) +
      " :\n STOP.M " + std::to_string(first + (rows - 1) * 0.1) +
      " :\n STEP.M 0.1 :\n NULL. -999.25 :\n~CURVE INFORMATION\n DEPT.M :\n GR.GAPI :\n RHOB.G/C3 :\n~A\n";
  for (int i = 0; i < rows; ++i) {
    s += std::to_string(first + i * 0.1) + " " + std::to_string(40 + i % 17) + " " +
         std::to_string(2.1 + (i % 7) * 0.01) + "\n";
  }
  return s;
}

// Everything below `dir`: each file's path and bytes.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> m;
  if (!fs::exists(dir)) return m;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) m[fs::relative(e.path(), dir).string()] = read_file(e.path().string());
  return m;
}

// 1: every sample, under two sets of options, as the single run of that
// file with the very paths the batch uses.
TEST(Batch, EverySampleAsItsSingleRun) {
  if (!fs::exists(samples_dir)) GTEST_SKIP() << "no samples in " << samples_dir;
  TempDir t;
  const std::string root = t.path("");
  const std::vector<std::string> names = copy_samples(t.path("samples"));
  ASSERT_GT(names.size(), 100u);
  for (const std::vector<std::string>& opts :
       {std::vector<std::string>{"--las"}, std::vector<std::string>{"--keep-nulls", "--decimals", "6"}}) {
    fs::remove_all(t.path("D"));
    fs::create_directories(t.path("D"));
    struct Single {
      int status;
      std::string errors, out;
      bool has_out;
    };
    std::vector<Single> single;
    for (const std::string& n : names) {
      test::Result r = run_exe(with(opts, {"samples/" + n, "D/" + n}), "", root);
      const bool has = fs::exists(t.path("D/" + n));
      single.push_back({r.status, r.errors, has ? read_file(t.path("D/" + n)) : "", has});
    }
    fs::remove_all(t.path("D"));
    test::Result b = run_exe(with(opts, {"--jobs", "8", "--out-dir", "D", "samples"}), "", root);
    const auto rows = manifest_rows(read_file(t.path("D/lasmean-manifest.tsv")));
    ASSERT_EQ(rows.size(), names.size());
    int worst = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto& f = rows[i];
      const Single& s = single[i];
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(f[0], "samples/" + names[i]);  // in the order of the names' bytes
      EXPECT_EQ(f[1], "D/" + names[i]);
      EXPECT_EQ(f[2], std::to_string(s.status));
      EXPECT_EQ(f[3], as_kept(s.errors));
      const bool has = fs::exists(t.path("D/" + names[i]));
      ASSERT_EQ(has, s.has_out);
      const std::string in = read_file(t.path("samples/" + names[i]));
      if (has) {
        EXPECT_EQ(read_file(t.path("D/" + names[i])), s.out);
      }
      if (has && !las3(in)) {
        EXPECT_EQ(f[5], std::to_string(data_lines(s.out)));
        EXPECT_EQ(f[6], std::to_string(curve_lines(s.out) - 1));
        if (!wrapped(in)) {
          EXPECT_EQ(f[4], std::to_string(data_lines(in)));
        }
      } else if (!has) {
        EXPECT_EQ(f[5], "0");
      }
      EXPECT_GE(std::stod(f[7]), 0.0);
      worst = std::max(worst, s.status);
    }
    EXPECT_EQ(b.status, worst);
    EXPECT_FALSE(fs::exists(t.path("D/lasmean-manifest.tsv.part")));
  }
}

// 4: one job or eight, the same outputs and the same manifest but for the
// seconds.
TEST(Batch, OneJobOrEightGiveTheSameTree) {
  if (!fs::exists(samples_dir)) GTEST_SKIP() << "no samples in " << samples_dir;
  TempDir t;
  copy_samples(t.path("samples"));
  auto cut_seconds = [](std::map<std::string, std::string> m) {
    std::string& man = m["lasmean-manifest.tsv"];
    std::string o;
    for (const std::string& line : split(man, '\n'))
      if (!line.empty()) o += line.substr(0, line.rfind('\t')) + "\n";
    man = o;
    return m;
  };
  // The same DIR each time, as the manifest names it.
  EXPECT_EQ(run_exe({"--las", "--jobs", "1", "--out-dir", "D", "samples"}, "", t.path("")).status, 4);
  fs::rename(t.path("D"), t.path("J1"));
  EXPECT_EQ(run_exe({"--las", "--jobs", "8", "--out-dir", "D", "samples"}, "", t.path("")).status, 4);
  const auto j1 = cut_seconds(tree(t.path("J1"))), j8 = cut_seconds(tree(t.path("D")));
  EXPECT_GT(j1.size(), 50u);
  EXPECT_TRUE(j1 == j8);
}

// 2: two folders whose files have the same names: refused before anything
// is written; with --recursive or --parents the folders keep them apart.
TEST(Batch, CollisionsAreRefusedBeforeAnythingIsWritten) {
  TempDir t;
  for (const char* d : {"A", "B", "root/A", "root/B"}) fs::create_directories(t.path(d));
  const std::string las = las_text(30);
  for (const char* f : {"A/well.las", "A/x.las", "B/well.las", "root/A/well.las", "root/B/well.las"})
    write_file(t.path(f), las);
  test::Result r = run_exe({"--las", "--out-dir", "D", "A", "B"}, "", t.path(""));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.errors,
            "lasmean: A/well.las and B/well.las would both be written to D/well.las\n"
            "lasmean: nothing was written; --parents keeps the inputs' folders in the outputs' names\n");
  EXPECT_TRUE(fs::is_directory(t.path("D")));
  EXPECT_TRUE(test::names_in(t.path("D")).empty());

  // The same input twice, and the manifest named as an output.
  r = run_exe({"--las", "--out-dir", "D", "--manifest", "D/x.las", "A/x.las", "A/x.las"}, "", t.path(""));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.errors,
            "lasmean: A/x.las and A/x.las would both be written to D/x.las\n"
            "lasmean: A/x.las and --manifest would both be written to D/x.las\n"
            "lasmean: nothing was written; --parents keeps the inputs' folders in the outputs' names\n");
  EXPECT_TRUE(test::names_in(t.path("D")).empty());

  // More than ten.
  std::vector<std::string> many{"--las", "--out-dir", "D"};
  for (int i = 0; i < 13; ++i) many.push_back("A/well.las");
  r = run_exe(many, "", t.path(""));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 12);
  EXPECT_NE(r.errors.find("lasmean: ... and 2 more such inputs\n"), std::string::npos) << r.errors;

  r = run_exe({"--las", "--recursive", "--out-dir", "R", "root/"}, "", t.path(""));
  EXPECT_EQ(r.status, 0) << r.errors;
  auto rows = manifest_rows(read_file(t.path("R/lasmean-manifest.tsv")));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "root/A/well.las");
  EXPECT_EQ(rows[0][1], "R/A/well.las");
  EXPECT_EQ(rows[1][1], "R/B/well.las");

  r = run_exe({"--las", "--parents", "--out-dir", "P", "-"}, "A/well.las\nB/well.las\n", t.path(""));
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(test::names_in(t.path("P")), (std::vector<std::string>{"A", "B", "lasmean-manifest.tsv"}));
  EXPECT_EQ(read_file(t.path("P/A/well.las")), read_file(t.path("R/A/well.las")));

  // A --parents path that climbs out of DIR is that input's refusal.
  r = run_exe({"--las", "--parents", "--out-dir", "Q", "../x.las", "A/x.las"}, "", t.path("A"));
  EXPECT_EQ(r.status, 2);
  rows = manifest_rows(read_file(t.path("A/Q/lasmean-manifest.tsv")));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], "2");
  EXPECT_EQ(rows[0][3], "../x.las: its output Q/../x.las would lie outside the output folder; not written");
  EXPECT_FALSE(fs::exists(t.path("x.las")));
}

// 3: the list from a pipe: blank lines and CR LF dropped, a missing file
// refused as its single run refuses it, a folder's files at its place, and
// the lines in list order although the big file first finishes last.
TEST(Batch, TheListFromAPipeInItsOrder) {
  TempDir t;
  fs::create_directories(t.path("dir"));
  write_file(t.path("big.las"), las_text(200000));
  std::string list = "big.las\n\nmissing.las\r\ndir\n";
  std::vector<std::string> expected{"big.las", "missing.las", "dir/f1.las", "dir/f2.las"};
  write_file(t.path("dir/f2.las"), las_text(20, 2000));
  write_file(t.path("dir/f1.las"), las_text(25, 3000));
  for (int i = 0; i < 50; ++i) {
    std::string n = "s";
    n += std::to_string(i);
    n += ".las";
    write_file(t.path(n), las_text(10 + i, 100 + i));
    list += n + (i % 2 ? "\r\n" : "\n");
    expected.push_back(n);
  }
  test::Result single = run_exe({"--las", "missing.las", "D/missing.las"}, "", t.path(""));
  test::Result r = run_exe({"--las", "--jobs", "8", "--out-dir", "D", "-"}, list, t.path(""));
  EXPECT_EQ(r.status, 1);
  const auto rows = manifest_rows(read_file(t.path("D/lasmean-manifest.tsv")));
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], expected[i]);
  EXPECT_EQ(rows[1][2], "1");
  EXPECT_EQ(rows[1][3], as_kept(single.errors));
  EXPECT_EQ(rows[0][4], "200000");
  EXPECT_EQ(r.errors, "lasmean: " + std::to_string(expected.size() - 1) + " of " +
                          std::to_string(expected.size()) +
                          " inputs done, 1 failed (status 1: 1); manifest: D/lasmean-manifest.tsv\n");

  // The same list with the manifest on standard output: the lines there, in
  // the same order, and no manifest file.
  r = run_exe({"--las", "--out-dir", "E", "--manifest", "-", "-"}, list, t.path(""));
  EXPECT_EQ(r.status, 1);
  const auto out_rows = manifest_rows(r.console);
  ASSERT_EQ(out_rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(out_rows[i][0], expected[i]);
  EXPECT_FALSE(fs::exists(t.path("E/lasmean-manifest.tsv")));
  EXPECT_NE(r.errors.find("; manifest: standard output\n"), std::string::npos) << r.errors;
}

// 6: the exit status is the highest of the inputs', and standard error off
// a terminal is the summary line alone.
TEST(Batch, ExitStatusAndSummary) {
  TempDir t;
  fs::create_directories(t.path("in"));
  for (const char* n : {"a.las", "b.las", "c.las"}) write_file(t.path(std::string("in/") + n), las_text(40));
  // STEP 0 and every row at one depth: no step to go by (status 3).
  std::string no_step = las_text(1);
  no_step.replace(no_step.find("STEP.M 0.1"), 10, "STEP.M 0");
  no_step += no_step.substr(no_step.rfind("~A\n") + 3);
  write_file(t.path("in/d.las"), no_step);
  write_file(t.path("in/e.las"), "not a LAS file\n");             // status 4
  write_file(t.path("in/f.las"), las_text(40) + "1004.0 x 1\n");  // status 4: a bad value
  test::Result r = run_exe({"--las", "--out-dir", "D", "in"}, "", t.path(""));
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(
      r.errors,
      "lasmean: 3 of 6 inputs done, 3 failed (status 3: 1, status 4: 2); manifest: D/lasmean-manifest.tsv\n");
  EXPECT_EQ(test::names_in(t.path("D")),
            (std::vector<std::string>{"a.las", "b.las", "c.las", "lasmean-manifest.tsv"}));
  r = run_exe({"--las", "--out-dir", "E", "in/a.las", "in/b.las"}, "", t.path(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "lasmean: 2 of 2 inputs done; manifest: E/lasmean-manifest.tsv\n");
  EXPECT_EQ(r.console, "");
}

// The refusals of the command line: one line, status 3, nothing made.
TEST(Batch, CommandLineRefusals) {
  TempDir t;
  struct Case {
    std::vector<std::string> args;
    const char* errors;
  };
  const Case cases[] = {
      {{"--las", "--out-dir", "D"}, "lasmean: give the inputs: lasmean [OPTIONS] --out-dir DIR IN...\n"},
      {{"--las", "--jobs", "4", "a.las", "b.las"}, "lasmean: --jobs needs --out-dir\n"},
      {{"--recursive", "a.las", "b.las"}, "lasmean: --recursive needs --out-dir\n"},
      {{"--las", "--parents", "a.las", "b.las"}, "lasmean: --parents needs --out-dir\n"},
      {{"--las", "--out-dir", "D", "--jobs", "0", "a"},
       "lasmean: value of --jobs must be a whole number from 1 to 256: 0\n"},
      {{"--las", "--out-dir", "D", "--jobs=257", "a"},
       "lasmean: value of --jobs must be a whole number from 1 to 256: 257\n"},
      {{"--las", "--out-dir", "D", "--jobs", "2.5", "a"},
       "lasmean: value of --jobs must be a whole number from 1 to 256: 2.5\n"},
      {{"--las", "--out-dir", "D", "-", "a", "-"},
       "lasmean: \"-\" (the list of inputs on standard input) may be given only once\n"},
      {{"--las", "--out-dir", "D", "--skip-done", "--manifest", "-", "a"},
       "lasmean: --skip-done needs the manifest in a file, not on standard output\n"},
  };
  for (const Case& c : cases) {
    test::Result r = run_exe(c.args, "", t.path(""));
    EXPECT_EQ(r.status, 3) << c.errors;
    EXPECT_EQ(r.errors, c.errors);
  }
  EXPECT_TRUE(test::names_in(t.path("")).empty());
  // After "--" a "-" is a file of that name, so that two are no list twice.
  write_file(t.path("-"), las_text(20));
  test::Result r = run_exe({"--las", "--out-dir", "D", "--", "-"}, "", t.path(""));
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fs::exists(t.path("D/-")));
  // A folder that cannot be made.
  write_file(t.path("file"), "x");
  r = run_exe({"--las", "--out-dir", "file/D", "-"}, "", t.path(""));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "lasmean: file/D: cannot make the output folder: Not a directory\n");
}

// 10: an output that would be an input, and a batch into a folder below
// its inputs' folder.
TEST(Batch, OutputsOverInputs) {
  TempDir t;
  fs::create_directories(t.path("S"));
  const std::string las = las_text(30);
  write_file(t.path("S/x.las"), las);
  write_file(t.path("S/y.las"), las);
  test::Result r = run_exe({"--las", "--out-dir", "S", "S/x.las", "S/y.las"}, "", t.path(""));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors,
            "lasmean: S/x.las: the output file is the input file itself\n"
            "lasmean: nothing was written; --parents keeps the inputs' folders in the outputs' names\n");
  EXPECT_EQ(read_file(t.path("S/x.las")), las);
  EXPECT_EQ(test::names_in(t.path("S")), (std::vector<std::string>{"x.las", "y.las"}));

  r = run_exe({"--las", "--recursive", "--out-dir", "S/out", "S"}, "", t.path(""));
  EXPECT_EQ(r.status, 0) << r.errors;
  r = run_exe({"--las", "--recursive", "--out-dir", "S/out", "S"}, "", t.path(""));
  EXPECT_EQ(r.status, 0) << r.errors;
  const auto rows = manifest_rows(read_file(t.path("S/out/lasmean-manifest.tsv")));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "S/x.las");
  EXPECT_EQ(rows[1][0], "S/y.las");
}

// 9: what --skip-done leaves out and what it does again.
TEST(Batch, SkipDoneRules) {
  TempDir t;
  fs::create_directories(t.path("in"));
  for (const char* n : {"a.las", "b.las", "c.las", "d.las"})
    write_file(t.path(std::string("in/") + n), las_text(40));
  write_file(t.path("in/e.las"), "not a LAS file\n");
  const std::vector<std::string> cmd{"--las", "--out-dir", "D", "--skip-done", "in"};
  test::Result r = run_exe(cmd, "", t.path(""));
  EXPECT_EQ(r.status, 4);
  const std::string first = read_file(t.path("D/lasmean-manifest.tsv"));
  struct stat kept {};
  ASSERT_EQ(::stat(t.path("D/a.las").c_str(), &kept), 0);
  // b's input changes after its output; c's output goes; e stays refused.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_file(t.path("in/b.las"), las_text(41));
  fs::remove(t.path("D/c.las"));
  // A killed batch's .part says d was done again later, and holds 3 lines
  // that are none.
  std::string part;
  for (const std::string& line : split(first, '\n'))
    if (line.rfind("in/d.las\t", 0) == 0) part = line + "\n";
  part +=
      "x\ty\n\n"
      "in/a.las\tD/a.las\t9\t\t0\t0\t0\t0.000\n";
  write_file(t.path("D/lasmean-manifest.tsv.part"), part);
  r = run_exe(cmd, "", t.path(""));
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(
      r.errors,
      "lasmean: D/lasmean-manifest.tsv.part: note: 3 lines of the earlier manifest are no manifest lines and "
      "were left out\n"
      "lasmean: 4 of 5 inputs done (2 of them done before), 1 failed (status 4: 1); manifest: "
      "D/lasmean-manifest.tsv\n");
  struct stat now {};
  ASSERT_EQ(::stat(t.path("D/a.las").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, kept.st_ino);
  EXPECT_EQ(now.st_mtim.tv_nsec, kept.st_mtim.tv_nsec);
  EXPECT_TRUE(fs::exists(t.path("D/c.las")));
  const auto rows = manifest_rows(read_file(t.path("D/lasmean-manifest.tsv")));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1][4], "41");  // b done again
  const auto old_rows = manifest_rows(first);
  EXPECT_EQ(rows[0], old_rows[0]);  // a's line carried as it stood, its seconds too
  EXPECT_EQ(rows[3], old_rows[3]);
  EXPECT_FALSE(fs::exists(t.path("D/lasmean-manifest.tsv.part")));
}

// 5: compressed inputs: a .gz and the members of a .zip (made here by
// Python's gzip and zipfile) give the outputs and messages of the single
// runs of the files they hold; what cannot be read is its line's refusal,
// and no member's output lies outside DIR.
TEST(Batch, CompressedInputsAsTheSingleRunsOfWhatTheyHold) {
  if (!fs::exists(samples_dir)) GTEST_SKIP() << "no samples in " << samples_dir;
  if (test::sh("python3 -c 'import zipfile, gzip'").status != 0) GTEST_SKIP() << "no python3";
  TempDir t;
  const std::string good = samples_dir + "/standards_examples_2.0_sample_2.0.las";
  const std::string las3 = samples_dir + "/standards_examples_3.0_sample_3.0.las";
  ASSERT_TRUE(fs::exists(good) && fs::exists(las3));
  fs::copy_file(good, t.path("a.las"));
  fs::copy_file(samples_dir + "/standards_examples_1.2_sample.las", t.path("b.las"));
  fs::copy_file(las3, t.path("c3.las"));
  const std::string py = R"(
import gzip, zipfile, struct
a, b, c = (open(n, 'rb').read() for n in ('a.las', 'b.las', 'c3.las'))
open('w.las.gz', 'wb').write(gzip.compress(a))
open('c3.las.gz', 'wb').write(gzip.compress(c))
with zipfile.ZipFile('ARCH.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('a.las', a); z.writestr('notes.txt', 'x'); z.writestr('sub/b.las', b); z.writestr('c3.las', c)
with zipfile.ZipFile('evil.zip', 'w') as z:
    z.writestr('../evil.las', a); z.writestr('/abs.las', a)
with zipfile.ZipFile('bad.zip', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('crc.las', a); z.writestr('locked.las', a)
d = bytearray(open('bad.zip', 'rb').read())
d[30 + len('crc.las') + 200] ^= 1                   # a byte of the first member's data
second = d.find(b'PK\x03\x04', 1)                   # the second local header
d[second + 6] |= 1                                  # encrypted, in its local header
central = d.find(b'PK\x01\x02', d.find(b'PK\x01\x02') + 4)  # the second entry
d[central + 8] |= 1                                 # and in the directory
open('bad.zip', 'wb').write(bytes(d))
open('notazip.zip', 'wb').write(b'hello')
)";
  write_file(t.path("make.py"), py);
  ASSERT_EQ(test::sh("cd " + test::q(t.path("")) + " && python3 make.py").status, 0);
  // The single runs of the files the archives hold, under the names the
  // batch gives their outputs.
  fs::create_directories(t.path("S/ARCH/sub"));
  const test::Result sa = run_exe({"--las", "a.las", "S/ARCH/a.las"}, "", t.path(""));
  const test::Result sb = run_exe({"--las", "b.las", "S/ARCH/sub/b.las"}, "", t.path(""));
  const test::Result sc = run_exe({"--las", "c3.las", "S/c3.las"}, "", t.path(""));
  ASSERT_EQ(sa.status, 0);
  ASSERT_EQ(sc.status, 4);

  test::Result r = run_exe(
      {"--las", "--out-dir", "D", "w.las.gz", "c3.las.gz", "ARCH.zip", "evil.zip", "bad.zip", "notazip.zip"},
      "", t.path(""));
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.errors,
            "lasmean: 3 of 10 inputs done, 7 failed (status 2: 2, status 4: 5); manifest: "
            "D/lasmean-manifest.tsv\n");
  const auto rows = manifest_rows(read_file(t.path("D/lasmean-manifest.tsv")));
  ASSERT_EQ(rows.size(), 10u);
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
    return text;
  };
  EXPECT_EQ(rows[0][0], "w.las.gz");
  EXPECT_EQ(rows[0][1], "D/w.las");
  EXPECT_EQ(rows[0][2], "0");
  EXPECT_EQ(read_file(t.path("D/w.las")), read_file(t.path("S/ARCH/a.las")));
  EXPECT_EQ(rows[1][2], "4");
  EXPECT_EQ(rows[1][3], replaced(as_kept(sc.errors), "c3.las", "c3.las.gz"));
  EXPECT_FALSE(fs::exists(t.path("D/c3.las")));

  EXPECT_EQ(rows[2][0], "ARCH.zip/a.las");
  EXPECT_EQ(rows[3][0], "ARCH.zip/sub/b.las");
  EXPECT_EQ(rows[4][0], "ARCH.zip/c3.las");
  EXPECT_EQ(rows[2][1], "D/ARCH/a.las");
  EXPECT_EQ(rows[3][1], "D/ARCH/sub/b.las");
  EXPECT_EQ(read_file(t.path("D/ARCH/a.las")), read_file(t.path("S/ARCH/a.las")));
  EXPECT_EQ(read_file(t.path("D/ARCH/sub/b.las")), read_file(t.path("S/ARCH/sub/b.las")));
  EXPECT_EQ(rows[3][2], std::to_string(sb.status));
  EXPECT_EQ(rows[4][2], "4");
  EXPECT_EQ(rows[4][3], replaced(as_kept(sc.errors), "c3.las", "ARCH.zip/c3.las"));
  EXPECT_FALSE(fs::exists(t.path("D/ARCH/c3.las")));

  EXPECT_EQ(rows[5][0], "evil.zip/../evil.las");
  EXPECT_EQ(rows[5][2], "2");
  EXPECT_EQ(rows[5][3],
            "evil.zip/../evil.las: its output D/evil/../evil.las would lie outside the output folder; "
            "not written");
  EXPECT_EQ(rows[6][0], "evil.zip//abs.las");
  EXPECT_EQ(rows[6][2], "2");
  EXPECT_FALSE(fs::exists(t.path("evil.las")));
  EXPECT_FALSE(fs::exists(t.path("D/evil.las")));
  EXPECT_FALSE(fs::exists(t.path("abs.las")));

  EXPECT_EQ(rows[7][0], "bad.zip/crc.las");
  EXPECT_EQ(rows[7][2], "4");
  // Found at the member's end, past its last line (48), as a failed read.
  EXPECT_EQ(rows[7][3],
            "bad.zip/crc.las:48: reading the input failed: its CRC-32 does not match the archive's");
  EXPECT_EQ(rows[8][3], "bad.zip/locked.las: cannot read this member of the archive: it is encrypted");
  EXPECT_EQ(rows[9][0], "notazip.zip");
  EXPECT_EQ(rows[9][2], "4");
  EXPECT_EQ(
      rows[9][3],
      "notazip.zip: cannot read the zip archive: no end of central directory record: this is no zip archive");
  // The folder a member's output was to go in stays, empty, when the
  // member fails: another job may be writing into it.
  EXPECT_EQ(test::names_in(t.path("D")),
            (std::vector<std::string>{"ARCH", "bad", "lasmean-manifest.tsv", "w.las"}));
  EXPECT_TRUE(test::names_in(t.path("D/bad")).empty());
}

// The CSV a run of las_text(rows, first) gives at its own step, written
// here: the ~C lines' NAME.UNIT words, then each row's depth and values,
// each window holding the one row at its depth.
std::string csv_of_las_text(const std::string& las, int rows, double first) {
  std::string s;
  bool in_c = false;
  for (const std::string& line : split(las, '\n')) {
    if (!line.empty() && line[0] == '~') {
      in_c = line[1] == 'C';
      continue;
    }
    if (!in_c) continue;
    const std::size_t a = line.find_first_not_of(' ');
    if (!s.empty()) s += ',';
    s.append(line, a, line.find(' ', a) - a);
  }
  s += "\n";
  for (int i = 0; i < rows; ++i) {
    char row[96];
    std::snprintf(row, sizeof row, "%.2f,%.4f,%.4f\n", first + i * 0.1, 40.0 + i % 17, 2.1 + (i % 7) * 0.01);
    s += row;
  }
  return s;
}

// A batch under --format csv names every output NAME.csv: a .las of any
// case loses it, a .gz its .gz and its .las, an archive's member keeps its
// folder; each file is the rows written here, and the manifest names it.
// --format las2 keeps the LAS names.
TEST(Batch, CsvOutputsAreNamedCsv) {
  if (test::sh("python3 -c 'import zipfile, gzip'").status != 0) GTEST_SKIP() << "no python3";
  TempDir t;
  struct Source {
    const char* path;
    int rows;
    double first;
  };
  const Source sources[] = {{"in/a.las", 30, 1000}, {"in/B.LAS", 25, 2000},   {"in/sub/c.Las", 20, 3000},
                            {"w.las", 35, 4000},    {"arch/m.las", 15, 5000}, {"plain", 12, 6000}};
  std::map<std::string, std::string> csv_of;  // a source's path: its CSV, written here
  for (const Source& src : sources) {
    fs::create_directories(fs::path(t.path(src.path)).parent_path());
    const std::string las = las_text(src.rows, src.first);
    write_file(t.path(src.path), las);
    csv_of[src.path] = csv_of_las_text(las, src.rows, src.first);
  }
  ASSERT_EQ(test::sh("cd " + test::q(t.path("")) +
                     " && python3 -c \"import gzip, zipfile\n"
                     "open('w.las.gz', 'wb').write(gzip.compress(open('w.las', 'rb').read()))\n"
                     "with zipfile.ZipFile('ARCH.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "    z.write('arch/m.las', 'wells/M.LAS')\"")
                .status,
            0);
  ASSERT_EQ(csv_of["in/a.las"].substr(0, 26), "DEPT.M,GR.GAPI,RHOB.G/C3\n1");

  struct Case {
    std::vector<std::string> args;  // before the INs
    std::vector<std::string> ins;
    // Each input's output below D and the source whose CSV it holds ("":
    // not CSV, the LAS run's names kept).
    std::vector<std::pair<std::string, std::string>> outputs;
  };
  const Case cases[] = {
      {{"--format", "csv"},
       {"in", "w.las.gz", "ARCH.zip", "plain"},
       {{"B.csv", "in/B.LAS"},
        {"a.csv", "in/a.las"},
        {"w.csv", "w.las"},
        {"ARCH/wells/M.csv", "arch/m.las"},
        {"plain.csv", "plain"}}},
      {{"--format=csv", "--recursive", "--jobs", "1"},
       {"in"},
       {{"B.csv", "in/B.LAS"}, {"a.csv", "in/a.las"}, {"sub/c.csv", "in/sub/c.Las"}}},
      {{"--format", "csv", "--parents"},
       {"in/sub/c.Las", "w.las.gz"},
       {{"in/sub/c.csv", "in/sub/c.Las"}, {"w.csv", "w.las"}}},
      {{"--format", "las2"}, {"in", "w.las.gz"}, {{"B.LAS", ""}, {"a.las", ""}, {"w.las", ""}}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    fs::remove_all(t.path("D"));
    std::vector<std::string> args = with(c.args, {"--step", "0.1", "--out-dir", "D"});
    test::Result r = run_exe(with(args, c.ins), "", t.path(""));
    EXPECT_EQ(r.status, 0) << r.errors;
    std::map<std::string, std::string> files = tree(t.path("D"));
    const auto rows = manifest_rows(files["lasmean-manifest.tsv"]);
    files.erase("lasmean-manifest.tsv");
    ASSERT_EQ(rows.size(), c.outputs.size());
    EXPECT_EQ(files.size(), c.outputs.size());
    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
      const auto& [out, source] = c.outputs[i];
      EXPECT_EQ(rows[i][1], "D/" + out);
      EXPECT_EQ(rows[i][2], "0");
      ASSERT_TRUE(files.count(out)) << out;
      if (!source.empty()) {
        EXPECT_EQ(files[out], csv_of[source]) << out;
      } else {
        EXPECT_EQ(files[out].rfind("~V", 0), 0u) << out;
      }
    }
  }

  // "a.las" and "a.LAS" of one folder would both be "a.csv": refused as
  // any two outputs of one name, before anything is written.
  write_file(t.path("in/a.LAS"), las_text(10));
  fs::remove_all(t.path("D"));
  test::Result r = run_exe({"--format", "csv", "--out-dir", "D", "in"}, "", t.path(""));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.errors.substr(0, r.errors.find('\n') + 1),
            "lasmean: in/a.LAS and in/a.las would both be written to D/a.csv\n");
  EXPECT_TRUE(test::names_in(t.path("D")).empty());
}

// --skip-done with CSV outputs: an earlier LAS batch into the same DIR has
// done none of them; a CSV batch's own are found by their .csv names and
// left as they are; one removed, or a .gz input changed, is done again.
TEST(Batch, SkipDoneFindsTheCsvOutputs) {
  TempDir t;
  fs::create_directories(t.path("in"));
  for (const char* n : {"a.las", "b.las"}) write_file(t.path(std::string("in/") + n), las_text(40));
  ASSERT_EQ(test::sh("cd " + test::q(t.path("")) + " && gzip -c in/a.las > g.las.gz").status, 0);
  const std::vector<std::string> las{"--las", "--out-dir", "D", "--skip-done", "in", "g.las.gz"};
  const std::vector<std::string> csv{"--format", "csv", "--out-dir", "D", "--skip-done", "in", "g.las.gz"};
  const std::string summary = "3 of 3 inputs done";
  test::Result r = run_exe(las, "", t.path(""));
  ASSERT_EQ(r.status, 0) << r.errors;
  r = run_exe(csv, "", t.path(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "lasmean: " + summary + "; manifest: D/lasmean-manifest.tsv\n");
  EXPECT_EQ(test::names_in(t.path("D")),
            (std::vector<std::string>{"a.csv", "a.las", "b.csv", "b.las", "g.csv", "g.las",
                                      "lasmean-manifest.tsv"}));
  const std::string a_csv = read_file(t.path("D/a.csv"));
  EXPECT_EQ(a_csv, csv_of_las_text(las_text(40), 40, 1000));
  EXPECT_EQ(read_file(t.path("D/g.csv")), a_csv);
  const auto first = manifest_rows(read_file(t.path("D/lasmean-manifest.tsv")));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[2][1], "D/g.csv");

  struct stat kept {};
  ASSERT_EQ(::stat(t.path("D/a.csv").c_str(), &kept), 0);
  r = run_exe(csv, "", t.path(""));
  EXPECT_EQ(r.errors, "lasmean: " + summary + " (3 of them done before); manifest: D/lasmean-manifest.tsv\n");
  EXPECT_EQ(manifest_rows(read_file(t.path("D/lasmean-manifest.tsv"))), first);

  fs::remove(t.path("D/b.csv"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(test::sh("cd " + test::q(t.path("")) + " && gzip -c in/b.las > g.las.gz").status, 0);
  r = run_exe(csv, "", t.path(""));
  EXPECT_EQ(r.errors, "lasmean: " + summary + " (1 of them done before); manifest: D/lasmean-manifest.tsv\n");
  struct stat now {};
  ASSERT_EQ(::stat(t.path("D/a.csv").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, kept.st_ino);
  EXPECT_EQ(now.st_mtim.tv_nsec, kept.st_mtim.tv_nsec);
  EXPECT_EQ(read_file(t.path("D/b.csv")), a_csv);
  EXPECT_TRUE(fs::exists(t.path("D/g.csv")));
}

// The leftover new files of the output writer in a folder:
// ".NAME.<pid>.<hex>.part".
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> v;
  for (const std::string& n : test::names_in(dir))
    if (n.size() > 5 && n[0] == '.' && n.compare(n.size() - 5, 5, ".part") == 0) v.push_back(n);
  return v;
}

// 8: a batch killed midway (SIGTERM, then SIGKILL) leaves only whole
// outputs and a .part whose lines are whole, and the same command with
// --skip-done finishes it without doing again what the .part names.
TEST(Batch, KilledMidwayAndResumed) {
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
    TempDir t;
    fs::create_directories(t.path("in"));
    std::vector<std::string> sources;
    for (int k = 0; k < 4; ++k) {
      sources.push_back(las_text(200 + 50 * k, 1000 + k));
      write_file(t.path("src" + std::to_string(k) + ".las"), sources.back());
    }
    // The four sources' outputs, from single runs.
    std::vector<std::string> expected;
    for (int k = 0; k < 4; ++k) {
      const std::string n = "src" + std::to_string(k) + ".las";
      ASSERT_EQ(run_exe({"--las", n, "ref" + std::to_string(k) + ".las"}, "", t.path("")).status, 0);
      expected.push_back(read_file(t.path("ref" + std::to_string(k) + ".las")));
    }
    // Input `stuck` is a FIFO that gives all but its last rows, then
    // nothing: the job that reads it waits there with its output open,
    // while the other job runs the rest and the .part fills, so that the
    // kill always finds the batch midway and an output being written.
    constexpr int files = 1000, stuck = 500;
    char stuck_name[32];
    std::snprintf(stuck_name, sizeof stuck_name, "in/f%05d.las", stuck);
    for (int i = 0; i < files; ++i) {
      char n[32];
      std::snprintf(n, sizeof n, "in/f%05d.las", i);
      if (i == stuck)
        ASSERT_EQ(::mkfifo(t.path(n).c_str(), 0666), 0);
      else
        write_file(t.path(n), sources[i % 4]);
    }
    const std::string& src = sources[stuck % 4];
    const test::Feeder feeder = test::feed_fifo(t.path(stuck_name), src.substr(0, src.size() - 100));
    const std::string cmd =
        "cd " + test::q(t.path("")) + " && exec \"$LASMEAN\" --las --jobs 2 --out-dir D in 2>&1";
    test::Child c = test::start(cmd);
    const std::string part = t.path("D/lasmean-manifest.tsv.part");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (fs::exists(part)) {
        const std::string p = read_file(part);
        if (std::count(p.begin(), p.end(), '\n') >= files - 1) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(::kill(c.pid, sig), 0);
    const test::Ended e = test::finish(c);
    test::end_feed(feeder);
    ASSERT_EQ(e.status, 128 + sig) << "the batch ended before it was killed: " << e.console;

    const std::string old_part = read_file(part);
    std::map<std::string, struct stat> done_before;
    for (const std::string& line : split(old_part, '\n')) {
      if (line.empty()) continue;
      const std::vector<std::string> f = split(line, '\t');
      ASSERT_EQ(f.size(), 8u) << line;
      EXPECT_EQ(f[2], "0") << line;
      struct stat st {};
      ASSERT_EQ(::stat(t.path(f[1]).c_str(), &st), 0) << f[1];
      done_before[f[1]] = st;
    }
    EXPECT_EQ(done_before.size(), static_cast<std::size_t>(files - 1));
    std::size_t present = 0;
    for (int i = 0; i < files; ++i) {
      char n[32];
      std::snprintf(n, sizeof n, "D/f%05d.las", i);
      if (!fs::exists(t.path(n))) continue;
      ++present;
      ASSERT_EQ(read_file(t.path(n)), expected[i % 4]) << n;
    }
    EXPECT_EQ(present, static_cast<std::size_t>(files - 1));
    // The output being written: removed by the handler of SIGTERM, left by
    // SIGKILL for the next batch into D to remove.
    const std::vector<std::string> left = leftovers(t.path("D"));
    if (sig == SIGTERM) {
      EXPECT_TRUE(left.empty());
    } else {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].rfind(".f00500.las.", 0), 0u) << left[0];
    }
    // The input that held the batch up is a file now, and done this time.
    fs::remove(t.path(stuck_name));
    write_file(t.path(stuck_name), sources[stuck % 4]);

    const test::Ended again = test::sh(
        "cd " + test::q(t.path("")) + " && \"$LASMEAN\" --las --jobs 2 --out-dir D --skip-done in 2>&1", -1,
        60);
    EXPECT_EQ(again.status, 0) << again.console;
    EXPECT_NE(
        again.console.find("inputs done (" + std::to_string(done_before.size()) + " of them done before)"),
        std::string::npos)
        << again.console;
    const auto rows = manifest_rows(read_file(t.path("D/lasmean-manifest.tsv")));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i) {
      char n[32];
      std::snprintf(n, sizeof n, "in/f%05d.las", i);
      ASSERT_EQ(rows[i][0], n);
      ASSERT_EQ(rows[i][2], "0");
    }
    for (const auto& [name, st] : done_before) {
      struct stat now {};
      ASSERT_EQ(::stat(t.path(name).c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, st.st_ino) << name;
      EXPECT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec) << name;
      EXPECT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec) << name;
    }
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(leftovers(t.path("D")).empty());
  }
}

// 13: sixteen jobs each with an output open when SIGTERM comes: the
// handler removes every one of them.
TEST(Batch, ASignalRemovesTheOutputOfEveryJob) {
  TempDir t;
  fs::create_directories(t.path("in"));
  constexpr int jobs = 16;
  const std::string src = las_text(400);
  std::vector<test::Feeder> feeders;
  for (int i = 0; i < jobs; ++i) {
    const std::string n = t.path("in/p" + std::to_string(i + 10) + ".las");
    ASSERT_EQ(::mkfifo(n.c_str(), 0666), 0);
    feeders.push_back(test::feed_fifo(n, src.substr(0, src.size() - 100)));
  }
  test::Child c =
      test::start("cd " + test::q(t.path("")) + " && exec \"$LASMEAN\" --las --jobs 16 --out-dir D in 2>&1");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until &&
         (!fs::exists(t.path("D")) || leftovers(t.path("D")).size() < static_cast<std::size_t>(jobs)))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(leftovers(t.path("D")).size(), static_cast<std::size_t>(jobs));
  // A file is seen a few microseconds before its job has registered it: a
  // signal taken by another thread in that window leaves it for the next
  // run to that folder to remove. The test is of the files registered.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::kill(c.pid, SIGTERM), 0);
  EXPECT_EQ(test::finish(c).status, 128 + SIGTERM);
  for (const test::Feeder& f : feeders) test::end_feed(f);
  EXPECT_TRUE(leftovers(t.path("D")).empty());
  // The .part was put in place at the start and is what tells how far the
  // batch got: a signal leaves it.
  EXPECT_TRUE(fs::exists(t.path("D/lasmean-manifest.tsv.part")));
}

// 7: on a terminal the progress line is redrawn in place, its count never
// going back, ten times a second at most, and erased before the summary;
// off a terminal standard error is the summary line alone (6).
TEST(Batch, TheProgressLineOnATerminal) {
  TempDir t;
  fs::create_directories(t.path("in"));
  const std::string small = las_text(50), big = las_text(300000);
  for (int i = 0; i < 300; ++i) write_file(t.path("in/s" + std::to_string(1000 + i) + ".las"), small);
  for (int i = 0; i < 3; ++i) write_file(t.path("in/b" + std::to_string(i) + ".las"), big);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  const std::string name = ptsname(master);
  int slave = ::open(name.c_str(), O_RDWR | O_NOCTTY);
  termios tio{};
  tcgetattr(slave, &tio);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as written
  tcsetattr(slave, TCSANOW, &tio);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int s = ::open(name.c_str(), O_RDWR);
    dup2(s, 2);
    setenv("LC_ALL", "C", 1);
    if (chdir(t.path("").c_str()) != 0) _exit(126);
    execl(LASMEAN_EXE, LASMEAN_EXE, "--las", "--jobs", "2", "--out-dir", "D", "in",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(slave);
  const std::string shown = test::read_until(master, "manifest: D/lasmean-manifest.tsv\n");
  int ws = 0;
  waitpid(pid, &ws, 0);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ::close(master);
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 0);
  const std::string summary = "lasmean: 303 of 303 inputs done; manifest: D/lasmean-manifest.tsv\n";
  ASSERT_GE(shown.size(), summary.size() + 4);
  EXPECT_EQ(shown.substr(shown.size() - summary.size() - 4), "\r\033[K" + summary);
  // Every redraw: "\rlasmean: N/303 files, R MB/s, T left, F failed\033[K".
  const std::string body = shown.substr(0, shown.size() - summary.size() - 4);
  int redraws = 0;
  long last = -1;
  for (std::size_t at = 0; at < body.size();) {
    ASSERT_EQ(body.compare(at, 10, "\rlasmean: "), 0) << body.substr(at, 60);
    const std::size_t end = body.find("\033[K", at);
    ASSERT_NE(end, std::string::npos);
    const std::string text = body.substr(at + 10, end - at - 10);
    EXPECT_LT(text.size() + 9, 60u) << text;
    EXPECT_NE(text.find("/303 files, "), std::string::npos) << text;
    EXPECT_NE(text.find(" MB/s, "), std::string::npos) << text;
    const long n = std::stol(text);
    EXPECT_GE(n, last) << text;
    last = n;
    ++redraws;
    at = end + 3;
  }
  EXPECT_GE(redraws, 1);
  EXPECT_LE(redraws, static_cast<int>(10 * elapsed) + 2);
}

// 11: the jobs and each input's helpers share the CPUs of the process:
// bound to two, the default two jobs run four large files with no helper
// (the main thread and the two jobs), and one job has one helper.
TEST(Batch, JobsAndHelpersShareTheCpus) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
    if (CPU_ISSET(c, &mine)) cpus.push_back(c);
  if (cpus.size() < 2) GTEST_SKIP() << "one CPU only";
  TempDir t;
  const std::string big = las_text(600000);
  for (int i = 0; i < 4; ++i) write_file(t.path("big" + std::to_string(i) + ".las"), big);
  // The most threads the program had at once, sampled as it ran.
  auto most_threads = [&](const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
      cpu_set_t two;
      CPU_ZERO(&two);
      for (int c : cpus) CPU_SET(c, &two);
      if (sched_setaffinity(0, sizeof two, &two) != 0 || chdir(t.path("").c_str()) != 0) _exit(126);
      std::vector<const char*> argv{LASMEAN_EXE};
      for (const std::string& a : args) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execv(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    int most = 0, ws = 0;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    while (waitpid(pid, &ws, WNOHANG) == 0) {
      const std::string s = read_file(status);
      const std::size_t at = s.find("\nThreads:");
      if (at != std::string::npos) most = std::max(most, std::atoi(s.c_str() + at + 9));
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    return most;
  };
  EXPECT_LE(most_threads({"--las", "--out-dir", "D", "big0.las", "big1.las", "big2.las", "big3.las"}), 3);
  EXPECT_EQ(manifest_rows(read_file(t.path("D/lasmean-manifest.tsv"))).size(), 4u);
  const int one_job = most_threads({"--las", "--jobs", "1", "--out-dir", "E", "big0.las"});
  EXPECT_LE(one_job, 3);
  EXPECT_GE(one_job, 2);
  EXPECT_EQ(read_file(t.path("E/big0.las")), read_file(t.path("D/big0.las")));
}

}  // namespace
}  // namespace lasmean
