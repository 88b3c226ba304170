// The output's new file beside the named output, its rename, and its
// removal when a signal ends the process.
#include "platform/out_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

namespace lasmean {

namespace {

// The path of the new file being written, for the signal handler: a handler
// may only make async-signal-safe calls and can reach nothing but static
// storage, so this record is the program's one piece of process-wide
// state. It holds one path at a time; `armed` is set only once the path is
// complete, and cleared before the path is reused.
struct PendingTemp {
  char path[PATH_MAX];
  volatile sig_atomic_t armed = 0;
  struct sigaction old[3];
};
PendingTemp pending;
constexpr int cleanup_signals[3] = {SIGINT, SIGTERM, SIGHUP};

void remove_and_reraise(int sig) {
  if (pending.armed) ::unlink(pending.path);
  pending.armed = 0;
  // The signal goes on to the handler that was there before (the default:
  // the process ends by it) once this one returns.
  for (int i = 0; i < 3; ++i)
    if (cleanup_signals[i] == sig) ::sigaction(sig, &pending.old[i], nullptr);
  ::raise(sig);
}

// Blocks the cleanup signals in this thread while the record changes.
struct SignalsHeld {
  sigset_t old;
  SignalsHeld() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : cleanup_signals) sigaddset(&s, sig);
    pthread_sigmask(SIG_BLOCK, &s, &old);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

bool is_pending(const OutFile& f) {
  return pending.armed && f.temp == pending.path;
}

void arm(const OutFile& f) {
  if (pending.armed || f.temp.size() >= sizeof pending.path) return;  // renamed at the end all the same
  std::memcpy(pending.path, f.temp.c_str(), f.temp.size() + 1);
  struct sigaction sa {};
  sa.sa_handler = remove_and_reraise;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(cleanup_signals[i], &sa, &pending.old[i]);
  pending.armed = 1;
}

void disarm(const OutFile& f) {
  if (!is_pending(f)) return;
  pending.armed = 0;
  for (int i = 0; i < 3; ++i) ::sigaction(cleanup_signals[i], &pending.old[i], nullptr);
}

bool same_file(const OutFile& f, const struct stat& st) {
  return f.has_input && st.st_dev == f.in_dev && st.st_ino == f.in_ino;
}

// A new file beside `name`, created exclusively, with the permissions the
// umask gives a new file. -1 when the folder takes no new file.
int create_beside(const std::string& name, std::string& temp) {
  std::size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty()) return -1;
  if (base.size() > 100) base.resize(100);  // the whole name must stay within NAME_MAX
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  unsigned long long seed = static_cast<unsigned long long>(ts.tv_nsec) ^
                            (static_cast<unsigned long long>(::getpid()) << 32) ^
                            reinterpret_cast<unsigned long long>(&temp);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    char tag[17];
    for (int i = 0; i < 16; ++i) tag[i] = "0123456789abcdef"[(seed >> (4 * i)) & 15];
    tag[16] = 0;
    temp = dir + "." + base + "." + tag + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) break;
  }
  temp.clear();
  return -1;
}

OutResult open_direct(OutFile& f) {
  int fd;
  do {
    fd = ::open(f.name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OutResult::failed;
  // Decided on the open file, not on the name, which another process may
  // change in between: only a file known not to be the input is emptied.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return OutResult::failed;
  }
  if (S_ISREG(st.st_mode)) {
    if (same_file(f, st)) {
      ::close(fd);
      return OutResult::same_as_input;
    }
    if (::ftruncate(fd, 0) != 0) {
      int e = errno;
      ::close(fd);
      errno = e;
      return OutResult::failed;
    }
  }
  f.fd = fd;
  return OutResult::ok;
}

}  // namespace

OutFile::~OutFile() {
  out_discard(*this);
}

OutResult out_open(OutFile& f, const std::string& name, const struct stat* in) {
  f.fd = -1;
  f.name = name;
  f.temp.clear();
  f.has_input = in != nullptr && S_ISREG(in->st_mode);
  if (f.has_input) {
    f.in_dev = in->st_dev;
    f.in_ino = in->st_ino;
  }
  if (name.find('\0') != std::string::npos) {
    errno = ENOENT;
    return OutResult::failed;
  }
  struct stat st {};
  bool exists = ::lstat(name.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return open_direct(f);
  if (!exists && errno != ENOENT) return open_direct(f);
  if (exists) {
    if (same_file(f, st)) return OutResult::same_as_input;
    // A file its owner made read-only is not replaced behind their back.
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return OutResult::failed;
  }
  SignalsHeld held;
  int fd = create_beside(name, f.temp);
  if (fd < 0) return open_direct(f);
  if (exists) {
    // The old file's permissions (and, where allowed, its group and owner).
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Kept as ours: replacing never fails for want of a chown right.
      }
    }
    ::fchmod(fd, st.st_mode & 07777);
  }
  arm(f);
  f.fd = fd;
  return OutResult::ok;
}

OutResult out_finish(OutFile& f) {
  f.fd = -1;
  if (f.temp.empty()) return OutResult::ok;
  SignalsHeld held;
  // The name may have changed since it was opened; the input under it is
  // never replaced.
  struct stat st {};
  OutResult r = OutResult::ok;
  if (::lstat(f.name.c_str(), &st) == 0 && same_file(f, st)) {
    r = OutResult::same_as_input;
  } else if (::rename(f.temp.c_str(), f.name.c_str()) != 0) {
    r = OutResult::failed;
  }
  int e = errno;
  if (r != OutResult::ok) ::unlink(f.temp.c_str());
  disarm(f);
  f.temp.clear();
  errno = e;
  return r;
}

void out_discard(OutFile& f) {
  if (f.temp.empty()) return;
  SignalsHeld held;
  ::unlink(f.temp.c_str());
  disarm(f);
  f.temp.clear();
}

}  // namespace lasmean
