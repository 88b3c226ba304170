// libFuzzer target: one whole run, header pass and data pass, over an
// input taken from the fuzz data. The first bytes choose the run's
// arguments so that every range is reached: 1 to 5 curves (now and then a
// refused count), start and end depths, intervals and steps of every sign
// and size. The rest is the input file.
//
// The run writes to scratch files; the output is capped by RLIMIT_FSIZE, so
// that a legitimately huge output (a step of 1e-9 m) ends as a write
// failure instead of passing for a hang. The console reads from and writes
// to /dev/null, so the diagnostic pause never waits. Checked after each
// run: the status is one of the program's own, a write failure only ever
// comes from the cap, and the input file is unchanged. The window
// invariants are asserts inside the data pass (this build keeps asserts).
#include <cassert>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/run.h"

namespace {

constexpr rlim_t output_cap = 4 << 20;
std::string dir;
int null_in = -1, null_out = -1;

// A number argument from three bytes: a value from a table of meaningful
// ones, or a 16-bit integer scaled by a power of ten.
std::string number(const uint8_t* b) {
  static const char* table[] = {"0",   "0.1",  "0.2",   "0.25",  "0.5",    "1",     "2",    "10",
                                "100", "99",   "100.3", "540.6", "541.1",  "1e-9",  "1e-30", "1e38",
                                "3.4e38", "-0.1", "-1",  "-100",  "1e300",  "110",   "250.5", "abc",
                                "12,5", "1e39", "-1e39", "1e400", "0.05",  "300",   "450",   "1000"};
  if (b[0] & 0x80) return table[b[1] % (sizeof table / sizeof table[0])];
  int v = static_cast<int16_t>(b[1] << 8 | b[2]);
  char s[64];
  std::snprintf(s, sizeof s, "%de%d", v, (b[0] % 8) - 4);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Scratch files in memory where the machine has a tmpfs: far more runs a second.
  std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/lasmean-fuzz-XXXXXX" : "/tmp/lasmean-fuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  dir = tmpl;
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the cap fails with EFBIG instead
  std::signal(SIGPIPE, SIG_IGN);
  rlimit r{output_cap, output_cap};
  setrlimit(RLIMIT_FSIZE, &r);
  null_in = open("/dev/null", O_RDONLY);
  null_out = open("/dev/null", O_WRONLY);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t head = 14;
  if (size < head) return 0;
  std::signal(SIGXFSZ, SIG_IGN);  // libFuzzer installs a handler of its own at start
  const std::string in = dir + "/in.las", out = dir + "/out.las";
  int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data + head, size - head) != static_cast<ssize_t>(size - head)) std::abort();
  close(fd);

  std::string kp = (data[0] & 0xF0) == 0xF0 ? number(data + 1) : std::to_string(1 + data[0] % 5);
  std::string args[] = {"lasmean", in, out, number(data + 2), number(data + 5), kp, number(data + 8), number(data + 11)};
  int argc = 8 - (data[0] >> 4 == 0xE ? 2 : data[0] >> 4 == 0xD ? 1 : 0);  // now and then the defaults
  const char* argv[9];
  for (int i = 0; i < argc; ++i) argv[i] = args[i].c_str();
  argv[argc] = nullptr;

  if (std::getenv("LASMEAN_FUZZ_SHOW")) {  // for replaying a finding with the real program
    for (int i = 0; i < argc; ++i) std::fprintf(stderr, "%s ", argv[i]);
    std::fprintf(stderr, "\n");
  }
  int st = lasmean::run(argc, argv, null_in, null_out);

  assert(st == 0 || st == 3 || st == 4 || st == 5);
  struct stat os{};
  if (st == 5) {
    // The only way this output can fail is the cap.
    assert(stat(out.c_str(), &os) == 0 && os.st_size >= static_cast<off_t>(output_cap) - (256 << 10));
  }
  // The input is never changed.
  fd = open(in.c_str(), O_RDONLY);
  std::string back(size - head + 1, '\0');
  ssize_t n = read(fd, back.data(), back.size());
  close(fd);
  assert(n == static_cast<ssize_t>(size - head) && std::memcmp(back.data(), data + head, size - head) == 0);
  (void)n;
  return 0;
}
