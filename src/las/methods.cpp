// The methods' names and the sums' finishes.
#include "las/methods.h"

#include <cmath>

#include "platform/chars.h"

namespace lasmean::las {

namespace {

// Must follow the order of Method's values, since the functions below cast between index and enum.
constexpr std::string_view names[n_methods] = {"mean", "rms",    "geometric", "harmonic", "min",
                                               "max",  "median", "nearest",   "linear",   "mode"};

}  // namespace

// Letter case is ignored. When no name matches, m keeps its old value.
bool method_named(std::string_view name, Method& m) {
  for (int i = 0; i < n_methods; ++i)
    if (equal_nocase(name, names[i])) {
      m = static_cast<Method>(i);
      return true;
    }
  return false;
}

std::string_view method_name(Method m) {
  return names[static_cast<int>(m)];
}

// When scaled, s is the sum divided by 2^64, so the mean is multiplied back before the root or
// exponential; harmonic divides by s and needs 2^-64. For rms, s = 50 and n = 2 give sqrt(25) = 5.
double finish_sum(Method m, double s, int64_t n, bool scaled) {
  const double dn = static_cast<double>(n);
  switch (m) {
    case Method::rms:
      return std::sqrt(scaled ? s / dn * 0x1p64 : s / dn);
    case Method::geometric:
      return std::exp(scaled ? s / dn * 0x1p64 : s / dn);
    case Method::harmonic:
      // One rounding, n / s, and not 1 / (s / n).
      return scaled ? dn / s * 0x1p-64 : dn / s;
    default:
      return scaled ? s / dn * 0x1p64 : s / dn;
  }
}

}  // namespace lasmean::las
