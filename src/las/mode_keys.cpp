// The mode's canonical number keys and their order.
#include "las/mode_keys.h"

#include <algorithm>
#include <charconv>

namespace lasmean::las {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr int64_t exp_limit = 1000000000;

// A key's parts: negative, its digits, the exponent of its last digit.
struct KeyParts {
  bool neg = false;
  std::string_view digits;  // empty for zero
  int64_t exp = 0;
};

KeyParts parts_of(std::string_view k) {
  KeyParts p;
  if (k == "0") return p;
  std::size_t i = 0;
  if (!k.empty() && k[0] == '-') {
    p.neg = true;
    i = 1;
  }
  const std::size_t e = k.find('e', i);
  p.digits = k.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i);
  if (e != std::string_view::npos) {
    int64_t x = 0;
    std::from_chars(k.data() + e + 1, k.data() + k.size(), x);
    p.exp = x;
  }
  return p;
}

}  // namespace

void canonical_key(std::string_view t, std::string& out) {
  out.clear();
  std::size_t i = 0;
  const std::size_t n = t.size();
  bool neg = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  const std::size_t int_b = i;
  while (i < n && is_digit(t[i])) ++i;
  const std::size_t int_e = i;
  std::size_t frac_b = i, frac_e = i;
  if (i < n && t[i] == '.') {
    frac_b = ++i;
    while (i < n && is_digit(t[i])) ++i;
    frac_e = i;
  }
  int64_t exp = 0;
  if (int_e == int_b && frac_e == frac_b) {  // no digits: no number
    out.assign(t);
    return;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    if (i == n || !is_digit(t[i])) {
      out.assign(t);
      return;
    }
    for (; i < n && is_digit(t[i]); ++i) exp = std::min(exp * 10 + (t[i] - '0'), exp_limit * 10);
    if (eneg) exp = -exp;
  }
  if (i != n) {
    out.assign(t);
    return;
  }
  // The digits as one run: the integer's, then the fraction's; the
  // exponent moves to the last digit.
  exp -= static_cast<int64_t>(frac_e - frac_b);
  auto digit_at = [&](std::size_t j) {  // j over the integer's digits, then the fraction's
    const std::size_t ni = int_e - int_b;
    return j < ni ? t[int_b + j] : t[frac_b + (j - ni)];
  };
  std::size_t first = 0, last = (int_e - int_b) + (frac_e - frac_b);
  while (first < last && digit_at(first) == '0') ++first;
  while (last > first && digit_at(last - 1) == '0') {
    --last;
    ++exp;
  }
  if (first == last) {
    out.push_back('0');  // out is empty
    return;
  }
  exp = std::clamp(exp, -exp_limit, exp_limit);
  if (neg) out.push_back('-');
  for (std::size_t j = first; j < last; ++j) out.push_back(digit_at(j));
  out.push_back('e');
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, exp);
  out.append(buf, r.ptr);
}

int compare_keys(std::string_view a, std::string_view b) {
  const KeyParts x = parts_of(a), y = parts_of(b);
  const int sx = x.digits.empty() ? 0 : x.neg ? -1 : 1;
  const int sy = y.digits.empty() ? 0 : y.neg ? -1 : 1;
  if (sx != sy) return sx < sy ? -1 : 1;
  if (sx == 0) return 0;
  // Magnitudes: the place of the leading digit first, then the digits
  // from the left (a key that is a prefix of the other is the smaller).
  int mag;
  const int64_t lx = static_cast<int64_t>(x.digits.size()) + x.exp;
  const int64_t ly = static_cast<int64_t>(y.digits.size()) + y.exp;
  if (lx != ly) {
    mag = lx < ly ? -1 : 1;
  } else {
    int c = x.digits.compare(y.digits);
    mag = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return sx < 0 ? -mag : mag;
}

}  // namespace lasmean::las
