// Checks the fast decimal parser of the data scanner against the exact
// conversion, bit for bit, on random and adversarial decimal texts: plain
// digits with the point anywhere, leading zeros, signs, the largest counts
// of digits, and texts at or near the point halfway between two floats.
//   fastpath_check [COUNT]   (default 1000000)
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "classic/averaging/float_scan.h"
#include "platform/decimal.h"

namespace {

uint64_t fast_hits = 0, failures = 0;

void check(const std::string& text) {
  // The parsers load whole words: the text stands in a zeroed buffer, and
  // for the 16-byte path behind some white space and before a blank.
  char buf[96] = {};
  std::memcpy(buf, text.data(), text.size());
  const std::string t(buf, text.size());
  float fast = 0;
  const char* e = lasmean::classic::parse_plain_decimal(buf, fast);
#if defined(__SSE2__)
  char wide[96];
  std::memset(wide, ' ', sizeof wide);
  int lead = static_cast<int>(text.size() % 3);
  wide[0] = '\n';
  std::memcpy(wide + lead + 1, text.data(), text.size());
  float f16 = 0;
  int lf = -1;
  int e16 = lasmean::classic::scan_plain16(wide, f16, &lf);
  if (e16 >= 0) {
    ++fast_hits;
    float exact = lasmean::decimal_to_float(t.c_str(), t.c_str() + t.size());
    if (std::memcmp(&f16, &exact, 4) != 0 || e16 != lead + 1 + static_cast<int>(text.size()) || lf != 1) {
      if (++failures <= 20) std::printf("MISMATCH16 %s: fast %.9g exact %.9g\n", t.c_str(), f16, exact);
    }
  }
#endif
  if (!e) return;
  ++fast_hits;
  float exact = lasmean::decimal_to_float(buf, e);
  float ref = std::strtof(buf, nullptr);
  if (std::memcmp(&fast, &exact, 4) != 0 || std::memcmp(&fast, &ref, 4) != 0 || e != buf + text.size()) {
    if (++failures <= 20)
      std::printf("MISMATCH %s: fast %.9g exact %.9g strtof %.9g\n", t.c_str(), fast, exact, ref);
  }
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  std::mt19937_64 rng(20261222);
  char b[64];
  for (uint64_t i = 0; i < count; ++i) {
    switch (i % 5) {
      case 0: {  // random digits, the point anywhere, up to 19 digits
        std::string t;
        if (rng() % 3 == 0) t += "+-"[rng() % 2];
        int nd = 1 + static_cast<int>(rng() % 19);
        int point = static_cast<int>(rng() % (nd + 2)) - 1;
        for (int d = 0; d < nd; ++d) {
          if (d == point) t += '.';
          t += char('0' + rng() % 10);
        }
        if (point == nd) t += '.';
        check(t);
        break;
      }
      case 1: {  // LAS-like values with four decimals and leading zeros
        std::snprintf(b, sizeof b, "%s%0*" PRIu64 ".%04" PRIu64, rng() % 2 ? "-" : "",
                      static_cast<int>(rng() % 12), rng() % 10000000, rng() % 10000);
        check(b);
        break;
      }
      case 2: {  // near the midpoint of two neighbouring floats
        uint32_t bits = static_cast<uint32_t>(rng()) & 0x7F7FFFFFu;
        float f;
        std::memcpy(&f, &bits, 4);
        if (!(f > 1e-12f && f < 1e15f)) break;
        double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        std::snprintf(b, sizeof b, "%.*g", 15 + static_cast<int>(rng() % 5), mid);
        if (!std::strchr(b, 'e')) check(b);
        std::snprintf(b, sizeof b, "%.19f", mid);
        check(std::string(b).substr(0, 20));
        break;
      }
      case 3: {  // exact midpoints among the floats above 2^24 (spacing 2 and more)
        uint64_t k = (uint64_t(1) << (24 + rng() % 29)) + (rng() % (uint64_t(1) << 20)) * 2 + 1;
        check(std::to_string(k));
        check(std::to_string(k) + ".0");
        check(std::to_string(k) + ".00000001");
        break;
      }
      case 4: {  // exactly representable binary fractions, and their neighbours in the last digit
        double v = std::ldexp(static_cast<double>(rng() % (1 << 24)), -static_cast<int>(rng() % 30));
        std::snprintf(b, sizeof b, "%.*f", static_cast<int>(rng() % 19), v);
        std::string t = b;
        if (t.size() <= 20) check(t);
        break;
      }
    }
  }
  std::printf("%" PRIu64 " texts, %" PRIu64 " taken by a fast path, %" PRIu64 " mismatches\n", count,
              fast_hits, failures);
  return failures == 0 && fast_hits > count / 2 ? 0 : 1;
}
