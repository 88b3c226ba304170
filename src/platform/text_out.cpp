// Buffered text-mode output with a remembered write error.
#include "platform/text_out.h"

#include <cerrno>
#include <cstring>

#include "platform/fd_io.h"

namespace lasmean {

void open_text_out(TextOut& out, int fd, std::size_t cap) {
  if (out.fd != fd) discard_text_out(out);
  out.fd = fd;
  out.cap = cap;
  out.store.reset(new char[cap]);
  out.n = 0;
  out.err = false;
  out.err_no = 0;
}

bool flush(TextOut& out) {
  std::size_t left = out.n;
  out.n = 0;  // after an error the bytes are dropped: the run is ending
  if (left > 0 && !out.err && !write_all(out.fd, out.store.get(), left)) {
    out.err = true;
    out.err_no = errno;
  }
  return !out.err;
}

void discard_text_out(TextOutState& out) {
  if (out.fd >= 0) close_fd(out.fd);
  out.fd = -1;
  out.n = 0;
}

bool close_text_out(TextOut& out) {
  if (out.fd < 0) return !out.err;
  flush(out);
  if (close_fd(out.fd) != 0 && !out.err) {
    out.err = true;
    out.err_no = errno;
  }
  out.fd = -1;
  return !out.err;
}

char* make_room(TextOut& out, std::size_t need) {
  flush(out);
  if (need > out.cap) {
    // Never shrunk again: a stream that met one such row meets more.
    out.store.reset(new char[need]);
    out.cap = need;
  }
  return out.store.get() + out.n;
}

void put_text(TextOut& out, const char* s, std::size_t len) {
  const char* end = s + len;
  while (s < end) {
    // Two bytes per character at most: room for a CR LF in any case.
    if (out.cap - out.n < 2) flush(out);
    char* d = out.store.get() + out.n;
    char* dend = out.store.get() + out.cap - 1;
    while (s < end && d < dend) {
      if (*s == '\n') *d++ = '\r';
      *d++ = *s++;
    }
    out.n = static_cast<std::size_t>(d - out.store.get());
  }
}

}  // namespace lasmean
