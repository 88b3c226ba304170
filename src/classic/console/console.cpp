// Console streams on file descriptors.
#include "classic/console/console.h"

#include <unistd.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/fd_io.h"

namespace lasmean::classic {

void open_console(Console& con, int in_fd, int out_fd) {
  con.in_fd = in_fd;
  con.out_fd = out_fd;
  con.out_tty = ::isatty(out_fd) == 1;
  con.lang = con.out_tty ? terminal_lang(read_locale()) : Lang::ru_cp866;
  con.on = con.ip = con.in_n = 0;
  con.in_end = false;
  con.count_pending = false;
  con.count_rows = 0;
  con.count_shown_ns = 0;
}

void con_flush(Console& con) {
  if (con.count_pending) con_show_count(con);
  write_all(con.out_fd, con.out, con.on);  // unchecked, as the system has it: the bytes are dropped
  con.on = 0;
}

void con_show_count(Console& con) {
  con.count_pending = false;
  con_write(con, con.count, con.count_n);
  con.count_shown_ns = monotonic_ns();
}

void con_count_tick(Console& con) {
  if (monotonic_ns() - con.count_shown_ns >= 50000000) {
    con_show_count(con);
    con_flush(con);
  }
}

void con_write_counts(Console& con, const char* s, std::size_t n, const char* last, std::size_t last_n) {
  if (!con.out_tty) {
    con_write(con, s, n);
    return;
  }
  if (last_n == 0 || last_n > sizeof con.count) return;
  std::memcpy(con.count, last, last_n);
  con.count_n = last_n;
  con.count_pending = true;
  con_count_tick(con);
}

void con_write_slow(Console& con, const char* s, std::size_t n) {
  while (n > 0) {
    if (con.on == sizeof con.out) con_flush(con);
    std::size_t k = std::min(n, sizeof con.out - con.on);
    std::memcpy(con.out + con.on, s, k);
    con.on += k;
    s += k;
    n -= k;
  }
}

namespace {

// Next byte of standard input, or -1 at its end.
int con_getc(Console& con) {
  if (con.ip == con.in_n) {
    if (con.in_end) return -1;
    ssize_t r = read_some(con.in_fd, con.in, sizeof con.in);
    if (r <= 0) {
      con.in_end = true;
      return -1;
    }
    con.ip = 0;
    con.in_n = static_cast<std::size_t>(r);
  }
  return static_cast<unsigned char>(con.in[con.ip++]);
}

}  // namespace

std::string con_read_line(Console& con) {
  con_flush(con);  // the prompt must be visible before the reply is read
  std::string s;
  for (;;) {
    int c = con_getc(con);
    if (c < 0) return s;  // a last line without its line end is kept whole
    if (c == '\n') break;
    s.push_back(static_cast<char>(c));
  }
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

void err_write(std::initializer_list<std::string_view> parts) {
  std::string all;
  for (std::string_view p : parts) all += p;
  write_all(2, all.data(), all.size());  // unchecked, as the console's own writes
}

}  // namespace lasmean::classic
