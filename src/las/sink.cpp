// The output of the LAS run: OUT, its header and rows, the temporary file
// of a run whose end is not known yet, and the end of the output.
#include "las/sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "las/setup.h"
#include "platform/fd_io.h"
#include "platform/text_in.h"

namespace lasmean::las {

LasBatch::LasBatch(int rows_most, int width, std::size_t text_bytes, bool texts)
    : means(new double[static_cast<std::size_t>(rows_most) * static_cast<std::size_t>(width)]),
      text(new char[text_bytes]),
      text_cap(text_bytes) {
  if (texts) cells.resize(static_cast<std::size_t>(rows_most) * static_cast<std::size_t>(width));
}

void LasBatch::format(const RowsCtx& c) {
  const bool texts = !c.fmt->text.empty();
  const auto width = static_cast<std::size_t>(c.width);
  // A row's cells, made from the batch's copies (a run with text columns).
  std::vector<TextCell> row_cells(texts ? width : 0);
  std::size_t most = row_max(*c.fmt);
  std::size_t len = 0;
  no_memory = false;
  for (int i = 0; i < rows; ++i) {
    const std::size_t r = static_cast<std::size_t>(i) * width;
    if (texts) [[unlikely]] {
      for (std::size_t col = 0; col < width; ++col)
        row_cells[col] = {cell_text.data() + cells[r + col].off, cells[r + col].len};
      most = row_max(*c.fmt, row_cells.data());
    }
    if (text_cap - len < most) [[unlikely]] {
      const std::size_t cap = std::max(text_cap * 2, len + most);
      char* more = new (std::nothrow) char[cap];
      if (!more) {
        no_memory = true;
        return;
      }
      std::memcpy(more, text.get(), len);
      text.reset(more);
      text_cap = cap;
    }
    char* e = format_row(text.get() + len, *c.fmt, depth_at(*c.g, k0 + i), means.get() + r,
                         texts ? row_cells.data() : nullptr);
    len = static_cast<std::size_t>(e - text.get());
  }
  text_len = len;
}

bool LasBatch::write_run(RowsCtx& c, LasBatch* const* run, int n) {
  struct iovec iov[64];
  n = std::min(n, 64);
  for (int i = 0; i < n; ++i) {
    if (run[i]->no_memory) {
      c.err_no = ENOMEM;
      return false;
    }
    iov[i].iov_base = run[i]->text.get();
    iov[i].iov_len = run[i]->text_len;
  }
  if (writev_all(c.fd, iov, n)) return true;
  c.err_no = errno;
  return false;
}

int batch_rows_for(int width, std::size_t row_bytes, int64_t K) {
  constexpr std::size_t batch_means = 32768, batch_text = 256 * 1024;
  const std::size_t by_means = batch_means / static_cast<std::size_t>(std::max(width, 1));
  const std::size_t by_text = batch_text / std::max<std::size_t>(row_bytes, 1);
  const auto most = static_cast<std::size_t>(std::clamp<int64_t>(K, 1, 4096));
  return static_cast<int>(std::clamp<std::size_t>(std::min(by_means, by_text), 1, most));
}

namespace {

// The rows go into the pipeline from here on, behind what the stream holds
// (written first): formatted by the lease's threads when the text of K rows
// passes rows_text_min, else in turn. False when the stream could not be
// written or the batches made.
bool open_rows(Sink& s, int64_t K) {
  if (!flush(s.out)) {
    s.write_errno = s.out.err_no;
    return false;
  }
  const std::size_t row = planned_row_bytes(s.fmt);
  if (static_cast<double>(row) * static_cast<double>(K) <= static_cast<double>(rows_text_min))
    s.fmt_lease.release();
  const int formatters = s.fmt_lease.count();
  s.rows_ctx = RowsCtx{&s.fmt, &s.g, s.width, s.of.fd, 0};
  s.batch_rows = batch_rows_for(s.width, row, K);
  const int rows = s.batch_rows, width = s.width;
  const std::size_t text = static_cast<std::size_t>(rows) * row + row_max(s.fmt);
  // In turn one batch is enough: submit() formats and writes it at once.
  // With threads, four more than they are, but no more than 8 MiB of text
  // room hold: rows of thousands of curves take a batch each, and their
  // room (the most a row may take) is megabytes.
  constexpr std::size_t text_room = std::size_t{8} << 20;
  OutPipeline<LasBatch>::Setup setup;
  setup.formatters = formatters;
  setup.batches =
      formatters > 0
          ? static_cast<int>(std::clamp<std::size_t>(text_room / text, 2, std::size_t(formatters) + 4))
          : 1;
  try {
    s.pipe = std::make_unique<OutPipeline<LasBatch>>();
    const bool texts = !s.fmt.text.empty();
    s.pipe->start(setup, s.rows_ctx, [&] { return std::make_unique<LasBatch>(rows, width, text, texts); });
  } catch (const std::bad_alloc&) {
    s.pipe.reset();
    s.fmt_lease.release();
    s.write_errno = ENOMEM;
    return false;
  }
  s.cur = nullptr;
  return true;
}

// The rows written, the pipeline's threads ended and given back to the
// budget. False, with the reason kept, when a write failed.
bool close_rows(Sink& s) {
  if (!s.pipe) return true;
  if (s.cur) s.pipe->submit();
  s.cur = nullptr;
  const bool ok = s.pipe->drain();
  s.pipe.reset();
  s.fmt_lease.release();
  if (!ok && !s.write_errno) s.write_errno = s.rows_ctx.err_no;
  return ok;
}

void put_bytes(TextOut& out, const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = std::min<std::size_t>(s.size() - i, out.cap);
    char* d = reserve(out, n);
    std::memcpy(d, s.data() + i, n);
    commit(out, d + n);
    i += n;
  }
}

// The grid is final from here on: the columns take the widths of its
// first and last depths, and the header is written.
void write_header(Sink& s, const Plan& p, const Grid& g, int64_t K) {
  s.g = g;
  s.K = K;
  double first = depth_at(g, 0), last = depth_at(g, K - 1);
  plan_columns(p.hdr, s.fmt, first, last);
  // The file's own text is data: it never follows the console's language.
  if (s.fmt.kind == OutKind::csv)
    put_bytes(s.out, csv_header(p.hdr, s.fmt));
  else
    put_bytes(s.out, output_header(p.hdr, s.fmt, Lang::en, first, last, g.dec ? -g.step : g.step));
}

// The spooled rows of a run with text columns, whose records differ in
// length: the means, then each text column's length and bytes. Read
// through a buffer of a megabyte, or of one record where a record is
// larger; a record that crosses the buffer's end is completed first.
bool unspool_texts(Sink& s, int64_t K) {
  std::vector<char> buf(std::size_t{1} << 20);
  std::size_t at = 0, have = 0;
  bool eof = false;
  // At least n bytes from `at` on in the buffer; false at the end of the spool.
  auto need = [&](std::size_t n) {
    while (have - at < n) {
      if (eof) {  // the spool ends inside a record it wrote whole
        s.spool_errno = EIO;
        return false;
      }
      std::memmove(buf.data(), buf.data() + at, have - at);
      have -= at;
      at = 0;
      if (buf.size() < n) buf.resize(n);
      ssize_t got = read_some(s.spool.fd, buf.data() + have, buf.size() - have);
      if (got < 0) {
        s.spool_errno = errno;
        return false;
      }
      if (got == 0) eof = true;
      have += static_cast<std::size_t>(got);
    }
    return true;
  };
  const std::size_t row = sizeof(double) * static_cast<std::size_t>(s.width);
  std::vector<double> m(static_cast<std::size_t>(s.width));
  std::vector<TextCell> cells(static_cast<std::size_t>(s.width));
  std::vector<uint32_t> len(static_cast<std::size_t>(s.width));
  for (int64_t k = 0; k < K; ++k) {
    // The record's length first: its means and the texts' lengths, with
    // the buffer then holding the whole record before any pointer is taken.
    if (!need(row)) return false;
    std::memcpy(m.data(), buf.data() + at, row);
    std::size_t size = row;
    for (int c = 0; c < s.width; ++c) {
      if (!s.fmt.text[static_cast<std::size_t>(c)]) continue;
      if (!need(size + sizeof(uint32_t))) return false;
      std::memcpy(&len[static_cast<std::size_t>(c)], buf.data() + at + size, sizeof(uint32_t));
      size += sizeof(uint32_t) + len[static_cast<std::size_t>(c)];
    }
    if (!need(size)) return false;
    std::size_t off = row;
    for (int c = 0; c < s.width; ++c) {
      if (!s.fmt.text[static_cast<std::size_t>(c)]) continue;
      const uint32_t n = len[static_cast<std::size_t>(c)];
      cells[static_cast<std::size_t>(c)] = {buf.data() + at + off + sizeof(uint32_t), n};
      off += sizeof(uint32_t) + n;
    }
    if (!put_row(s, k, m.data(), cells.data())) return true;  // the write's failure is the pipeline's to say
    at += size;
  }
  return true;
}

// The spooled rows, formatted behind the header. False when the spool
// could not be written or read back (spool_errno says why).
bool unspool(Sink& s, int64_t K) {
  if (!flush(s.spool)) {
    s.spool_errno = s.spool.err_no;
    return false;
  }
  if (!open_rows(s, K)) return false;
  const std::size_t row = sizeof(double) * static_cast<std::size_t>(s.width);
  if (row == 0) {  // the depth alone: nothing was spooled but the count
    for (int64_t k = 0; k < K; ++k)
      if (!put_row(s, k, s.nan_row.data())) return true;  // the write's failure is the pipeline's to say
    return true;
  }
  if (::lseek(s.spool.fd, 0, SEEK_SET) != 0) {
    s.spool_errno = errno;
    return false;
  }
  if (!s.fmt.text.empty()) [[unlikely]]
    return unspool_texts(s, K);
  // Read back a megabyte at a time, or one row where a row is larger.
  const std::size_t rows_per_read = std::max<std::size_t>(1, (std::size_t{1} << 20) / row);
  std::vector<double> m(static_cast<std::size_t>(s.width) * rows_per_read);
  char* buf = reinterpret_cast<char*>(m.data());
  std::size_t have = 0;
  int64_t k = 0;
  for (;;) {
    ssize_t n = read_some(s.spool.fd, buf + have, m.size() * sizeof(double) - have);
    if (n < 0) {
      s.spool_errno = errno;
      return false;
    }
    have += static_cast<std::size_t>(n);
    std::size_t done = 0;
    // Whole rows from the buffer's start, so each is aligned as doubles.
    for (; have - done >= row; done += row, ++k)
      if (!put_row(s, k, reinterpret_cast<const double*>(buf + done))) return true;
    std::memmove(buf, buf + done, have - done);
    have -= done;
    if (n == 0) break;
  }
  return true;
}

// What followed the data in the input, behind the rows: the sections of a
// LAS 3.0 file behind the data averaged, in the output's line ends. A LAS
// 2.0 output has none: it holds one data group.
void put_trailer(Sink& s, const Plan& p) {
  const std::string& t = p.hdr.held_trailer;
  if (p.fmt.las2 || p.fmt.kind == OutKind::csv || t.empty()) return;
  if (s.fmt.eol == "\n") {
    put_bytes(s.out, t);
    return;
  }
  std::string out;
  out.reserve(t.size() + t.size() / 8);
  for (char c : t) {
    if (c == '\n')
      out += s.fmt.eol;
    else
      out += c;
  }
  put_bytes(s.out, out);
}

}  // namespace

