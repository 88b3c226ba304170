// The descriptor helper with every system call scripted (eintr_mock.h): each
// loop is interrupted (EINTR) where a signal could interrupt it, and given
// short counts, the end and real failures, to show that it goes on after an
// interruption, stops at a failure with its errno, and closes only once.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "eintr_mock.h"
#include "platform/fd_io.h"

namespace lasmean {
namespace {

// One step of a script: a call that fails with `err`, or one that gives
// `ret` (bytes moved, a descriptor, 0).
struct Step {
  long ret;
  int err = 0;
};
const Step eintr{-1, EINTR};
Step fails(int e) {
  return {-1, e};
}
Step gives(long n) {
  return {n};
}

// What a scripted call was given.
struct Call {
  std::string fn;
  int fd = -1;
  std::size_t n = 0;
  int64_t at = 0;
  int flags = 0;
  std::string path;
};

struct Script {
  std::deque<Step> steps;
  std::vector<Call> calls;
  std::string source;  // what reads give: read from pos on, pread at its offset
  std::size_t pos = 0;
  std::string written;          // what writes took
  mode_t fstat_mode = S_IFREG;  // what fstat says the file is
};
// The script the mocks play. A free function can reach nothing else; each
// test sets it afresh with play().
Script script;

void play(std::initializer_list<Step> steps, std::string source = "") {
  script = Script{};
  script.steps.assign(steps);
  script.source = std::move(source);
}

std::vector<std::string> fns() {
  std::vector<std::string> v;
  for (const Call& c : script.calls) v.push_back(c.fn);
  return v;
}

// Records the call and gives its step.
Step next(const char* fn, int fd, std::size_t n = 0, int64_t at = 0, int flags = 0, const char* path = "") {
  script.calls.push_back({fn, fd, n, at, flags, path});
  if (script.steps.empty()) {
    ADD_FAILURE() << fn << " called past the end of its script";
    return fails(ENOSYS);
  }
  Step s = script.steps.front();
  script.steps.pop_front();
  return s;
}

long fail_or(const Step& s, long value) {
  if (s.ret < 0) {
    errno = s.err;
    return -1;
  }
  return value;
}

// At most `ret` bytes of what is asked, and of what the source holds from `at`.
std::size_t moved(const Step& s, std::size_t n, std::size_t at, std::size_t have) {
  std::size_t left = at < have ? have - at : 0;
  return std::min({static_cast<std::size_t>(s.ret), n, left});
}

}  // namespace

namespace sys_mock {

ssize_t read(int fd, void* dst, std::size_t n) {
  Step s = next("read", fd, n);
  if (s.ret < 0) return fail_or(s, 0);
  std::size_t k = moved(s, n, script.pos, script.source.size());
  std::memcpy(dst, script.source.data() + script.pos, k);
  script.pos += k;
  return static_cast<ssize_t>(k);
}

ssize_t pread(int fd, void* dst, std::size_t n, off_t at) {
  Step s = next("pread", fd, n, at);
  if (s.ret < 0) return fail_or(s, 0);
  std::size_t k = moved(s, n, static_cast<std::size_t>(at), script.source.size());
  std::memcpy(dst, script.source.data() + at, k);
  return static_cast<ssize_t>(k);
}

ssize_t write(int fd, const void* src, std::size_t n) {
  Step s = next("write", fd, n);
  if (s.ret < 0) return fail_or(s, 0);
  std::size_t k = std::min(static_cast<std::size_t>(s.ret), n);
  script.written.append(static_cast<const char*>(src), k);
  return static_cast<ssize_t>(k);
}

ssize_t pwrite(int fd, const void* src, std::size_t n, off_t at) {
  Step s = next("pwrite", fd, n, at);
  if (s.ret < 0) return fail_or(s, 0);
  std::size_t k = std::min(static_cast<std::size_t>(s.ret), n);
  script.written.append(static_cast<const char*>(src), k);
  return static_cast<ssize_t>(k);
}

// Takes up to `ret` bytes of the pieces in order; n: the bytes asked, flags:
// the pieces.
ssize_t writev(int fd, const struct iovec* iov, int n) {
  std::size_t asked = 0;
  for (int i = 0; i < n; ++i) asked += iov[i].iov_len;
  Step s = next("writev", fd, asked, 0, n);
  if (s.ret < 0) return fail_or(s, 0);
  std::size_t k = std::min(static_cast<std::size_t>(s.ret), asked), left = k;
  for (int i = 0; i < n && left > 0; ++i) {
    const std::size_t m = std::min(left, iov[i].iov_len);
    script.written.append(static_cast<const char*>(iov[i].iov_base), m);
    left -= m;
  }
  return static_cast<ssize_t>(k);
}

int open(const char* path, int flags, mode_t) {
  Step s = next("open", -1, 0, 0, flags, path);
  return static_cast<int>(fail_or(s, s.ret));
}

int openat(int dir_fd, const char* name, int flags, mode_t) {
  Step s = next("openat", dir_fd, 0, 0, flags, name);
  return static_cast<int>(fail_or(s, s.ret));
}

int mkostemp(char* tmpl, int flags) {
  Step s = next("mkostemp", -1, 0, 0, flags, tmpl);
  std::size_t len = std::strlen(tmpl);
  if (s.ret < 0 && len >= 6) std::memcpy(tmpl + len - 6, "q1w2e3", 6);  // as the C library leaves it
  return static_cast<int>(fail_or(s, s.ret));
}

int fstat(int fd, struct stat* st) {
  Step s = next("fstat", fd);
  *st = {};
  st->st_mode = script.fstat_mode;
  return static_cast<int>(fail_or(s, 0));
}

int stat(const char* path, struct stat* st) {
  Step s = next("stat", -1, 0, 0, 0, path);
  *st = {};
  st->st_mode = script.fstat_mode;
  return static_cast<int>(fail_or(s, 0));
}

int mkdir(const char* path, mode_t mode) {
  Step s = next("mkdir", -1, 0, 0, static_cast<int>(mode), path);
  return static_cast<int>(fail_or(s, 0));
}

int close(int fd) {
  Step s = next("close", fd);
  return static_cast<int>(fail_or(s, 0));
}

}  // namespace sys_mock

namespace {

const std::string ten = "0123456789";

TEST(FdIoEintr, WriteAllGoesOnAfterInterruptionsAndStopsAtAFailure) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool ok;
    int err;              // errno after a failure
    std::string written;  // what reached the file
  };
  const Case cases[] = {
      {"interrupted, short, interrupted, the rest", {eintr, eintr, gives(3), eintr, gives(7)}, true, 0, ten},
      {"one short write after another", {gives(1), gives(2), gives(3), gives(4)}, true, 0, ten},
      {"a broken pipe", {gives(4), fails(EPIPE)}, false, EPIPE, "0123"},
      {"a full disk after an interruption", {eintr, fails(ENOSPC)}, false, ENOSPC, ""},
      {"a write of nothing, which would never end", {gives(5), gives(0)}, false, EIO, "01234"},
  };
  for (const Case& c : cases) {
    script = Script{};
    script.steps.assign(c.steps.begin(), c.steps.end());
    errno = 0;
    EXPECT_EQ(write_all(4, ten.data(), ten.size()), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(errno, c.err) << c.name;
    }
    EXPECT_EQ(script.written, c.written) << c.name;
    EXPECT_TRUE(script.steps.empty()) << c.name << ": stopped before the end of its script";
    // Each call asks for what is still unwritten, at the byte after the last taken.
    std::size_t left = ten.size();
    for (std::size_t i = 0; i < script.calls.size(); ++i) {
      EXPECT_EQ(script.calls[i].n, left) << c.name << ", call " << i;
      if (c.steps[i].ret > 0) left -= static_cast<std::size_t>(c.steps[i].ret);
    }
  }
}

