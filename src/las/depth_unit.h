// The depth's unit: which one the input's depths are in, the conversion
// to the unit --depth-unit asks for, and how the output spells it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lasmean::las {

struct Header;

enum class DepthUnit : uint8_t { metre, foot, other, none };

struct DepthUnitFacts {
  DepthUnit unit = DepthUnit::none;
  std::string spelling;     // as written ("M", "ft", "FEET", "метер"); empty for none
  bool from_curve = false;  // from ~C's depth line, else from the first of STRT, STOP, STEP with a unit
};

// The input's depth unit: the depth curve's in ~C, else that of STRT, then
// STOP, then STEP. M is metres; F, FT and FEET are feet, in any case.
DepthUnitFacts depth_unit_of(const Header& h);

// What is done to every depth read. One correctly rounded operation with
// the exact factor: x / 0.3048 rather than x * (1 / 0.3048), which rounds
// twice.
struct DepthConv {
  enum class Op : uint8_t { none, feet_to_metres, metres_to_feet };
  Op op = Op::none;
  double apply(double x) const {
    switch (op) {
      case Op::feet_to_metres:
        return x * 0.3048;
      case Op::metres_to_feet:
        return x / 0.3048;
      case Op::none:
        break;
    }
    return x;
  }
};

// The unit the output writes, in the input's style: "M" for metres ("m"
// when the input's unit has no capital letter), "F" for feet in LAS 2.0
// and "FT" in LAS 3.0 ("f", "ft" likewise).
std::string unit_spelling(DepthUnit to, std::string_view input_spelling, bool las3);

}  // namespace lasmean::las
