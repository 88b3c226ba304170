// The fixed header lines the program writes in place of the input's: the
// column-title line, the method line, the depth-curve line and the curve
// lines, each table row chosen by the number of curves.
#pragma once

#include <string_view>

namespace lasmean::classic {

// Each keeps, in a comment, the name the legacy tool gave it.
extern const std::string_view column_title_line[5];  // "a": the ~A line for kp curves, row kp - 1
extern const std::string_view method_line[5];        // "metd": the method line for kp curves, row kp - 1
extern const std::string_view curve_line[5];         // "w": the curve line of curve i, row i
extern const std::string_view depth_curve_line;      // "dept": the depth-curve line, CP866
extern const std::string_view zero_decimals;  // "str0": ".00" behind the whole depth of a start or stop line

}  // namespace lasmean::classic
