#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/fd_io.h"

namespace lasmean {

void prepare_process() {
  // Started with standard input, output or error closed, the program's own
  // files would take those descriptors and console text would land in the
  // output file: /dev/null holds each closed one. Lowest first, so that
  // each open lands on the descriptor just found closed.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int n = open_fd("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (n == fd) ::fcntl(n, F_SETFD, 0);  // a standard descriptor, as any other program's
      if (n >= 0 && n != fd) close_fd(n);
    }
  }
  // A console piped into a program that goes away must not kill the run:
  // console writes are left unchecked and the output file is still finished.
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with EFBIG, and the run ends
  // with its write-failure message instead of dying silently.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace lasmean
