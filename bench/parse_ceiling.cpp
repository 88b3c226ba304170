// The parse ceiling: reads a file in large blocks and parses every number
// with std::from_chars into floats, summing them, and nothing else. What
// merely parsing the numbers with the standard library costs.
//   parse_ceiling FILE
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  static char buf[1 << 20];
  std::size_t keep = 0;
  double sum = 0;
  long long count = 0;
  for (;;) {
    ssize_t n = read(fd, buf + keep, sizeof buf - keep);
    if (n < 0) return 1;
    std::size_t len = keep + static_cast<std::size_t>(n);
    const char* p = buf;
    const char* end = buf + len;
    // Without more input the last token may continue in the next block.
    const char* stop = end;
    if (n > 0)
      while (stop > p && stop[-1] != ' ' && stop[-1] != '\n' && stop[-1] != '\r' && stop[-1] != '\t') --stop;
    while (p < stop) {
      while (p < stop && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
      if (p == stop) break;
      float v;
      // Header words such as "information" are no numbers, though
      // from_chars would read their "inf".
      bool numeric = (*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.';
      auto r = numeric ? std::from_chars(p, stop, v) : std::from_chars_result{p, std::errc::invalid_argument};
      if (r.ec == std::errc()) {
        sum += v;
        ++count;
        p = r.ptr;
      } else {
        while (p < stop && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') ++p;
      }
    }
    keep = static_cast<std::size_t>(end - stop);
    std::memmove(buf, stop, keep);
    if (n == 0) break;
  }
  std::printf("%lld numbers, sum %.6g\n", count, sum);
  return 0;
}
