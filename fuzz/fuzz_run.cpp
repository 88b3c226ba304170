// libFuzzer target: one whole run, header pass and data pass, over an
// input taken from the fuzz data. The first bytes choose the run's
// arguments so that every range is reached: 1 to 5 curves (now and then a
// refused count), start and end depths, intervals and steps of every sign
// and size. The rest is the input file.
//
// The input is a scratch file. The output goes through a pipe that a
// thread of the harness drains and caps: past the cap it closes its end,
// so that a huge output ends as a write failure instead of passing for a
// hang, while libFuzzer's own files stay unlimited. The console reads from
// and writes to /dev/null, and the run has no terminal for the diagnostic
// pause, which therefore never waits. Checked after each run: the status
// is one of the program's own, a write failure only ever comes from the
// cap, and the input file is unchanged. The window invariants are asserts
// inside the data pass (this build keeps asserts). The scratch folder is
// removed at exit.
//
// A first byte 0xC0 to 0xCF runs the LAS run instead, its options chosen by
// the other head bytes from tables of meaningful values (steps and
// intervals with a ratio of at most a few hundred, so that the windows'
// memory stays small whatever the file's number of curves). Its messages
// go to /dev/null; the same checks hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "classic/run/run.h"
#include "las/las_run.h"

namespace {

constexpr std::size_t output_cap = 4 << 20;
char dir[64];
int null_in = -1, null_out = -1;

void remove_scratch() {
  unlink((std::string(dir) + "/in.las").c_str());
  rmdir(dir);
}

// Reads the output pipe until the run closes it or the cap is passed, then
// closes the pipe: the run's next write fails. Returns the bytes read.
std::size_t drain_capped(int fd) {
  static char b[1 << 16];
  std::size_t total = 0;
  for (ssize_t n; total <= output_cap && (n = read(fd, b, sizeof b)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  close(fd);
  return total;
}

// A number argument from three bytes: a value from a table of meaningful
// ones, or a 16-bit integer scaled by a power of ten.
std::string number(const uint8_t* b) {
  static const char* table[] = {"0",      "0.1",  "0.2",   "0.25",  "0.5",   "1",    "2",     "10",
                                "100",    "99",   "100.3", "540.6", "541.1", "1e-9", "1e-30", "1e38",
                                "3.4e38", "-0.1", "-1",    "-100",  "1e300", "110",  "250.5", "abc",
                                "12,5",   "1e39", "-1e39", "1e400", "0.05",  "300",  "450",   "1000"};
  if (b[0] & 0x80) return table[b[1] % (sizeof table / sizeof table[0])];
  int v = static_cast<int16_t>(b[1] << 8 | b[2]);
  char s[64];
  std::snprintf(s, sizeof s, "%de%d", v, (b[0] % 8) - 4);
  return s;
}

// The LAS run's arguments from the head bytes b[1..13].
std::vector<std::string> las_args(const uint8_t* b, const std::string& in, const std::string& out) {
  static const char* steps[] = {"0.1", "0.25", "0.5", "1", "0.0833333", "2", "0.01", "7"};
  static const char* intervals[] = {"0.05", "0.1", "0.3", "1", "3", "0.125", "0.2", "2.5"};
  static const char* depths[] = {"0", "1000", "1500.5", "-5", "1e6", "1670", "1669.75", "abc"};
  static const char* nulls[] = {"-999", "-9999", "0", "-999.25", "1e308", "x", "-1e-300", "9999"};
  static const char* curves[] = {"GR",   "DT,RHOB", "dt,NPHI,dt", "WOB:2",
                                 "DEPT", "ROP",     "SFLU:2,ILD", "GAS,TRQ"};
  std::vector<std::string> a{"lasmean"};
  if (b[1] & 8) a.push_back(std::string("--step=") + steps[b[1] & 7]);
  if (b[2] & 8) a.push_back(std::string("--interval=") + intervals[b[2] & 7]);
  if (b[3] & 8) a.push_back(std::string("--start=") + depths[b[3] & 7]);
  if (b[4] & 8) a.push_back(std::string("--end=") + depths[b[4] & 7]);
  if (b[5] & 8) a.push_back(std::string("--null=") + nulls[b[5] & 7]);
  if (b[6] & 8) a.push_back(std::string("--curves=") + curves[b[6] & 7]);
  if (b[7] & 1) a.push_back("--keep-nulls");
  if (b[8] & 1) a.push_back("--decimals=" + std::to_string(b[9] % 12));  // 11 is refused
  if (a.size() == 1) a.push_back("--las");
  a.push_back(in);
  a.push_back(out);
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Scratch files in memory where the machine has a tmpfs: far more runs a second.
  std::strcpy(dir,
              access("/dev/shm", W_OK) == 0 ? "/dev/shm/lasmean-fuzz-XXXXXX" : "/tmp/lasmean-fuzz-XXXXXX");
  if (!mkdtemp(dir)) std::abort();
  std::atexit(remove_scratch);
  std::signal(SIGPIPE, SIG_IGN);  // a write past the cap fails with EPIPE instead
  null_in = open("/dev/null", O_RDONLY);
  null_out = open("/dev/null", O_WRONLY);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t head = 14;
  if (size < head) return 0;
  const std::string in = std::string(dir) + "/in.las";
  int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data + head, size - head) != static_cast<ssize_t>(size - head)) std::abort();
  close(fd);

  std::string kp = (data[0] & 0xF0) == 0xF0 ? number(data + 1) : std::to_string(1 + data[0] % 5);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) std::abort();
  const std::string out = "/proc/self/fd/" + std::to_string(pipe_fds[1]);
  std::size_t drained = 0;
  std::thread reader([&] { drained = drain_capped(pipe_fds[0]); });
  std::string args[] = {"lasmean",        in, out, number(data + 2), number(data + 5), kp, number(data + 8),
                        number(data + 11)};
  int argc = 8 - (data[0] >> 4 == 0xE ? 2 : data[0] >> 4 == 0xD ? 1 : 0);  // now and then the defaults
  const char* argv[9];
  for (int i = 0; i < argc; ++i) argv[i] = args[i].c_str();
  argv[argc] = nullptr;

  if (std::getenv("LASMEAN_FUZZ_SHOW")) {  // for replaying a finding with the real program
    for (int i = 0; i < argc; ++i) std::fprintf(stderr, "%s ", argv[i]);
    std::fprintf(stderr, "\n");
  }
  std::vector<std::string> las;
  std::vector<const char*> las_argv;
  if ((data[0] & 0xF0) == 0xC0) {
    las = las_args(data, in, out);
    for (auto& a : las) las_argv.push_back(a.c_str());
    las_argv.push_back(nullptr);
    if (std::getenv("LASMEAN_FUZZ_SHOW")) {
      for (auto& a : las) std::fprintf(stderr, "%s ", a.c_str());
      std::fprintf(stderr, "\n");
    }
  }
  int st = las.empty() ? lasmean::classic::run(argc, argv, null_in, null_out)
                       : lasmean::las::run(static_cast<int>(las.size()), las_argv.data(), null_out);
  close(pipe_fds[1]);
  reader.join();

  assert(st == 0 || st == 3 || st == 4 || st == 5);
  // The only way this output can fail is the cap.
  if (st == 5) assert(drained > output_cap);
  // The input is never changed.
  fd = open(in.c_str(), O_RDONLY);
  std::string back(size - head + 1, '\0');
  ssize_t n = read(fd, back.data(), back.size());
  close(fd);
  assert(n == static_cast<ssize_t>(size - head) && std::memcmp(back.data(), data + head, size - head) == 0);
  (void)n;
  return 0;
}
