// The set-up of a LAS run: the input opened and its header read, the
// curves chosen, the step, interval and nulls settled, and the end of the
// grid taken from the options or the input's last row. The Plan it makes
// is what the rest of the run goes by; every refusal of a grid that cannot
// be laid comes here, before any file is written.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "las/grid.h"
#include "las/header.h"
#include "las/methods.h"
#include "las/options.h"
#include "las/report.h"
#include "las/rows.h"
#include "las/writer.h"

namespace lasmean {
class ByteSource;
struct TextIn;
}  // namespace lasmean

namespace lasmean::las {

struct Plan {
  Options opt;                  // what the arguments ask for
  ByteSource* src = nullptr;    // set before the run: the input is read from it, not opened by name
  struct stat in_stat {};       // the input when it was opened: the output writer refuses to write over it
  bool in_regular = false;      // the input is a regular file: it can be read from its end, and in chunks
  Header hdr;                   // the input's header
  Columns cols;                 // which values of a row are read, and where they go
  OutFormat fmt;                // the output's columns, decimals, null text and line end (widths: Sink)
  std::vector<double> nulls;    // values that stand for none: the header's NULL, then each --null
  NullRule rule;                // what the rows leave out as null, and which sentinels they count
  bool have_step = false;       // an output step is known: --step, or a STEP other than 0
  double step = 0;              // D, the output step (> 0)
  double interval = 0;          // I, the averaging interval (> 0)
  int64_t step_line = 0;        // the header's STEP line (the ~A line without one), which step messages name
  int64_t nslots = 0;           // windows the ring holds at once: a power of two, window_slots(I, D) or more
  int read_n = 0;               // R, the curves read as numbers
  std::vector<int> read_curve;  // the curve (index into hdr.curves) of each read column
  ColumnKinds kinds;            // the read columns' ranges by kind
  bool end_known = false;       // the last output depth is known before the rows: --end, or the tail
  bool end_from_tail = false;   // it is the input's last row's depth, which the rows must end at
  double end = 0;               // that depth
  int64_t tail_off = -1;        // the file offset of the input's last line, when the tail was read
  bool rows_discarded = false;  // the input's last row is no number: the run fails, no row is written
  bool step_from_rows = false;  // the step was taken from the first rows' spacings (STEP 0 or missing)
  std::vector<int> text_by_format;  // curves left out as text by their format (LAS 3.0), for the notes
  // A composite log's input: the composite grid (composite.h), which its
  // windows are laid on whichever way its rows run. nullptr: the run's own.
  const Grid* onto = nullptr;
};

// Opens the input (`in` takes its descriptor) and makes the plan from it
// and plan.opt; the stream is left at the first data byte. Returns st_ok,
// or the status of the refusal it reported.
Status set_up(Plan& plan, TextIn& in, Diag& d);

// With the output step known (plan.step, have_step): the interval, the
// window ring, and what the options tell of the grid, checked.
Status settle_step(Plan& plan, Diag& d);

// Whether --method CURVE=NAME gives curve (an index of hdr.curves) its
// method, rather than --method NAME or the default.
bool method_given(const Plan& plan, int curve);

// A step that leaves a depth as it is in a double lays no grid there.
Status check_step_moves(const Plan& plan, Diag& d, double depth);
// From start to end, more output rows than --max-rows are refused.
Status check_row_count(const Plan& plan, Diag& d, double start, double end, int64_t rows);

}  // namespace lasmean::las