Status open_sink(Sink& s, const Plan& p, Diag& d) {
  s.plan = &p;
  // The output is written as a new file beside OUT and put in place only
  // when the run succeeds: a refused or failed run leaves OUT as it was. An
  // OUT that could not be replaced so is refused here, before the run.
  OutResult opened = open_output_for(s.of, s.out, p.opt.out, &p.in_stat, s.out_opt);
  const int e = errno;
  switch (opened) {
    case OutResult::ok:
      s.opened = true;
      return st_ok;
    case OutResult::same_as_input:
      return refuse(d, st_no_output, About::output, 0, Msg::same_file);
    case OutResult::cannot_replace: {
      std::string why = s.of.why == OutBlock::no_new_file
                            ? message(d.lang, Msg::no_new_file, {reason(s.of.why_errno)})
                        : s.of.why == OutBlock::mount_point ? message(d.lang, Msg::mount_point)
                        : s.of.why == OutBlock::sticky      ? message(d.lang, Msg::sticky_folder)
                                                            : message(d.lang, Msg::append_only);
      return refuse(d, st_no_output, About::output, 0, Msg::cannot_replace, {why});
    }
    case OutResult::failed:
      break;
  }
  return refuse(d, st_no_output, About::output, 0, Msg::cannot_open_output, {reason(e)});
}

