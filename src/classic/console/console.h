// The classic run's console: standard output for its messages, standard
// input for the prompt replies, and the notes it writes to standard error
// (err_write); the pause's key is pause.h's. Output is buffered and flushed
// before every read of standard input and at every exit. Writes are not
// checked: a console that went away must not stop the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console_lang.h"

namespace lasmean::classic {

struct Console {
  int in_fd = 0;
  int out_fd = 1;
  bool out_tty = false;        // standard output is a terminal
  Lang lang = Lang::ru_cp866;  // of the system's texts: the legacy bytes unless on a terminal
  char out[64 * 1024];
  std::size_t on = 0;
  char in[4096];  // bytes read from standard input, not yet used
  std::size_t ip = 0, in_n = 0;
  bool in_end = false;            // standard input ended or failed
  const char* key_tty = nullptr;  // the terminal of the pause's key; nullptr: none

  // A terminal cannot draw millions of counts a second: there the running
  // count is kept here and shown at most about 20 times a second, and
  // always before any other console text and at the end.
  char count[32];
  std::size_t count_n = 0;
  bool count_pending = false;
  uint32_t count_rows = 0;
  int64_t count_shown_ns = 0;
};

void open_console(Console& con, int in_fd, int out_fd);
// A note on standard error, apart from the console's messages: its parts
// written as one.
void err_write(std::initializer_list<std::string_view> parts);
void con_flush(Console& con);
void con_write_slow(Console& con, const char* s, std::size_t n);
void con_show_count(Console& con);
void con_count_tick(Console& con);

inline void con_write(Console& con, const char* s, std::size_t n) {
  if (con.count_pending) [[unlikely]]
    con_show_count(con);
  if (n <= sizeof con.out - con.on) [[likely]] {
    std::memcpy(con.out + con.on, s, n);
    con.on += n;
    return;
  }
  con_write_slow(con, s, n);
}
inline void con_write(Console& con, std::string_view s) {
  con_write(con, s.data(), s.size());
}

// The running count "N\r" after an accepted row. `s` must have 24
// readable bytes (n <= 24). Off a terminal every count is written.
inline void con_count(Console& con, const char* s, std::size_t n) {
  if (!con.out_tty) [[likely]] {
    if (sizeof con.out - con.on >= 24) [[likely]] {
      std::memcpy(con.out + con.on, s, 24);  // a fixed size, no library call
      con.on += n;
    } else {
      con_write_slow(con, s, n);
    }
    return;
  }
  std::memcpy(con.count, s, n);
  con.count_n = n;
  con.count_pending = true;
  if ((++con.count_rows & 1023) == 0) con_count_tick(con);
}

// The running counts of many accepted rows at once, "N\r" each, as con_count
// would write them one by one: off a terminal the whole text; on a terminal
// `last` (the last count, at most 24 bytes) becomes the count shown at the
// next tick.
void con_write_counts(Console& con, const char* s, std::size_t n, const char* last, std::size_t last_n);

// One whole line of standard input, its line end ("\n" or "\r\n") removed
// and nothing else; empty at the end of the input.
std::string con_read_line(Console& con);

}  // namespace lasmean::classic
