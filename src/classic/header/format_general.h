// The legacy "%.10g"-style text of a double, the form the step field of the
// header is cut from: ten significant digits, fixed notation for decimal
// exponents -1 to 9 and exponent notation ("5.000000075e-002") otherwise,
// trailing zeros of the fraction removed, the point always kept.
#pragma once

namespace lasmean::classic {

// Room for the longest text: "-d.ddddddddde+ddd" and a terminator.
constexpr int general_text_max = 32;

// Writes the text (NUL-terminated) and returns its length.
int format_general10(char* out, double v);

}  // namespace lasmean::classic
