// Every system call goes through LASMEAN_SYS(name), which is the call
// itself (::name) unless LASMEAN_SYS_MOCK names a header that defines it:
// the EINTR test (tests/platform/fd_io_eintr_test.cpp) compiles this file
// with its own scripted calls there, to interrupt each loop where a signal
// could.
#include "platform/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef LASMEAN_SYS_MOCK
#include LASMEAN_SYS_MOCK
#else
#define LASMEAN_SYS(name) ::name
#endif

namespace lasmean {

ssize_t read_some(int fd, void* dst, std::size_t n) {
  return retry_eintr([&] { return LASMEAN_SYS(read)(fd, dst, n); });
}

ssize_t pread_some(int fd, void* dst, std::size_t n, int64_t at) {
  return retry_eintr([&] { return LASMEAN_SYS(pread)(fd, dst, n, static_cast<off_t>(at)); });
}

ssize_t pread_all(int fd, void* dst, std::size_t n, int64_t at) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = pread_some(fd, static_cast<char*>(dst) + got, n - got, at + static_cast<int64_t>(got));
    if (r < 0) return -1;
    if (r == 0) break;  // the end of the file
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool rewind_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode) && retry_eintr([&] { return ::ftruncate(fd, 0); }) != 0) return false;
  return ::lseek(fd, 0, SEEK_SET) == 0;
}

bool pwrite_all(int fd, const void* src, std::size_t n, int64_t at) {
  const char* s = static_cast<const char*>(src);
  while (n > 0) {
    ssize_t w = retry_eintr([&] { return LASMEAN_SYS(pwrite)(fd, s, n, static_cast<off_t>(at)); });
    if (w < 0) return false;
    if (w == 0) {
      errno = EIO;
      return false;
    }
    s += w;
    at += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool write_all(int fd, const void* src, std::size_t n) {
  const char* s = static_cast<const char*>(src);
  while (n > 0) {
    ssize_t w = retry_eintr([&] { return LASMEAN_SYS(write)(fd, s, n); });
    if (w < 0) return false;
    if (w == 0) {  // no error, and no progress either: it would never end
      errno = EIO;
      return false;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool writev_all(int fd, struct iovec* iov, int n) {
  while (n > 0 && iov->iov_len == 0) ++iov, --n;
  while (n > 0) {
    const int most = std::min(n, IOV_MAX);
    ssize_t w = retry_eintr([&] { return LASMEAN_SYS(writev)(fd, iov, most); });
    if (w < 0) return false;
    if (w == 0) {
      errno = EIO;
      return false;
    }
    // Past the pieces written whole, then into the one written in part.
    auto left = static_cast<std::size_t>(w);
    while (n > 0 && left >= iov->iov_len) left -= iov->iov_len, ++iov, --n;
    if (n > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + left;
      iov->iov_len -= left;
    }
    while (n > 0 && iov->iov_len == 0) ++iov, --n;
  }
  return true;
}

int open_fd(const char* path, int flags, mode_t mode) {
  return retry_eintr([&] { return LASMEAN_SYS(open)(path, flags | O_CLOEXEC, mode); });
}

int open_fd_at(int dir_fd, const char* name, int flags, mode_t mode) {
  return retry_eintr([&] { return LASMEAN_SYS(openat)(dir_fd, name, flags | O_CLOEXEC, mode); });
}

int make_temp_fd(char* tmpl) {
  // A failed try leaves its own letters in place of the X's, which a
  // second try would then refuse (EINVAL): they are put back each time.
  std::size_t len = std::strlen(tmpl);
  if (len < 6) {
    errno = EINVAL;
    return -1;
  }
  char* x = tmpl + len - 6;
  char xs[6];
  std::memcpy(xs, x, sizeof xs);
  int fd;
  do {
    std::memcpy(x, xs, sizeof xs);
    fd = LASMEAN_SYS(mkostemp)(tmpl, O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) std::memcpy(x, xs, sizeof xs);
  return fd;
}

int reopen_for_reading(int fd) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return open_fd(path, O_RDONLY);
}

int open_for_reading(std::string_view name, struct stat* st) {
  if (name.find('\0') != std::string_view::npos) {
    errno = ENOENT;
    return -1;
  }
  int fd = open_fd(std::string(name).c_str(), O_RDONLY);
  if (fd < 0) return -1;
  struct stat own;
  struct stat& s = st ? *st : own;
  int e = LASMEAN_SYS(fstat)(fd, &s) != 0 ? errno : S_ISDIR(s.st_mode) ? EISDIR : 0;
  if (e != 0) {
    close_fd(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int byte_before(int fd, int64_t at) {
  unsigned char c;
  if (at <= 0 || pread_some(fd, &c, 1, at - 1) != 1) return -1;
  return c;
}

namespace {

// mkdir(2) of one folder; true when it is there afterwards, made by us or
// by anyone else.
bool make_one(const std::string& path) {
  if (retry_eintr([&] { return LASMEAN_SYS(mkdir)(path.c_str(), 0777); }) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  if (LASMEAN_SYS(stat)(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

}  // namespace

bool make_folders(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    errno = ENOENT;
    return false;
  }
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Most calls find every folder above in place: one mkdir makes the last,
  // or finds it there. Only a missing parent (ENOENT) walks the path from
  // its top, folder by folder.
  if (make_one(p)) return true;
  if (errno != ENOENT) return false;
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '/' || p[i - 1] == '/') continue;
    if (!make_one(p.substr(0, i))) return false;
  }
  return make_one(p);
}

std::string errno_text(int e) {
  char buf[256];
  return ::strerror_r(e, buf, sizeof buf);  // the GNU form: the text, maybe not in buf
}

int close_fd(int fd) {
  return LASMEAN_SYS(close)(fd);
}

}  // namespace lasmean