TEST(FdIoEintr, PwriteAllAtItsOffsetAcrossInterruptionsAndShortWrites) {
  play({eintr, gives(3), eintr, gives(7)});
  EXPECT_TRUE(pwrite_all(4, ten.data(), ten.size(), 100));
  EXPECT_EQ(script.written, ten);
  std::vector<int64_t> at;
  for (const Call& k : script.calls) at.push_back(k.at);
  EXPECT_EQ(at, (std::vector<int64_t>{100, 100, 103, 103}));

  play({gives(4), fails(ENOSPC)});
  errno = 0;
  EXPECT_FALSE(pwrite_all(4, ten.data(), ten.size(), 0));
  EXPECT_EQ(errno, ENOSPC);

  play({gives(0)});
  errno = 0;
  EXPECT_FALSE(pwrite_all(4, ten.data(), ten.size(), 0));
  EXPECT_EQ(errno, EIO);
}

// Pieces "012", "" and "3456789": a short write that ends inside a piece,
// one that ends at a piece's end, an empty piece, interruptions; each call
// asks for the rest from the first byte not taken.
TEST(FdIoEintr, WritevAllTakesThePiecesInOrderAcrossShortWrites) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool ok;
    int err;
    std::string written;
    std::vector<int> pieces;  // pieces given to each call
  };
  const Case cases[] = {
      {"all at once", {gives(10)}, true, 0, ten, {3}},
      {"interrupted, then inside the first piece, then the rest",
       {eintr, gives(2), gives(8)},
       true,
       0,
       ten,
       {3, 3, 3}},
      {"at the first piece's end, then inside the last",
       {gives(3), gives(4), eintr, gives(3)},
       true,
       0,
       ten,
       {3, 1, 1, 1}},
      {"a full disk after a short write", {gives(5), fails(ENOSPC)}, false, ENOSPC, "01234", {3, 1}},
      {"a write of nothing", {gives(0)}, false, EIO, "", {3}},
  };
  for (const Case& c : cases) {
    script = Script{};
    script.steps.assign(c.steps.begin(), c.steps.end());
    char a[] = "012", b[] = "3456789";
    struct iovec iov[3] = {{a, 3}, {b, 0}, {b, 7}};
    errno = 0;
    EXPECT_EQ(writev_all(4, iov, 3), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(errno, c.err) << c.name;
    }
    EXPECT_EQ(script.written, c.written) << c.name;
    EXPECT_TRUE(script.steps.empty()) << c.name;
    std::size_t left = ten.size();
    std::vector<int> pieces;
    for (std::size_t i = 0; i < script.calls.size(); ++i) {
      EXPECT_EQ(script.calls[i].n, left) << c.name << ", call " << i;
      pieces.push_back(script.calls[i].flags);
      if (c.steps[i].ret > 0) left -= static_cast<std::size_t>(c.steps[i].ret);
    }
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
  script = Script{};  // nothing to write: no call
  struct iovec none[2] = {{nullptr, 0}, {nullptr, 0}};
  EXPECT_TRUE(writev_all(4, none, 2));
  EXPECT_TRUE(script.calls.empty());
}

