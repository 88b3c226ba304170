// The diagnostic pause: the one key a user presses to go on.
#pragma once

namespace lasmean::classic {

struct Console;

// Waits for one key and discards it. The key comes from the terminal
// key_tty names, never from standard input: that may be the data itself
// (/dev/stdin) or a pipe nobody writes. One byte is read, without echo or
// line buffering, and the terminal's settings are restored right after,
// also when a signal ends the process during the wait (through
// platform/signal_cleanup.h). Without a terminal there is nobody to press
// a key, and the run goes on at once.
void con_wait_key(Console& con);

}  // namespace lasmean::classic
