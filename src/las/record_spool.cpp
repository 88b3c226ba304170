// The record file of a composite's later input.
#include "las/record_spool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/fd_io.h"

namespace lasmean::las {

namespace {

constexpr std::size_t buffer_bytes = std::size_t(1) << 20;

bool flush_records(RecordSpool& s) {
  if (s.buf.empty()) return true;
  if (!write_all(s.fd, s.buf.data(), s.buf.size() * sizeof(double))) {
    s.err_no = errno;
    return false;
  }
  s.buf.clear();
  return true;
}

bool put_record(RecordSpool& s, const double* v) {
  s.buf.insert(s.buf.end(), v, v + s.width);
  return s.buf.size() * sizeof(double) < buffer_bytes || flush_records(s);
}

}  // namespace

RecordSpool::~RecordSpool() {
  if (fd >= 0) close_fd(fd);
}

RowOut::Take RecordSpool::start(const Grid& g, int64_t, bool) {
  rev = g.rev;
  kmax = g.kmax;
  if (width == 0) return Take::rows;  // no curve of the composite's: nothing to keep
  std::string name = dir + "/lasmean-XXXXXX";
  fd = make_temp_fd(name.data());
  if (fd < 0) {
    err_no = errno;
    return Take::failed;
  }
  ::unlink(name.c_str());  // the file goes with its descriptor, however the process ends
  buf.reserve(buffer_bytes / sizeof(double) + static_cast<std::size_t>(width));
  nan.assign(static_cast<std::size_t>(width), std::numeric_limits<double>::quiet_NaN());
  return Take::rows;
}

bool RecordSpool::row(int64_t k, const double* v, const TextCell*) {
  if (width == 0) return true;
  bool any = false;
  for (int i = 0; i < width; ++i) any |= !std::isnan(v[i]);
  if (!any) return true;  // a NULL row: written only when a result follows it
  if (first < 0) {
    first = next = k;
  } else {
    for (; next < k; ++next)
      if (!put_record(*this, nan.data())) return false;
  }
  ++next;
  return put_record(*this, v);
}

bool RecordSpool::null_rows(int64_t, int64_t) {
  return true;  // rows of NULL: gaps, written only when a result follows them
}

bool RecordSpool::finish() {
  if (width == 0) return true;
  if (!flush_records(*this)) return false;
  buf.assign(
      buffer_bytes / sizeof(double) / static_cast<std::size_t>(width) * static_cast<std::size_t>(width), 0.0);
  buf_n = 0;
  return true;
}

const double* RecordSpool::at(int64_t k, bool& ok) {
  ok = true;
  if (width == 0 || first < 0) return nullptr;
  const int64_t j = rev ? kmax - k : k;
  if (j < first || j >= next) return nullptr;
  if (j < buf_at || j >= buf_at + buf_n) {
    // A block of records from j on, or for a reversed input (read in
    // falling j) a block ending at j.
    const int64_t per = static_cast<int64_t>(buf.size()) / width;
    const int64_t lo = rev ? std::max(first, j - per + 1) : j;
    const int64_t n = std::min(per, next - lo);
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(width) * sizeof(double);
    const int64_t off = (lo - first) * width * static_cast<int64_t>(sizeof(double));
    if (pread_all(fd, buf.data(), bytes, off) != static_cast<ssize_t>(bytes)) {
      err_no = errno ? errno : EIO;
      ok = false;
      return nullptr;
    }
    buf_at = lo;
    buf_n = n;
  }
  return buf.data() + static_cast<std::size_t>(j - buf_at) * static_cast<std::size_t>(width);
}

}  // namespace lasmean::las
