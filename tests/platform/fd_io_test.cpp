// The descriptor helper on real files: what each call gives, the refusals
// of open_for_reading, and the owner that closes its descriptor.
#include "platform/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "support/helpers.h"

namespace lasmean {
namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FdIo, WritesAndReads) {
  test::TempDir dir;
  const std::string path = dir.path("f");
  std::string data(300000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  int fd = open_fd(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);  // no program started later inherits it
  ASSERT_TRUE(write_all(fd, data.data(), data.size()));
  EXPECT_EQ(test::read_file(path), data);

  std::string back(data.size() + 10, '\0');
  EXPECT_EQ(pread_all(fd, back.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
  EXPECT_EQ(back.substr(0, data.size()), data);
  // Short only where the file ends; nothing at all past it.
  EXPECT_EQ(pread_all(fd, back.data(), 100, static_cast<int64_t>(data.size()) - 7), 7);
  EXPECT_EQ(back.substr(0, 7), data.substr(data.size() - 7));
  EXPECT_EQ(pread_all(fd, back.data(), 100, static_cast<int64_t>(data.size()) + 5), 0);
  char c[4];
  EXPECT_EQ(pread_some(fd, c, 4, 26), 4);
  EXPECT_EQ(std::string(c, 4), "abcd");
  ::lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(read_some(fd, c, 4), 4);
  EXPECT_EQ(std::string(c, 4), "abcd");

  EXPECT_EQ(byte_before(fd, 0), -1);  // nothing before the start
  EXPECT_EQ(byte_before(fd, 1), 'a');
  EXPECT_EQ(byte_before(fd, 28), 'b');
  EXPECT_EQ(byte_before(fd, static_cast<int64_t>(data.size()) + 2), -1);  // past the end
  EXPECT_EQ(close_fd(fd), 0);

  // Failures keep their errno.
  errno = 0;
  EXPECT_EQ(pread_all(fd, back.data(), 1, 0), -1);
  EXPECT_EQ(errno, EBADF);
  int full = open_fd("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  errno = 0;
  EXPECT_FALSE(write_all(full, data.data(), data.size()));
  EXPECT_EQ(errno, ENOSPC);
  close_fd(full);
}

TEST(FdIo, OpenForReading) {
  test::TempDir dir;
  test::write_file(dir.path("f"), "12345");
  struct stat st {};
  int fd = open_for_reading(dir.path("f"), &st);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 5);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

  // A second descriptor on the same file, with an offset of its own.
  char c[2];
  ASSERT_EQ(read_some(fd, c, 2), 2);
  int again = reopen_for_reading(fd);
  ASSERT_GE(again, 0);
  EXPECT_EQ(read_some(again, c, 2), 2);
  EXPECT_EQ(std::string(c, 2), "12");
  EXPECT_EQ(read_some(fd, c, 2), 2);
  EXPECT_EQ(std::string(c, 2), "34");
  close_fd(again);
  close_fd(fd);

  struct Case {
    std::string name;
    int err;
  };
  const Case refused[] = {
      {dir.path(""), EISDIR},                          // a directory reads as nothing
      {dir.path("f") + std::string(1, '\0'), ENOENT},  // a zero byte ends no file name
      {dir.path("missing"), ENOENT},
  };
  for (const Case& c : refused) {
    errno = 0;
    EXPECT_EQ(open_for_reading(c.name), -1) << c.name;
    EXPECT_EQ(errno, c.err) << c.name;
  }
}

TEST(FdIo, OwnerClosesItsDescriptor) {
  int raw = open_fd("/dev/null", O_RDONLY);
  ASSERT_GE(raw, 0);
  {
    Fd a(raw);
    Fd b(std::move(a));  // moved: only b closes it
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));

  int kept = open_fd("/dev/null", O_RDONLY);
  ASSERT_GE(kept, 0);
  {
    Fd c(kept);
    EXPECT_EQ(c.release(), kept);  // handed over: left open
  }
  EXPECT_TRUE(is_open(kept));
  close_fd(kept);
}

}  // namespace
}  // namespace lasmean
