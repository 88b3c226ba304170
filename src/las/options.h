// The options of the LAS run, GNU style: "--name=value" or "--name value".
// Parsed before any file is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "las/depth_unit.h"
#include "las/messages.h"
#include "las/methods.h"

namespace lasmean::las {

// What the output is: LAS in the input's version and delimiter, LAS 2.0,
// or CSV (a line of column names, then the rows).
enum class OutKind : unsigned char { las, las2, csv };
struct MethodFor {
  std::string curve;  // as typed
  Method method;
};

struct Options {
  std::string in, out;  // the input and output file names (a composite's first input)
  // A composite log's inputs after the first (IN2 ...), spliced onto one
  // grid with it; empty for a run of one input.
  std::vector<std::string> also_in;
  bool composite_part = false;  // set by the composite for each input's run: text curves are not carried
  bool has_step = false;
  double step = 0;  // output step, > 0
  bool has_interval = false;
  double interval = 0;  // averaging interval, > 0
  bool has_start = false;
  double start = 0;  // first output depth
  bool has_end = false;
  double end = 0;  // last output depth
  bool has_curves = false;
  std::vector<std::string> curves;  // mnemonics as typed, "GR:2" for a second GR
  std::vector<double> nulls;        // further null values
  bool keep_nulls = false;          // average the nulls as data
  int decimals = 4;                 // digits after the point of the curve values
  int64_t max_rows = 100000000;     // more output rows than this are refused
  bool has_group = false;
  std::string group;  // LAS 3.0: the data group to average, as typed ("Drilling", "Core[2]")
  OutKind format = OutKind::las;
  bool text_nulls = true;  // text null markers (-1.#IND, ERR, N/A ...) are nulls
  bool has_depth_unit = false;
  DepthUnit depth_unit = DepthUnit::metre;  // --depth-unit m|ft: the output's depths in this unit
  bool has_method = false;
  Method method = Method::mean;          // --method NAME: every curve's that --method CURVE=NAME leaves
  std::vector<MethodFor> curve_methods;  // --method CURVE=NAME, in order (the last for a curve counts)
};

// The largest --max-rows: beyond 2^53 rows k D no longer moves by D.
constexpr int64_t max_rows_cap = int64_t(1) << 53;

// The most inputs a batch runs at once: each holds one output in the
// signal-cleanup registry while it is written.
constexpr int max_jobs = 256;

// What only a batch (`--out-dir DIR IN...`) has: every input gets the
// per-file Options above, shared read-only.
struct BatchOptions {
  bool batch = false;            // --out-dir was given
  std::string out_dir;           // DIR, as typed
  bool recursive = false;        // a folder IN gives the .las files of its subfolders too
  int jobs = 0;                  // inputs run at once, 1 to max_jobs; 0: as many as the usable CPUs
  std::string manifest;          // --manifest FILE; empty: DIR/lasmean-manifest.tsv
  bool manifest_stdout = false;  // --manifest -: the lines to standard output at the end
  bool skip_done = false;        // leave out the inputs an earlier batch has done
  bool parents = false;          // a file IN keeps its path below DIR, not only its name
  std::vector<std::string> ins;  // the INs in command-line order
  int list_at = -1;              // the index in `ins` of "-", the list on standard input; -1: none
};

// Fills opt (and, for a batch, bo) from argv[1..argc-1]. On a refusal
// returns false with the message text (without the "lasmean: " prefix) in
// err. Without --out-dir the positional arguments are IN... OUT (two: a
// run of one input, more: a composite log), and the batch's options are
// refused; with it every positional argument is an IN.
bool parse_options(int argc, const char* const* argv, Lang lang, Options& opt, BatchOptions& bo,
                   std::string& err);

// The same for a run of one file: the batch's options are unknown ones.
bool parse_options(int argc, const char* const* argv, Lang lang, Options& opt, std::string& err);

}  // namespace lasmean::las
