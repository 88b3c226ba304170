// The data pass's output, made elsewhere than in the pass: each completed
// window becomes a record (its first depth, its sums, its rows), records go
// in batches through the output pipeline, helper threads format them, and
// the writer step puts the text into the run's output stream with the very
// calls the pass used to make itself: the same reserve() per row, so every
// flush falls on the same byte and a failed write stops at the same byte.
// The running count of accepted rows travels in the batches too: it is
// written to the console after the batch's rows, and after a failed write
// only up to the count of the window that failed, which is where the pass
// stopped counting when it wrote its own rows.
#pragma once

#include <cstdint>
#include <memory>

#include "classic/params.h"
#include "platform/format_fixed.h"

namespace lasmean {
struct TextOut;
}

namespace lasmean::classic {

struct Console;

// A window's output rows, or some of them: `rows` consecutive rows at hout,
// hout + hstep, (hout + hstep) + hstep, ..., the same additions the pass
// makes. A window of more rows (a step far below its interval) is cut into
// several records that carry the same sums and count.
struct WindowRow {
  double hout;            // depth of the first row
  float sum[max_curves];  // the curves' sums: the means are formatted from them
  int32_t rows;           // at most rows_per_batch
  int64_t counted;        // accepted rows counted when the window was completed
};

// What formatting and writing need, fixed before the pass, and the
// writer's state, touched only under the pipeline's turn.
struct OutRowsCtx {
  int kp = 0;
  int nwin = 0;
  double hstep = 0;
  TextOut* out = nullptr;
  Console* con = nullptr;
  bool failed = false;
  int64_t failed_counted = 0;  // the count of the window whose rows could not be written
  bool no_memory = false;      // a batch's text could not be made: the run is out of memory
};

constexpr int32_t rows_per_batch = 2048;
constexpr int64_t counts_per_batch = 4096;  // a batch is handed over once it holds this many counts
constexpr int32_t windows_per_batch = rows_per_batch;  // every record has a row at least

// The bytes of the count texts "k\r" for k in (from, to].
int64_t count_text_bytes(int64_t from, int64_t to);

struct RowsBatch {
  using Ctx = OutRowsCtx;

  // Filled by the pass.
  std::unique_ptr<WindowRow[]> w;
  int n = 0;                             // records
  int32_t out_rows = 0;                  // their rows
  int64_t count_from = 0, count_to = 0;  // the counts (count_from, count_to] go out with it

  // Made by format(). The text has room for rows of the usual width and
  // grows for wider ones (values of many digits).
  std::unique_ptr<char[]> text;
  std::size_t text_cap = 0;
  std::unique_ptr<uint32_t[]> row_end;  // the end of each row's text
  std::unique_ptr<uint16_t[]> vlen;     // each record's value fields' length
  std::unique_ptr<char[]> counts;
  std::size_t counts_n = 0;
  bool no_memory = false;  // the text could not grow

  // Empties the batch for filling; its buffers are made the first time, in
  // the thread that fills it, so that a run of one batch makes one (and a
  // small file pays for no more).
  void clear() {
    if (!text) {
      w.reset(new WindowRow[windows_per_batch]);
      vlen.reset(new uint16_t[windows_per_batch]);
      text_cap = rows_per_batch * std::size_t{96};
      text.reset(new char[text_cap]);
      row_end.reset(new uint32_t[rows_per_batch]);
      counts.reset(new char[count_bytes_most]);
    }
    n = 0;
    out_rows = 0;
  }
  bool room_for(int32_t rows) const { return n < windows_per_batch && out_rows + rows <= rows_per_batch; }
  void format(const OutRowsCtx& ctx);
  static bool write_run(OutRowsCtx& ctx, RowsBatch* const* run, int n);

  // The most bytes one row's text can take, and a batch's counts.
  static constexpr std::size_t row_bytes_most = fixed_field_max + max_curves * (fixed_field_max + 1) + 2;
  static constexpr std::size_t count_bytes_most = (counts_per_batch + 500) * 21;
};

}  // namespace lasmean::classic
