// Column positions are part of the file format other programs read: the
// curve letters of the column-title line at 19, 28, 37, 47 and 56; ":" at
// column 39 in the depth-curve and curve lines.
#include "classic/header/tables.h"

#include "platform/cp866.h"

namespace lasmean::classic {

// One row a line, so that the columns can be checked by eye.
// clang-format off
const std::string_view column_title_line[5] = {
    "~A DEPTH.M         W",
    "~A DEPTH.M         W        P",
    "~A DEPTH.M         W        P        N",
    "~A DEPTH.M         W        P        N         R",
    "~A DEPTH.M         W        P        N         R        S",
};

const std::string_view method_line[5] = {
    "  METD.                          METHOD: W",
    "  METD.                          METHOD: W P",
    "  METD.                          METHOD: W P N",
    "  METD.                          METHOD: W P N R",
    "  METD.                          METHOD: W P N R S",
};

const std::string_view curve_line[5] = {
    "  W                                    : 1",
    "  P                                    : 2",
    "  N                                    : 3",
    "  R                                    : 4",
    "  S                                    : 5",
};
// clang-format on

const std::string_view depth_curve_line = " DEPT.M                                : Глубина"_866;

const std::string_view zero_decimals = ".00";

}  // namespace lasmean::classic
