// Lenient decimal conversion shared by the arguments, the header values and
// the slow path of the data scanner.
#include "platform/decimal.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace lasmean {

std::size_t match_decimal(const char* p, const char* end) {
  const char* s = p;
  if (s < end && (*s == '+' || *s == '-')) ++s;
  const char* digits = s;
  while (s < end && is_digit(*s)) ++s;
  bool any = s > digits;
  if (s < end && *s == '.') {
    const char* frac = ++s;
    while (s < end && is_digit(*s)) ++s;
    if (s > frac)
      any = true;
    else if (!any)
      return 0;  // a lone "." is no number
  }
  if (!any) return 0;
  if (s < end && (*s == 'e' || *s == 'E')) {
    const char* e = s + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    const char* ed = e;
    while (e < end && is_digit(*e)) ++e;
    if (e > ed) s = e;  // "1e" and "1e+" stop before the "e"
  }
  return static_cast<std::size_t>(s - p);
}

namespace {

// Decides which way a correctly matched number went out of range: true when
// its magnitude is huge, false when it is tiny. from_chars reports both the
// same way and leaves its target unchanged.
bool is_overflow(const char* p, const char* end) {
  if (*p == '+' || *p == '-') ++p;
  // Position of the first significant digit relative to the point.
  int64_t lead = 0;
  bool seen = false, in_frac = false;
  const char* s = p;
  for (; s < end && (is_digit(*s) || *s == '.'); ++s) {
    if (*s == '.') {
      in_frac = true;
      continue;
    }
    if (!seen && *s != '0') seen = true;
    if (!in_frac && seen)
      ++lead;
    else if (in_frac && !seen)
      --lead;
    if (lead > (int64_t(1) << 40)) lead = int64_t(1) << 40;
    if (lead < -(int64_t(1) << 40)) lead = -(int64_t(1) << 40);
  }
  int64_t ex = 0;
  if (s < end && (*s == 'e' || *s == 'E')) {
    ++s;
    bool neg = false;
    if (s < end && (*s == '+' || *s == '-')) neg = *s++ == '-';
    for (; s < end && is_digit(*s); ++s)
      if (ex < (int64_t(1) << 40)) ex = ex * 10 + (*s - '0');
    if (neg) ex = -ex;
  }
  return lead + ex > 0;
}

template <class T>
T decimal_to(const char* p, const char* end) {
  bool neg = *p == '-';
  // from_chars takes a "-" but not a "+".
  const char* q = *p == '+' ? p + 1 : p;
  T v{};
  auto r = std::from_chars(q, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    v = is_overflow(p, end) ? std::numeric_limits<T>::infinity() : T(0);
    if (neg) v = -v;
  }
  return v;
}

}  // namespace

double decimal_to_double(const char* p, const char* end) {
  return decimal_to<double>(p, end);
}
float decimal_to_float(const char* p, const char* end) {
  return decimal_to<float>(p, end);
}

Lenient lenient_strtod(const char* p, const char* end) {
  const char* s = p;
  while (s < end && is_space(*s)) ++s;
  std::size_t n = match_decimal(s, end);
  if (n == 0) return {0.0, p};
  return {decimal_to_double(s, s + n), s + n};
}

double lenient_strtod(const char* s) {
  return lenient_strtod(s, s + std::strlen(s)).value;
}

}  // namespace lasmean
