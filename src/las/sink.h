// The output of a LAS run, the one part that writes: OUT opened through the
// output writer, its header written once the grid's last depth is known,
// the rows behind it, and at the end OUT put in place when the run
// succeeded, left as it was when not. The rows go through the output
// pipeline (platform/out_pipeline.h) in batches of their means (and of
// their text results, in a run with text columns): formatted by its
// threads when the output is large, in turn when not, and written in
// order, several batches a call. While the last depth is unknown (a pipe
// without --end) the rows wait as binary means in a temporary file of
// $TMPDIR (each text result behind its row's means, as its length and
// bytes), and go through the pipeline behind the header at the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "las/grid.h"
#include "las/report.h"
#include "las/rows.h"
#include "las/windows.h"
#include "las/writer.h"
#include "platform/out_file.h"
#include "platform/out_pipeline.h"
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

// What the rows' batches are formatted with, and the writer's state: the
// descriptor and why a write failed, touched only under the pipeline's
// turn (and by the run before the rows start and after they are drained).
struct RowsCtx {
  const OutFormat* fmt = nullptr;
  const Grid* g = nullptr;
  int width = 0;  // means per row
  int fd = -1;
  int err_no = 0;  // why a write failed
};

// Consecutive output rows: their means, handed over by the run, and their
// text, made by format() on whichever thread takes the batch.
struct LasBatch {
  using Ctx = RowsCtx;
  int64_t k0 = 0;                   // the output row of the first
  int rows = 0;                     // rows held
  std::unique_ptr<double[]> means;  // rows * width, made without being touched
  std::unique_ptr<char[]> text;
  std::size_t text_cap = 0, text_len = 0;
  bool no_memory = false;  // the text could not grow: its write fails with ENOMEM
  // The rows' text results (a run with text columns): row i's cells
  // [i * width, (i + 1) * width), their bytes in cell_text; empty in a run
  // without.
  std::vector<TextRef> cells;
  std::vector<char> cell_text;

  // Room for the means of `rows_most` rows and `text_bytes` of their text,
  // and for their cells when `texts`; only values wider than their column
  // and text results make the text grow while it is formatted.
  LasBatch(int rows_most, int width, std::size_t text_bytes, bool texts);
  void format(const RowsCtx& c);
  // Writes the texts of n consecutive batches, in as few calls as the
  // system takes. False when that failed (c.err_no says why).
  static bool write_run(RowsCtx& c, LasBatch* const* run, int n);
};

// Output text below this is formatted in turn: starting threads would cost
// more than they save.
constexpr int64_t rows_text_min = int64_t(1) << 20;

// Output rows per batch for rows of `width` means and `row_bytes` bytes of
// text, and at most `K` rows in all: a batch takes about 256 KiB of text
// (one write's worth) or of means, whichever is less.
int batch_rows_for(int width, std::size_t row_bytes, int64_t K);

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
  ThreadLease fmt_lease;         // the pipeline's threads, leased by the run: given back after they end
  std::string spool_dir;         // the temporary file's folder: $TMPDIR, else /tmp
  TextOut spool;                 // the temporary file, its name removed at once; it owns the descriptor
  int write_errno = 0;           // why the output could not be written, closed or put in place
  int spool_errno = 0;           // why the temporary file could not be made, written or read back
  std::vector<double> nan_row;   // a row of NaN (R values, and one so that it is never empty)
  RowsCtx rows_ctx;              // the pipeline's; before it, as it must outlive it
  int batch_rows = 0;            // rows per batch
  std::unique_ptr<OutPipeline<LasBatch>> pipe;  // the rows' way to the output, once it is behind the header
  LasBatch* cur = nullptr;                      // the batch being filled, or none

  // The windows' rows: start_rows, then each row where target says.
  Take start(const Grid& g, int64_t K, bool end_known) override;
  bool row(int64_t k, const double* v, const TextCell* cells) override;
  bool null_rows(int64_t k, int64_t n) override;

  // Set before the run, with spool_dir.
  OutOptions out_opt;  // how OUT is opened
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
// The next batch to fill, its first row k; false once a write has failed.
bool next_batch(Sink& s, int64_t k);
// The texts of a row copied into b, as its row b.rows: the windows' go
// with the next row.
void batch_texts(const Sink& s, LasBatch& b, const double* m, const TextCell* cells);
inline bool put_row(Sink& s, int64_t k, const double* m, const TextCell* cells = nullptr) {
  if (!s.pipe) return spool_row(s, m, cells);
  if (!s.cur && !next_batch(s, k)) return false;
  LasBatch& b = *s.cur;
  if (s.width > 0)  // a file with no curve but the depth has rows of depths alone
    std::memcpy(b.means.get() + static_cast<std::size_t>(b.rows) * static_cast<std::size_t>(s.width), m,
                sizeof(double) * static_cast<std::size_t>(s.width));
  if (!s.fmt.text.empty()) [[unlikely]]
    batch_texts(s, b, m, cells);
  if (++b.rows == s.batch_rows) {
    s.pipe->submit();
    s.cur = nullptr;
  }
  return true;
}

// After each block of rows: false once the rows could not be written
// (write_errno says why, once the rows are closed).
inline bool rows_written(Sink& s) {
  if (!s.out.err && !(s.pipe && s.pipe->failed())) [[likely]]
    return true;
  if (s.out.err) s.write_errno = s.out.err_no;
  return false;
}

// After the last row, with the grid now final: the pipeline's rows written,
// or the header and the spooled rows behind it. False when that failed.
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
// the pipeline drained and its threads stopped, the file emptied. False when it cannot be
// (write_errno says why: a pipe cannot go back).
bool rewind_sink(Sink& s);

// The end of the output for a run ending with `st`: put in place when st is
// st_ok and every byte was written, otherwise discarded, OUT left as it
// was. Reports a failed write (naming the output or the temporary folder)
// and a rename over the input; returns the run's status.
Status finish_sink(Sink& s, Diag& d, Status st);

}  // namespace lasmean::las
