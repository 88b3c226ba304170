// The diagnostic pause's key, read without echo from the terminal.
#include "classic/console/pause.h"

#include <fcntl.h>
#include <termios.h>

#include <cstring>

#include "classic/console/console.h"
#include "platform/fd_io.h"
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
  retry_eintr([&] { return ::tcsetattr(r.fd, TCSANOW, &r.tio); });
}

}  // namespace

void con_wait_key(Console& con) {
  con_flush(con);
  if (!con.key_tty) return;
  Fd tty(open_fd(con.key_tty, O_RDWR | O_NOCTTY));
  if (!tty) return;  // no controlling terminal: a batch run goes on
  const int fd = tty.get();
  struct termios old;
  if (::tcgetattr(fd, &old) != 0) return;
  struct termios raw = old;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Registered before the change, so that no signal can end the process
  // between the two with the terminal left raw.
  const PauseRestore saved{fd, old};
  int cleanup = cleanup_add(restore_terminal, &saved, sizeof saved);
  retry_eintr([&] { return ::tcsetattr(fd, TCSANOW, &raw); });
  unsigned char c;
  read_some(fd, &c, 1);  // the key itself is not wanted, nor why a read failed
  retry_eintr([&] { return ::tcsetattr(fd, TCSANOW, &old); });
  cleanup_remove(cleanup);
}

}  // namespace lasmean::classic
