// The console: standard output for every message of the program (it has no
// error-stream output of its own) and standard input for the prompt replies
// and the one key of the diagnostic pause. Output is buffered and flushed
// before every read of standard input and at every exit. Writes are not
// checked: a console that went away must not stop the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lasmean {

struct Console {
  int in_fd = 0;
  int out_fd = 1;
  bool out_tty = false;  // standard output is a terminal
  char out[64 * 1024];
  std::size_t on = 0;
  char in[4096];          // bytes read from standard input, not yet used
  std::size_t ip = 0, in_n = 0;
  bool in_end = false;    // standard input ended or failed
};

void open_console(Console& con, int in_fd, int out_fd);
void con_flush(Console& con);
void con_write(Console& con, const char* s, std::size_t n);
inline void con_write(Console& con, std::string_view s) { con_write(con, s.data(), s.size()); }
void con_write_long(Console& con, int64_t v);

// One whole line of standard input, its line end ("\n" or "\r\n") removed
// and nothing else; empty at the end of the input.
std::string con_read_line(Console& con);

// Waits for one key and discards it. On a terminal the key is read without
// echo or line buffering, the terminal's settings restored right after,
// also when SIGINT or SIGTERM arrives during the wait. Otherwise one byte of
// standard input is read; its end does not wait.
void con_wait_key(Console& con);

}  // namespace lasmean
