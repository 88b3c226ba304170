// Window records formatted and written. Formatting runs on any thread and
// touches only its batch; writing runs under the pipeline's turn, the one
// place where the output stream and the console are touched during the
// pass.
#include "classic/averaging/out_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "classic/console/console.h"
#include "classic/console/counter.h"
#include "platform/text_out.h"

namespace lasmean::classic {

int64_t count_text_bytes(int64_t from, int64_t to) {
  int64_t bytes = 0;
  int64_t lo = 1;  // the smallest number of `digits` digits
  for (int digits = 1; digits <= 19 && from < to; ++digits) {
    const int64_t hi = digits == 19 ? INT64_MAX : lo * 10 - 1;
    // (from, to] within [lo, hi]
    const int64_t a = from + 1 > lo ? from + 1 : lo;
    const int64_t b = to < hi ? to : hi;
    if (a <= b) bytes += (b - a + 1) * (digits + 1);
    if (digits < 19) lo *= 10;
  }
  return bytes;
}

void RowsBatch::format(const OutRowsCtx& ctx) {
  char* p = text.get();
  int32_t row = 0;
  const double hstep = ctx.hstep;
  no_memory = false;
  for (int i = 0; i < n; ++i) {
    const WindowRow& r = w[i];
    // The value fields once per record, as the pass formatted them once
    // per window: " %10.4f" of each curve's mean.
    char vals[max_curves * (fixed_field_max + 1)];
    char* v = vals;
    for (int l = 0; l < ctx.kp; ++l) {
      const float sr = static_cast<float>(static_cast<double>(r.sum[l]) / ctx.nwin);  // the curve's mean
      *v++ = ' ';
      v = format_fixed(v, sr, 4, 10);
    }
    const std::size_t vl = static_cast<std::size_t>(v - vals);
    vlen[i] = static_cast<uint16_t>(vl);
    double hout = r.hout;
    const std::size_t row_most = fixed_field_max + vl + 2;
    for (int32_t m = 0; m < r.rows; ++m) {
      if (text_cap - static_cast<std::size_t>(p - text.get()) < row_most) [[unlikely]] {
        // Wide values: twice the room, or the most this batch's rows can take.
        const std::size_t used = static_cast<std::size_t>(p - text.get());
        const std::size_t cap = std::min(2 * text_cap, rows_per_batch * row_bytes_most);
        try {
          std::unique_ptr<char[]> more(new char[cap]);
          std::memcpy(more.get(), text.get(), used);
          text = std::move(more);
          text_cap = cap;
          p = text.get() + used;
        } catch (const std::bad_alloc&) {
          no_memory = true;  // on a helper thread: the writer step tells the run
          return;
        }
      }
      if (m > 0) hout = hout + hstep;
      p = format_fixed(p, hout, 2, 10);
      std::memcpy(p, vals, vl);
      p += vl;
      *p++ = '\r';
      *p++ = '\n';
      row_end[row++] = static_cast<uint32_t>(p - text.get());
    }
  }
  DecimalCounter c;
  c.set(count_from);
  char* q = counts.get();
  for (int64_t k = count_from; k < count_to; ++k) {
    c.inc();
    std::memcpy(q, c.text(), static_cast<std::size_t>(c.size()));
    q += c.size();
  }
  counts_n = static_cast<std::size_t>(q - counts.get());
}

namespace {

// The counts text of a batch, on the console: off a terminal all of it; on
// a terminal only its last count becomes the count shown at the next tick.
void put_counts(Console& con, const char* s, std::size_t n) {
  if (n == 0) return;
  std::size_t last = n - 1;  // the last count's "\r"
  while (last > 0 && s[last - 1] != '\r') --last;
  con_write_counts(con, s, n, s + last, n - last);
}

}  // namespace

bool RowsBatch::write_run(OutRowsCtx& ctx, RowsBatch* const* run, int nb) {
  TextOut& out = *ctx.out;
  for (int b = 0; b < nb; ++b) {
    RowsBatch& batch = *run[b];
    if (batch.no_memory) [[unlikely]] {
      ctx.no_memory = true;
      return false;
    }
    const char* t = batch.text.get();
    uint32_t from = 0;
    int32_t row = 0;
    for (int i = 0; i < batch.n; ++i) {
      const std::size_t need = fixed_field_max + batch.vlen[i] + 2;
      for (int32_t m = 0; m < batch.w[i].rows; ++m) {
        const uint32_t to = batch.row_end[row++];
        char* d = reserve(out, need);
        std::memcpy(d, t + from, to - from);
        commit(out, d + (to - from));
        from = to;
        if (out.err) [[unlikely]]
          break;
      }
      if (out.err) [[unlikely]] {
        // The pass stopped before it counted this window's last row.
        ctx.failed = true;
        ctx.failed_counted = batch.w[i].counted;
        put_counts(*ctx.con, batch.counts.get(),
                   static_cast<std::size_t>(count_text_bytes(batch.count_from, batch.w[i].counted)));
        return false;
      }
    }
    put_counts(*ctx.con, batch.counts.get(), batch.counts_n);
  }
  return true;
}

}  // namespace lasmean::classic
