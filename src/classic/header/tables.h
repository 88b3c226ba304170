// The fixed header lines the program writes in place of the input's: the
// column-title line, the method line, the depth-curve line and the curve
// lines, each table row chosen by the number of curves.
#pragma once

#include <string_view>

namespace lasmean::classic {

extern const std::string_view a[5];     // column-title line for kp curves: row kp - 1
extern const std::string_view metd[5];  // method line for kp curves: row kp - 1
extern const std::string_view w[5];     // curve line of curve i: row i
extern const std::string_view dept;     // depth-curve line, CP866
extern const std::string_view str0;     // ".00" behind the whole depth of a start or stop line

}  // namespace lasmean::classic
