// Shared test helpers: scratch folders, whole-file reads and writes, and
// running the built executable.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text_in.h"

namespace lasmean::test {

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
std::string fixture(const std::string& name);  // bytes of tests/data/<name>

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

struct Result {
  int status = -1;
  std::string console;  // standard output bytes
  std::string errors;   // standard error bytes (the built executable only)
};

// A scratch file holding `content`, already unlinked, read from its start;
// and all of such a file's bytes, the descriptor closed after.
int scratch_fd(const std::string& content);
std::string drain(int fd);

// The built executable, with standard input from `input` (or from
// /dev/null when `input` is empty), in the folder `cwd` (this process's
// own when empty), so that relative names in `args` and in its messages
// are the same in every run.
Result run_exe(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& cwd = "");

// A text stream over `bytes` (an unlinked scratch file) with a block of
// `cap` bytes; small blocks put boundaries inside lines and numbers. The
// stream is closed when the pointer goes.
struct CloseTextIn {
  void operator()(TextIn* in) const;
};
using TestTextIn = std::unique_ptr<TextIn, CloseTextIn>;
TestTextIn text_in_of(const std::string& bytes, std::size_t cap = text_in_block);

// Writes `bytes` into the FIFO `path` from a thread, in pieces of a few
// kilobytes, as a pipe delivers them, then closes it; the destructor waits
// for the thread, and `bytes` must live until then. A reader that stops early ends the writing (SIGPIPE is
// ignored from the first writer on), and so does a reader that never
// came, by the time the writer is dropped.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, const std::string& bytes);
  ~FifoWriter();
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  std::string path_;
  std::atomic<bool> done_{false};
  std::thread writer_;
};

// A run of the built executable on `input`, written as a file in a scratch
// folder and named first, the output second, `args` behind them.
struct FileRun {
  Result r;
  std::string in;           // the input's path, as the messages name it
  std::string out;          // the output's path
  bool out_exists = false;  // the run left an output file
  std::string output;       // its bytes
  std::string input_after;  // the input's bytes after the run
  // `text` with each "IN" standing for the input's path, each "OUT" for the
  // output's.
  std::string named(std::string text) const;
};
FileRun run_on_file(const std::string& input, const std::vector<std::string>& args);

// `text` with each "IN" replaced by `in` and each "OUT" by `out`, in one
// pass: a path that holds either marker is not replaced again.
std::string put_paths(std::string text, const std::string& in, const std::string& out);

// Reads what a program wrote to the master side of its pseudo-terminal
// until `until` appears (never, when empty), the terminal closes, or ten
// seconds pass.
std::string read_until(int master, const std::string& until);

// A child process running `script` under bash, with $LASMEAN naming the
// executable, standard output on a pipe, in a session of its own (so with
// no controlling terminal), standard input from `in_fd` (or /dev/null).
struct Child {
  pid_t pid = -1;
  int out = -1;
};
Child start(const std::string& script, int in_fd = -1);

struct Ended {
  int status = -1;  // the exit status, 128 + the signal, or -1 when it had to be killed
  std::string console;
};

// Reads the child's console until it ends, killing it after `limit` seconds.
Ended finish(Child c, int limit = 20);
Ended sh(const std::string& script, int in_fd = -1, int limit = 20);

// `s` quoted for the shell.
std::string q(const std::string& s);

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> names_in(const std::string& dir);

// Writes `bytes` into the FIFO `path` from a child process, which then
// holds the FIFO open until end_feed closes the descriptor `hold`.
struct Feeder {
  pid_t pid;
  int hold;
};
Feeder feed_fifo(const std::string& path, const std::string& bytes);
void end_feed(const Feeder& f);

// LF to CR LF, for writing expected file texts readably.
std::string crlf(const std::string& text);

// A depth-range line in the program's own layout, LF-ended: the mnemonic
// and unit, the value ending in column 38, ":" in column 39, then the
// description.
std::string range_line(const std::string& mnem, const std::string& value, const std::string& desc);

// The C library's conversion of UTF-8 to code page 866, as an independent
// check of the program's own conversions.
std::string iconv_cp866(const std::string& utf8);
// The same for UTF-16 without a byte-order mark.
std::string iconv_utf16(const std::string& utf8, bool little_endian);

// Sets the locale variables (LC_ALL, LC_CTYPE, LC_MESSAGES, LANG, LANGUAGE,
// LOCPATH) of this process for one case, the others unset, and puts the
// old values back at the end.
class LocaleEnv {
 public:
  LocaleEnv(std::initializer_list<std::pair<const char*, const char*>> vars);
  ~LocaleEnv();
  LocaleEnv(const LocaleEnv&) = delete;
  LocaleEnv& operator=(const LocaleEnv&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The build compiled the ru_RU locales of the console tests (LOCPATH
// LASMEAN_TEST_LOCALES finds them).
bool russian_locales_built();

// The threads of this process now (/proc/self/task).
int thread_count();
// Waits up to a second for the threads to come down to `n` (a joined
// thread's entry may outlive its join by a moment); returns the count then.
int thread_count_settled(int n);

}  // namespace lasmean::test
