// The keys the mode counts values by. Two numbers are one value when they
// are the same decimal number, however they are written: the sign of a
// zero, leading and trailing zeros and the exponent do not count, but every
// digit written does, so that 0.1 and 0.10000000000000001 stay two values
// although they are one double. A text's key is its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lasmean::las {

// The canonical key of a number as the rows write it (sign, digits with an
// optional point, an optional exponent): "[-]DIGITSeEXP", the digits
// without leading or trailing zeros, the exponent that of the last digit;
// "0" for any zero. "2", "2.00", "+2", "2e0" give "2e0"; "20" and "2e1"
// give "2e1"; ".5", "0.50" and "5E-1" give "5e-1". The exponent saturates
// at +-10^9 (no double lies near it). A token of any other form is its own
// key. Into `out`, which keeps its capacity.
void canonical_key(std::string_view token, std::string& out);

// The order of two canonical keys as the decimal numbers they stand for:
// negative, zero or positive.
int compare_keys(std::string_view a, std::string_view b);

// The 64-bit FNV-1a hash of a key's bytes.
inline uint64_t key_hash(std::string_view k) {
  uint64_t h = 14695981039346656037ull;
  for (char c : k) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace lasmean::las
