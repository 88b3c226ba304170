// The diagnostic pause's key, read without echo from the terminal.
#include "classic/console/pause.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "classic/console/console.h"
#include "platform/signal_cleanup.h"

namespace lasmean::classic {

namespace {

// What a signal that ends the process during the wait must put back: the
// terminal's settings, on its descriptor.
struct PauseRestore {
  int fd;
  struct termios tio;
};

void restore_terminal(const void* data) {
  PauseRestore r;
  std::memcpy(&r, data, sizeof r);
  ::tcsetattr(r.fd, TCSANOW, &r.tio);
}

}  // namespace

void con_wait_key(Console& con) {
  con_flush(con);
  if (!con.key_tty) return;
  int fd;
  do {
    fd = ::open(con.key_tty, O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;  // no controlling terminal: a batch run goes on
  struct termios old;
  if (::tcgetattr(fd, &old) != 0) {
    ::close(fd);
    return;
  }
  struct termios raw = old;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Registered before the change, so that no signal can end the process
  // between the two with the terminal left raw.
  const PauseRestore saved{fd, old};
  int cleanup = cleanup_add(restore_terminal, &saved, sizeof saved);
  ::tcsetattr(fd, TCSANOW, &raw);
  unsigned char c;
  ssize_t r;
  do {
    r = ::read(fd, &c, 1);
  } while (r < 0 && errno == EINTR);
  ::tcsetattr(fd, TCSANOW, &old);
  cleanup_remove(cleanup);
  ::close(fd);
}

}  // namespace lasmean::classic
