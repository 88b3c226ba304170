// The time that only goes forward, for throttling what a person watches
// (the running count, the progress line).
#pragma once

#include <cstdint>
#include <ctime>

namespace lasmean {

// Nanoseconds of CLOCK_MONOTONIC: from an unspecified start, never set back.
inline int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace lasmean
