// The output of the LAS run: OUT, its header and rows, the temporary file
// of a run whose end is not known yet, and the end of the output.
#include "las/sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "las/setup.h"
#include "platform/fd_io.h"
#include "platform/text_in.h"

namespace lasmean::las {

namespace {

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
    write_row(s.out, s.fmt, depth_at(s.g, k), m.data(), cells.data());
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
  const std::size_t row = sizeof(double) * static_cast<std::size_t>(s.width);
  if (row == 0) {  // the depth alone: nothing was spooled but the count
    for (int64_t k = 0; k < K; ++k) write_row(s.out, s.fmt, depth_at(s.g, k), nullptr);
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
      write_row(s.out, s.fmt, depth_at(s.g, k), reinterpret_cast<const double*>(buf + done));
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
    if (!flush(s.out)) {
      s.write_errno = s.out.err_no;
      return false;
    }
    // Threads only for output text of some size, and only those free.
    const auto text = static_cast<double>(planned_row_bytes(s.fmt)) * static_cast<double>(K);
    if (s.budget && text > static_cast<double>(pool_text_min))
      s.pool_lease = s.budget->lease(pool_workers_most);
    if (s.pool_lease.count() > 0) {
      try {
        open_pool(s.pool, s.fmt, s.g, s.of.fd, s.width, s.pool_lease.count());
        s.pooled = true;
      } catch (const std::system_error&) {
        s.pooled = false;  // no threads to be had: rows are formatted in turn
        s.pool_lease.release();
      }
    }
    return true;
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

// The output pool ended, if one runs: its threads joined and given back to
// the budget. False, with the reason kept, when its writes failed.
static bool close_pool_of(Sink& s) {
  if (!s.pooled) return true;
  s.pooled = false;
  const bool closed = close_pool(s.pool);
  s.pool_lease.release();  // its threads have ended
  if (!closed) s.write_errno = s.pool.err_errno;
  return closed;
}

bool end_rows(Sink& s, const Plan& p, const Grid& g, int64_t K) {
  if (!close_pool_of(s)) return false;
  if (s.target == Target::spool) {
    write_header(s, p, g, K);
    s.target = Target::file;
    if (!unspool(s, K)) return false;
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
  if (!close_pool_of(s)) return false;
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
  if (s.pooled) {
    s.pooled = false;
    const bool closed = close_pool(s.pool);
    s.pool_lease.release();  // its threads have ended
    if (!closed) {
      if (!s.write_errno) s.write_errno = s.pool.err_errno;
      if (st == st_ok) st = st_write_fail;
    }
  }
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
