// The output file as a DOS text stream: every "\n" goes out as CR LF.
// Buffered; the first failed write is remembered, with its errno, and
// nothing more is written, so the end of the run can report it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

namespace lasmean {

// The stream's state; TextOut below owns its descriptor.
struct TextOutState {
  int fd = -1;
  std::unique_ptr<char[]> store;
  std::size_t cap = 0;
  std::size_t n = 0;  // bytes waiting in store
  bool err = false;   // a write or the close failed
  int err_no = 0;     // errno of that failure
};

// Closes the stream's descriptor without writing what waits in it: for a
// stream whose bytes are no longer wanted (fd is -1 after).
void discard_text_out(TextOutState& out);

// A stream dropped unclosed (an early return, an exception) is discarded:
// only close_text_out writes what waits. A move hands the descriptor over.
struct TextOut : TextOutState {
  TextOut() = default;
  TextOut(TextOut&& o) noexcept : TextOutState(std::move(o)) { o.fd = -1; }
  TextOut& operator=(TextOut&& o) noexcept {
    if (this != &o) {
      discard_text_out(*this);
      TextOutState::operator=(std::move(o));
      o.fd = -1;
    }
    return *this;
  }
  ~TextOut() { discard_text_out(*this); }
};

constexpr std::size_t text_out_block = 256 * 1024;

// Takes over an open descriptor (discarding the one the stream held before,
// if another).
void open_text_out(TextOut& out, int fd, std::size_t cap = text_out_block);

// Writes the buffered bytes; false (and err set) when that fails.
bool flush(TextOut& out);

// Flushes and closes; false when anything written was lost.
bool close_text_out(TextOut& out);

// Text with "\n" translated to CR LF.
void put_text(TextOut& out, const char* s, std::size_t len);
inline void put_text(TextOut& out, std::string_view s) {
  put_text(out, s.data(), s.size());
}

// The rare path of reserve(): flushes, and enlarges the buffer when `need`
// is more than it holds at all (a row of thousands of wide columns).
char* make_room(TextOut& out, std::size_t need);

// Room for `need` bytes written directly (already in file form) at the
// returned pointer, whatever `need` is; commit() then says how many were
// written.
inline char* reserve(TextOut& out, std::size_t need) {
  if (out.cap - out.n < need) [[unlikely]]
    return make_room(out, need);
  return out.store.get() + out.n;
}
inline void commit(TextOut& out, char* until) {
  out.n = static_cast<std::size_t>(until - out.store.get());
}

}  // namespace lasmean