TEST(FdIoEintr, MakeFoldersFromTheTopOnlyWhenAParentIsMissing) {
  struct Case {
    const char* name;
    const char* path;
    std::vector<Step> steps;
    mode_t found = S_IFDIR;  // what stat finds where mkdir met EEXIST
    bool ok;
    int err;
    std::vector<std::string> calls;  // "mkdir PATH" or "stat PATH"
  };
  const Case cases[] = {
      {"made at once, after an interruption",
       "a/b/",
       {eintr, gives(0)},
       S_IFDIR,
       true,
       0,
       {"mkdir a/b", "mkdir a/b"}},
      {"there already", "a/b", {fails(EEXIST), gives(0)}, S_IFDIR, true, 0, {"mkdir a/b", "stat a/b"}},
      {"a file in its place",
       "a/b",
       {fails(EEXIST), gives(0)},
       S_IFREG,
       false,
       ENOTDIR,
       {"mkdir a/b", "stat a/b"}},
      {"parents missing, one made meanwhile by another",
       "/x//y/z",
       {fails(ENOENT), gives(0), fails(EEXIST), gives(0), eintr, gives(0)},
       S_IFDIR,
       true,
       0,
       {"mkdir /x//y/z", "mkdir /x", "mkdir /x//y", "stat /x//y", "mkdir /x//y/z", "mkdir /x//y/z"}},
      {"no right to make the top",
       "p/q",
       {fails(ENOENT), fails(EACCES)},
       S_IFDIR,
       false,
       EACCES,
       {"mkdir p/q", "mkdir p"}},
  };
  for (const Case& c : cases) {
    script = Script{};
    script.steps.assign(c.steps.begin(), c.steps.end());
    script.fstat_mode = c.found;
    errno = 0;
    EXPECT_EQ(make_folders(c.path), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(errno, c.err) << c.name;
    }
    std::vector<std::string> calls;
    for (const Call& k : script.calls) {
      calls.push_back(k.fn + " " + k.path);
      if (k.fn == "mkdir") {
        EXPECT_EQ(k.flags, 0777) << c.name;  // the umask decides
      }
    }
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_TRUE(script.steps.empty()) << c.name;
  }
}

