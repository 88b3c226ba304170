// The running count of accepted rows as the text "N\r", kept as decimal
// digits and incremented in place: formatting a number per row would cost
// more than reading the row.
#pragma once

#include <cstring>

namespace lasmean::classic {

struct DecimalCounter {
  // Digits end at index 22 with "\r" behind them; 24 bytes are always
  // readable from text(), as con_count wants.
  char d[48];
  int first = 22;

  DecimalCounter() {
    std::memset(d, '0', sizeof d);
    d[23] = '\r';
  }
  void inc() {
    int i = 22;
    while (d[i] == '9') d[i--] = '0';
    if (i < first) {
      d[i] = '1';  // the places left of the first digit hold '0'
      first = i;
    } else {
      ++d[i];
    }
  }
  // Holds v (0 or more) as text, as v calls of inc() from 0 would.
  void set(long long v) {
    std::memset(d, '0', 23);
    int i = 22;
    do {
      d[i] = static_cast<char>('0' + v % 10);
      v /= 10;
      first = i--;
    } while (v > 0);
  }
  const char* text() const { return d + first; }
  int size() const { return 24 - first; }
};

}  // namespace lasmean::classic