bool start_rows(Sink& s, const Plan& p, const Grid& g, int64_t K, bool end_known) {
  if (p.rows_discarded) {
    s.target = Target::discard;
    return true;
  }
  s.width = p.read_n + static_cast<int>(p.fmt.other.size());  // a composite's other curves follow
  s.fmt = p.fmt;
  s.fmt.depth_decimals = std::min(17, std::max({2, decimals_of(g.start), decimals_of(g.step)}));
  if (end_known) {
    write_header(s, p, g, K);
    s.target = Target::file;
    return open_rows(s, K);
  }
  // A file of the run's own, whose name is removed at once: it goes with
  // its descriptor, however the process ends.
  std::string name = s.spool_dir + "/lasmean-XXXXXX";
  int fd = make_temp_fd(name.data());
  if (fd < 0) {
    s.spool_errno = errno;
    return false;
  }
  ::unlink(name.c_str());
  open_text_out(s.spool, fd);
  s.target = Target::spool;
  return true;
}

RowOut::Take Sink::start(const Grid& grid, int64_t rows, bool end_known) {
  if (!start_rows(*this, *plan, grid, rows, end_known)) return Take::failed;
  nan_row.assign(static_cast<std::size_t>(width) + 1, std::numeric_limits<double>::quiet_NaN());
  return target == Target::discard ? Take::nothing : Take::rows;
}

