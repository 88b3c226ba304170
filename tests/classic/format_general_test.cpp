// The general format of the classic STEP line against the legacy C
// library's ten-digit text.
#include "classic/header/format_general.h"

#include <gtest/gtest.h>

#include <string>

namespace lasmean::classic {
namespace {

TEST(FormatGeneral, LegacyTenDigitText) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0.2f, "0.200000003"},
      {0.1f, "0.1000000015"},
      {0.25f, "0.25"},
      {0.5f, "0.5"},
      {0.125f, "0.125"},
      {1.0f, "1."},
      {2.5f, "2.5"},
      {10.0f, "10."},
      {100.0f, "100."},
      {123.5f, "123.5"},
      {0.05f, "5.000000075e-002"},
      {0.02f, "1.999999955e-002"},
      {0.01f, "9.999999776e-003"},
      {-0.2f, "-0.200000003"},
      {1e10, "1.e+010"},
      {1234567890.0, "1234567890."},
      {12345678901.0, "1.23456789e+010"},
      {0.10009765625, "0.1000976563"},  // an exact tie at the tenth digit goes away from zero
      {9.99999999951, "10."},
  };
  for (const Case& c : cases) {
    char b[general_text_max];
    int n = format_general10(b, c.v);
    EXPECT_EQ(std::string(b, n), c.text) << c.v;
  }
}

}  // namespace
}  // namespace lasmean::classic
