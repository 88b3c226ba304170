// Powers of ten for the number scanners and the fixed-point formatter.
#pragma once

#include <cstdint>

namespace lasmean {

// 10^k for k <= 19, every one that a uint64_t holds.
inline constexpr uint64_t pow10_u64[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000,
                                         10000000000000000000ull};

// 10^k for k <= 22 is exact in double.
inline constexpr double pow10_exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^-k for k <= 19, each the double nearest it (only 10^0 is exact): the float
// scanner's estimate m * 10^-k, whose error its rounding check allows for.
inline constexpr double inv10[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
                                   1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19};

}  // namespace lasmean