bool Sink::row(int64_t k, const double* v, const TextCell* cells) {
  return put_row(*this, k, v, cells);
}

// One row after another, as a window without values gives each.
bool Sink::null_rows(int64_t k, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!put_row(*this, k + i, nan_row.data())) return false;
  return true;
}

bool spool_row(Sink& s, const double* m, const TextCell* cells) {
  std::size_t n = sizeof(double) * static_cast<std::size_t>(s.width);
  char* d = reserve(s.spool, n);
  std::memcpy(d, m, n);
  commit(s.spool, d + n);
  if (!s.fmt.text.empty()) [[unlikely]] {
    // Each text column's text: its length, then its bytes (none for NULL).
    for (int c = 0; c < s.width; ++c) {
      if (!s.fmt.text[static_cast<std::size_t>(c)]) continue;
      const uint32_t len = cells && m[c] == m[c] ? cells[c].n : 0;
      d = reserve(s.spool, sizeof len);
      std::memcpy(d, &len, sizeof len);
      commit(s.spool, d + sizeof len);
      for (uint32_t i = 0; i < len;) {  // a text may be longer than the buffer
        const std::size_t part = std::min<std::size_t>(len - i, s.spool.cap);
        d = reserve(s.spool, part);
        std::memcpy(d, cells[c].p + i, part);
        commit(s.spool, d + part);
        i += static_cast<uint32_t>(part);
      }
    }
  }
  if (s.spool.err) [[unlikely]] {
    s.spool_errno = s.spool.err_no;
    return false;
  }
  return true;
}

bool next_batch(Sink& s, int64_t k) {
  if (s.pipe->failed()) return false;
  s.cur = s.pipe->fill();
  s.cur->k0 = k;
  s.cur->rows = 0;
  s.cur->cell_text.clear();
  return true;
}

