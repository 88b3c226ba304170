// Block reading and the line reader of the text-mode input stream.
#include "platform/text_in.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/chars.h"

namespace lasmean {

void open_text_in(TextIn& in, int fd, std::size_t cap, int64_t at) {
  in.fd = fd;
  // The slow paths look a few bytes ahead and quote up to 40 bytes of
  // offending text; a block must hold that much.
  in.cap = cap < 64 ? 64 : cap;
  in.store.reset(new char[in.cap + 1 + text_in_pad]());
  in.p = in.end = in.store.get();
  *in.end = 0;
  in.eof = in.err = false;
  in.err_no = 0;
  in.line = 1;
  in.base = at;
}

void close_text_in(TextIn& in) {
  if (in.fd >= 0) ::close(in.fd);
  in.fd = -1;
}

bool seek_text_in(TextIn& in, int64_t at) {
  in.p = in.end = in.store.get();
  *in.end = 0;
  in.base = at;
  in.eof = in.err = false;
  in.err_no = 0;
  off_t got = ::lseek(in.fd, static_cast<off_t>(at), SEEK_SET);
  if (got != static_cast<off_t>(at)) {
    in.eof = in.err = true;
    in.err_no = got < 0 ? errno : EIO;
    return false;
  }
  return true;
}

namespace {

void cr_to_lf(char* p, char* end) {
  while ((p = static_cast<char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p))))) *p++ = '\n';
}

}  // namespace

bool fill(TextIn& in) {
  if (in.eof) return false;
  if (in.cancel && in.cancel->load(std::memory_order_relaxed)) [[unlikely]] {
    in.eof = true;
    return false;
  }
  char* base = in.store.get();
  std::size_t keep = static_cast<std::size_t>(in.end - in.p);
  if (in.p != base) {
    in.base += in.p - base;
    std::memmove(base, in.p, keep);
    in.p = base;
    in.end = base + keep;
  }
  if (keep == in.cap) return false;  // callers never keep a full block
  ssize_t n;
  do {
    n = ::read(in.fd, in.end, in.cap - keep);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    in.err = true;
    in.err_no = errno;
    in.eof = true;
    n = 0;
  } else if (n == 0) {
    in.eof = true;
  } else if (void* z = in.ctrl_z_ends ? std::memchr(in.end, 0x1A, static_cast<std::size_t>(n)) : nullptr) {
    // Ctrl-Z: the text ends here, whatever the file holds behind it.
    n = static_cast<char*>(z) - in.end;
    in.eof = true;
  }
  if (in.cr_to_lf) [[unlikely]]
    cr_to_lf(in.end, in.end + n);
  in.end += n;
  *in.end = 0;
  return n > 0;
}

int read_line(TextIn& in, char* dst, int size) {
  int n = 0;
  while (n < size - 1) {
    if (in.p == in.end && !fill(in)) break;
    char c = *in.p++;
    if (c == '\r') {
      if (in.p == in.end) fill(in);
      if (in.p < in.end && *in.p == '\n') c = *in.p++;  // CR LF reads as LF
    }
    dst[n++] = c;
    if (c == '\n') {
      ++in.line;
      break;
    }
  }
  if (n > 0) dst[n] = 0;  // as fgets: a read that got nothing leaves dst as it was
  return n;
}

void read_cr_as_lf(TextIn& in) {
  in.cr_to_lf = true;
  cr_to_lf(in.p, in.end);
}

bool read_whole_line(TextIn& in, std::string& dst) {
  dst.clear();
  for (;;) {
    if (in.p == in.end && !fill(in)) return !dst.empty();
    // The run up to the next CR or LF in one piece.
    const char* q = in.p;
    while (q < in.end && *q != '\n' && *q != '\r') ++q;
    dst.append(in.p, static_cast<std::size_t>(q - in.p));
    in.p = const_cast<char*>(q);
    if (q == in.end) continue;
    char c = *in.p++;
    if (c == '\r') {
      if (in.p == in.end) fill(in);
      if (in.p < in.end && *in.p == '\n') {
        ++in.p;
        in.lf_seen = true;
      } else {
        in.cr_seen = true;
      }
    } else {
      in.lf_seen = true;
    }
    dst += '\n';
    ++in.line;
    return true;
  }
}

bool space_before(const TextIn& in, int64_t at) {
  char c = ' ';
  if (at <= 0 || ::pread(in.fd, &c, 1, static_cast<off_t>(at - 1)) != 1) return true;
  return is_space(static_cast<unsigned char>(c));
}

Skipped skip_kind_to(TextIn& in, bool space, int64_t to) {
  for (;;) {
    int64_t room = to - text_in_offset(in);
    if (room <= 0) return Skipped::at_limit;
    if (in.p == in.end && !fill(in)) return Skipped::at_end;
    char* lim = in.p + (in.end - in.p < room ? in.end - in.p : room);
    while (in.p < lim && is_space(static_cast<unsigned char>(*in.p)) == space) {
      if (*in.p == '\n') ++in.line;
      ++in.p;
    }
    if (in.p < lim) return Skipped::at_other;
  }
}

}  // namespace lasmean
