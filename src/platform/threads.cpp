// The cores of a run's budget, the split of its helpers, thread names.
#include "platform/threads.h"

#include <pthread.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lasmean {

namespace {

constexpr int threads_most = 256;

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int run_cores(std::string* bad_text) {
  if (bad_text) bad_text->clear();
  const char* env = std::getenv("LASMEAN_THREADS");
  if (!env) return usable_cores();
  std::string_view t(env);
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  // Digits only: no sign, no point, no exponent. Leading zeros are fine,
  // and from_chars refuses a number beyond int.
  bool digits = !t.empty();
  for (char c : t) digits = digits && c >= '0' && c <= '9';
  int n = -1;
  if (digits) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc{} || end != t.data() + t.size()) n = -1;
  }
  if (n < 0 || n > threads_most) {
    if (bad_text) bad_text->assign(env);
    return usable_cores();
  }
  return std::max(n, 1);
}

void name_thread(const char* name) {
  char buf[16];
  std::size_t n = std::min(std::strlen(name), sizeof buf - 1);
  std::memcpy(buf, name, n);
  buf[n] = '\0';
  (void)pthread_setname_np(pthread_self(), buf);
}

Split split_helpers(int helpers, double rho) {
  if (helpers <= 0) return {0, 0};
  if (!(rho >= 0)) rho = 1;  // NaN: an unknown shape counts as one row out per row in
  if (helpers == 1) return {1, 0};
  const double share = 1.0 / (1.0 + 1.2 * std::min(rho, 1e6));
  const int scan = std::clamp(static_cast<int>(std::lround(helpers * share)), 1, helpers - 1);
  return {scan, helpers - scan};
}

}  // namespace lasmean