void batch_texts(const Sink& s, LasBatch& b, const double* m, const TextCell* cells) {
  TextRef* to = b.cells.data() + static_cast<std::size_t>(b.rows) * static_cast<std::size_t>(s.width);
  for (int c = 0; c < s.width; ++c) {
    const bool has = cells && s.fmt.text[static_cast<std::size_t>(c)] && m[c] == m[c];
    to[c] = {static_cast<uint32_t>(b.cell_text.size()), has ? cells[c].n : 0};
    if (has) b.cell_text.insert(b.cell_text.end(), cells[c].p, cells[c].p + cells[c].n);
  }
}

bool end_rows(Sink& s, const Plan& p, const Grid& g, int64_t K) {
  if (!close_rows(s)) return false;
  if (s.target == Target::spool) {
    write_header(s, p, g, K);
    s.target = Target::file;
    const bool unspooled = unspool(s, K);
    if (!close_rows(s) || !unspooled) return false;
  }
  if (s.target == Target::file) put_trailer(s, p);
  return true;
}

bool copy_trailer(Sink& s, const Plan& p, TextIn& in, int64_t at, Trailer& t) {
  struct stat st {};
  if (::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) && !seek_text_in(in, at)) {
    t.read_errno = in.err;
    return false;
  }
  const bool keep = !p.fmt.las2 && p.fmt.kind != OutKind::csv;  // a CSV holds the rows alone
  // Title lines are found as the bytes pass: a line whose first byte that
  // is no blank is "~".
  enum class At : unsigned char { start, blanks, title, other } where = At::start;
  std::string title;
  auto end_title = [&] {
    SectionTitle w = parse_title(title);
    t.titles.push_back(w.word);
    if (kind_of(w) == SectionKind::data && is_log_title(w)) ++t.log_data;
    title.clear();
  };
  while (in.p < in.end || fill(in)) {
    for (char* c = in.p; c < in.end; ++c) {
      if (*c == '\n' || *c == '\r') {
        if (where == At::title) end_title();
        where = At::start;
      } else if (where == At::start || where == At::blanks) {
        where = *c == ' ' || *c == '\t' ? At::blanks : *c == '~' ? At::title : At::other;
        if (where == At::title) title.assign(1, '~');
      } else if (where == At::title && title.size() < 256) {
        title += *c;
      }
    }
    if (keep) {
      // A file of lone CRs is read with its CRs as LFs: they go back.
      if (in.cr_to_lf) std::replace(in.p, in.end, '\n', '\r');
      const std::size_t n = static_cast<std::size_t>(in.end - in.p);
      char* d = reserve(s.out, n);
      std::memcpy(d, in.p, n);
      commit(s.out, d + n);
    }
    in.p = in.end;
  }
  if (where == At::title) end_title();
  if (in.err) {
    t.read_errno = in.err;
    return false;
  }
  return rows_written(s);
}

bool rewind_sink(Sink& s) {
  if (!close_rows(s)) return false;
  s.out.n = 0;  // what waits to be written goes with the rest
  s.target = Target::none;
  if (!rewind_fd(s.of.fd)) {
    s.write_errno = errno;
    return false;
  }
  return true;
}

Status finish_sink(Sink& s, Diag& d, Status st) {
  discard_text_out(s.spool);  // its rows are in the output now, or wanted no more
  if (!s.opened) return st;
  s.opened = false;
  if (!close_rows(s) && st == st_ok) st = st_write_fail;
  OutEnd e = finish_output(s.of, s.out, st == st_ok ? OutKeep::if_written : OutKeep::discard);
  if (e.result == OutResult::failed && !s.write_errno) s.write_errno = e.err_no;
  if (st == st_ok && e.result == OutResult::same_as_input)
    return refuse(d, st_no_output, About::output, 0, Msg::same_file);
  if (st == st_ok && e.result == OutResult::failed) st = st_write_fail;
  if (st == st_write_fail && d.status == st_ok) {
    if (s.spool_errno)  // the rows' temporary file, not the output, failed
      refuse(d, st_write_fail, About::temp_folder, 0, Msg::spool_failed, {reason(s.spool_errno)});
    else
      refuse(d, st_write_fail, About::output, 0, Msg::cannot_write, {reason(s.write_errno)});
  }
  return st;
}

}  // namespace lasmean::las
