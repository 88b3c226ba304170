// The output of a LAS run, the one part that writes: OUT opened through the
// output writer, its header written once the grid's last depth is known,
// the rows behind it (formatted by the output pool's threads, or in turn),
// and at the end OUT put in place when the run succeeded, left as it was
// when not. While the last depth is unknown (a pipe without --end) the rows
// wait as binary means in a temporary file of $TMPDIR (each text result
// behind its row's means, as its length and bytes), and are formatted
// behind the header at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "las/grid.h"
#include "las/out_pool.h"
#include "las/report.h"
#include "las/windows.h"
#include "las/writer.h"
#include "platform/out_file.h"
#include "platform/text_out.h"
#include "platform/threads.h"

namespace lasmean {
struct TextIn;
}

namespace lasmean::las {

struct Plan;

// Where the rows go.
enum class Target : unsigned char {
  none,     // not chosen yet: no row was handed over
  file,     // the output, behind its header
  spool,    // the temporary file, until the last depth is known
  discard,  // nowhere: the run is bound to fail (the input's last row is no number)
};

struct Sink final : RowOut {
  const Plan* plan = nullptr;    // the run's plan, from open_sink on
  OutFile of;                    // OUT's new file (or OUT itself), put in place at the end
  TextOut out;                   // the output's stream, on of.fd; open while `opened`
  bool opened = false;           // OUT was opened: finish_sink puts it in place or discards it
  OutFormat fmt;                 // the output's columns, complete once the rows start
  Grid g;                        // the grid the rows are written on, final once the header is
  int64_t K = 0;                 // its rows (output depths)
  int width = 0;                 // means per row (R)
  Target target = Target::none;  // where the rows go
  bool pooled = false;           // rows go to the output through the pool's threads
  ThreadLease pool_lease;        // the pool's threads, from `budget`: given back after they end
  OutPool pool;                  // the threads that format rows and write them in order
  std::string spool_dir;         // the temporary file's folder: $TMPDIR, else /tmp
  TextOut spool;                 // the temporary file, its name removed at once; it owns the descriptor
  int write_errno = 0;           // why the output could not be written, closed or put in place
  int spool_errno = 0;           // why the temporary file could not be made, written or read back
  std::vector<double> nan_row;   // a row of NaN (R values, and one so that it is never empty)

  // The windows' rows: start_rows, then each row where target says.
  Take start(const Grid& g, int64_t K, bool end_known) override;
  bool row(int64_t k, const double* v, const TextCell* cells) override;
  bool null_rows(int64_t k, int64_t n) override;

  // Set before the run, with spool_dir.
  OutOptions out_opt;              // how OUT is opened
  ThreadBudget* budget = nullptr;  // the pool's threads come out of it; nullptr: rows formatted in turn
};

// Opens OUT for the plan's input. Returns st_ok, or the status of the
// refusal it reported (OUT is the input, cannot be opened or replaced).
Status open_sink(Sink& s, const Plan& p, Diag& d);

// Before the first row: the header and the output when the grid's end is
// known (g and K are then final), the temporary file when not. False when
// that cannot be written or made (write_errno or spool_errno say why).
bool start_rows(Sink& s, const Plan& p, const Grid& g, int64_t K, bool end_known);

// The means of output row k (rows in order of k); NaN for a window without
// values. False when the rows can no longer be written.
// cells: the texts of the text columns (see RowOut::row), or nullptr.
bool spool_row(Sink& s, const double* m, const TextCell* cells);
inline bool put_row(Sink& s, int64_t k, const double* m, const TextCell* cells = nullptr) {
  if (s.pooled) return pool_row(s.pool, k, m, cells);
  if (s.target == Target::file) {
    write_row(s.out, s.fmt, depth_at(s.g, k), m, cells);
    return true;
  }
  return spool_row(s, m, cells);
}

// After each block of rows: false once rows formatted in turn could not be
// written (write_errno says why).
inline bool rows_written(Sink& s) {
  if (!s.out.err) [[likely]]
    return true;
  s.write_errno = s.out.err_no;
  return false;
}

// After the last row, with the grid now final: the pool's rows written, or
// the header and the spooled rows behind it. False when that failed.
bool end_rows(Sink& s, const Plan& p, const Grid& g, int64_t K);

// The sections that followed the data in the input: their title words, and
// how many of them are log data (further log groups).
struct Trailer {
  std::vector<std::string> titles;
  int log_data = 0;
  int read_errno = 0;  // the input could not be read (copy_trailer failed)
};

// Behind the rows, what followed the data in the input, byte for byte: from
// file offset `at` of a regular file, or from where the rows stopped in any
// other stream, to its end. A LAS 2.0 output takes none of it; its titles
// are read either way. False when the input could not be read (t.read_errno
// says why) or the output written (write_errno).
bool copy_trailer(Sink& s, const Plan& p, TextIn& in, int64_t at, Trailer& t);

// The output written so far dropped, to be written anew from its start:
// the rows' threads stopped, the file emptied. False when it cannot be
// (write_errno says why: a pipe cannot go back).
bool rewind_sink(Sink& s);

// The end of the output for a run ending with `st`: put in place when st is
// st_ok and every byte was written, otherwise discarded, OUT left as it
// was. Reports a failed write (naming the output or the temporary folder)
// and a rename over the input; returns the run's status.
Status finish_sink(Sink& s, Diag& d, Status st);

}  // namespace lasmean::las
