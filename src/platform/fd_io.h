// Descriptor I/O with the one retry on EINTR: a system call that a signal
// interrupted before it did anything is made again, here and nowhere else.
// Every function keeps the errno of a failure for the caller's message.
// scripts/check_posix_calls.sh keeps the rest of src/ from calling read,
// write, open and the like past this file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lasmean {

// Calls `call` again while it fails with EINTR; returns its last result.
// For the calls that have no function of their own here (tcsetattr,
// ftruncate). Async-signal-safe, as the cleanup actions need it.
template <class Call>
auto retry_eintr(Call call) -> decltype(call()) {
  decltype(call()) r;
  do {
    r = call();
  } while (r == -1 && errno == EINTR);
  return r;
}

// One read(2) or pread(2): the bytes read (fewer at the end of the file or
// of what a pipe holds), 0 at the end, -1 on an error.
ssize_t read_some(int fd, void* dst, std::size_t n);
ssize_t pread_some(int fd, void* dst, std::size_t n, int64_t at);

// n bytes at file offset `at`, short only where the file ends: the bytes
// read, or -1 on an error.
ssize_t pread_all(int fd, void* dst, std::size_t n, int64_t at);

// n bytes at file offset `at`, across short writes, moving no file
// offset. False when a write fails (errno says why) or writes nothing (EIO).
bool pwrite_all(int fd, const void* src, std::size_t n, int64_t at);

// All n bytes, across short writes. False when a write fails (errno says
// why) or writes nothing (EIO); the bytes behind that point are not written.
bool write_all(int fd, const void* src, std::size_t n);

// The n pieces one after another, in as few writev(2) calls as the system
// takes (at most IOV_MAX pieces a call), across short writes. False as
// write_all; the bytes behind the failing point are not written. The
// array is the caller's scratch: a short write moves its pieces on.
bool writev_all(int fd, struct iovec* iov, int n);

// Empties a file written so far and goes back to its start, to write it
// anew. A descriptor of no regular file (a terminal, /dev/null) is only
// sought back; one that cannot be (a pipe) fails with ESPIPE.
bool rewind_fd(int fd);

// open(2) with O_CLOEXEC added: no program the process may start inherits
// the descriptor. open_fd_at: the name taken in the folder `dir_fd`.
int open_fd(const char* path, int flags, mode_t mode = 0666);
int open_fd_at(int dir_fd, const char* name, int flags, mode_t mode = 0666);

// A new file of a name that `tmpl` gives, ending in "XXXXXX" (mkstemp(3)),
// private to its owner, with O_CLOEXEC. The X's hold the name made; -1 (and
// the X's as they were) when none could be made.
int make_temp_fd(char* tmpl);

// A new descriptor on the file `fd` is open on, for reading, with a file
// offset of its own (through /proc/self/fd): how worker threads read one
// input side by side. -1 where there is no /proc or no descriptor left.
int reopen_for_reading(int fd);

// Opens a file by its name exactly as given, for reading, and fills *st
// (when given) with what fstat says of it. A directory is refused
// (EISDIR): reading one would "succeed" on nothing. So is a name holding a
// zero byte (ENOENT), which names no file. -1 on a refusal or failure.
int open_for_reading(std::string_view name, struct stat* st = nullptr);

// The byte just before file offset `at`, read without moving any stream;
// -1 when there is none (at <= 0) or it cannot be read.
int byte_before(int fd, int64_t at);

// Makes the folder `path` and every missing folder above it (mkdir -p),
// each with mode 0777 so that the umask (or the parent's default ACL)
// decides. A folder that already exists is fine, also one that another
// thread or process makes at the same moment; a file in the way is not
// (ENOTDIR). False with errno set on a failure.
bool make_folders(std::string_view path);

// The system's words for errno `e` (strerror_r: other threads may ask at
// the same time).
std::string errno_text(int e);

// close(2), made once and never again: after EINTR the descriptor is gone
// all the same, and a second close could close a descriptor another thread
// has just been given.
int close_fd(int fd);

// Owns one descriptor and closes it when dropped. -1: none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; the Fd then owns none.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close_fd(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace lasmean