TEST(FdIoEintr, ReadsGiveTheBytesThatFollowAnInterruption) {
  char b[16] = {};
  play({eintr, eintr, gives(5)}, ten);
  EXPECT_EQ(read_some(3, b, sizeof b), 5);
  EXPECT_EQ(std::string(b, 5), "01234");
  EXPECT_EQ(fns(), (std::vector<std::string>{"read", "read", "read"}));

  play({eintr, gives(0)}, "");
  EXPECT_EQ(read_some(3, b, sizeof b), 0);  // the end, not a failure

  play({eintr, fails(EIO)}, ten);
  errno = 0;
  EXPECT_EQ(read_some(3, b, sizeof b), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(script.calls.size(), 2u);

  play({eintr, gives(4)}, ten);
  EXPECT_EQ(pread_some(3, b, 4, 6), 4);
  EXPECT_EQ(std::string(b, 4), "6789");
  ASSERT_EQ(script.calls.size(), 2u);
  EXPECT_EQ(script.calls[1].at, 6);  // the retry reads where the interrupted call would have

  play({eintr, gives(1)}, ten);
  EXPECT_EQ(byte_before(3, 8), '7');
  EXPECT_EQ(script.calls[1].at, 7);
}

TEST(FdIoEintr, PreadAllOnAcrossInterruptionsAndShortReads) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::size_t want;
    ssize_t got;
    std::vector<int64_t> at;  // where each call read
  };
  const Case cases[] = {
      {"short, interrupted, the rest", {gives(3), eintr, gives(5)}, 8, 8, {2, 5, 5}},
      {"the file ends", {gives(4), eintr, gives(0)}, 8, 4, {2, 6, 6}},
      {"a failure after a short read", {gives(3), fails(EIO)}, 8, -1, {2, 5}},
  };
  for (const Case& c : cases) {
    script = Script{};
    script.steps.assign(c.steps.begin(), c.steps.end());
    script.source = ten;
    char b[16] = {};
    errno = 0;
    EXPECT_EQ(pread_all(3, b, c.want, 2), c.got) << c.name;
    if (c.got > 0) {
      EXPECT_EQ(std::string(b, static_cast<std::size_t>(c.got)), ten.substr(2, c.got)) << c.name;
    } else {
      EXPECT_EQ(errno, EIO) << c.name;
    }
    std::vector<int64_t> at;
    for (const Call& k : script.calls) at.push_back(k.at);
    EXPECT_EQ(at, c.at) << c.name;
  }
}

TEST(FdIoEintr, OpensAgainAfterInterruptionsAlwaysCloseOnExec) {
  play({eintr, eintr, gives(7)});
  EXPECT_EQ(open_fd("/x", O_WRONLY | O_CREAT, 0600), 7);
  ASSERT_EQ(script.calls.size(), 3u);
  for (const Call& c : script.calls) {
    EXPECT_EQ(c.path, "/x");
    EXPECT_EQ(c.flags, O_WRONLY | O_CREAT | O_CLOEXEC);
  }

  play({eintr, gives(8)});
  EXPECT_EQ(open_fd_at(5, "n", O_RDONLY), 8);
  EXPECT_EQ(script.calls[1].fd, 5);
  EXPECT_EQ(script.calls[1].flags, O_RDONLY | O_CLOEXEC);

  play({eintr, gives(9)});
  EXPECT_EQ(reopen_for_reading(4), 9);
  EXPECT_EQ(script.calls[1].path, "/proc/self/fd/4");

  play({eintr, fails(ENOENT)});
  errno = 0;
  EXPECT_EQ(open_fd("/x", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);

  // A directory is refused, and the descriptor opened on it closed once.
  play({eintr, gives(6), gives(0), gives(0)});
  script.fstat_mode = S_IFDIR;
  errno = 0;
  EXPECT_EQ(open_for_reading("/d"), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(fns(), (std::vector<std::string>{"open", "open", "fstat", "close"}));
  EXPECT_EQ(script.calls[3].fd, 6);
}

TEST(FdIoEintr, TempFileAgainWithItsTemplateWhole) {
  char tmpl[] = "/tmp/lasmean-XXXXXX";
  play({eintr, eintr, gives(5)});
  EXPECT_EQ(make_temp_fd(tmpl), 5);
  ASSERT_EQ(script.calls.size(), 3u);
  for (const Call& c : script.calls) {
    EXPECT_EQ(c.path, "/tmp/lasmean-XXXXXX");  // not the letters a failed try left
    EXPECT_EQ(c.flags, O_CLOEXEC);
  }

  play({eintr, fails(EACCES)});
  errno = 0;
  EXPECT_EQ(make_temp_fd(tmpl), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_STREQ(tmpl, "/tmp/lasmean-XXXXXX");
}

TEST(FdIoEintr, ClosesOnceEvenWhenInterrupted) {
  play({eintr});
  errno = 0;
  EXPECT_EQ(close_fd(5), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(script.calls.size(), 1u);  // the descriptor is gone either way: never closed again

  play({eintr});
  { Fd owner(6); }
  ASSERT_EQ(script.calls.size(), 1u);
  EXPECT_EQ(script.calls[0].fd, 6);
}

// The calls without a function of their own in fd_io go through
// retry_eintr where they are made (out_file.cpp, pause.cpp); the same
// scripts through stand-ins of the same shape.
int ftruncate_like(int fd, off_t) {
  return static_cast<int>(fail_or(next("ftruncate", fd), 0));
}
int tcsetattr_like(int fd, int, const void*) {
  return static_cast<int>(fail_or(next("tcsetattr", fd), 0));
}

TEST(FdIoEintr, RetryAroundTheOtherCalls) {
  play({eintr, eintr, gives(0)});
  EXPECT_EQ(retry_eintr([] { return ftruncate_like(3, 0); }), 0);
  EXPECT_EQ(script.calls.size(), 3u);

  play({eintr, fails(EIO)});
  errno = 0;
  EXPECT_EQ(retry_eintr([] { return tcsetattr_like(3, 0, nullptr); }), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(script.calls.size(), 2u);
}

}  // namespace
}  // namespace lasmean
