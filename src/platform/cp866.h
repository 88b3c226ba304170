// Russian texts are written in UTF-8 in the source and turned into code page
// 866 bytes at compile time: "Ошибка"_866 is a std::string_view of CP866 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lasmean {

// One UTF-8 code point in, one CP866 byte out. Only ASCII and the Cyrillic
// letters occur in the system's texts; anything else is a compile error
// (a throw in a constant expression does not compile).
constexpr unsigned char cp866_of(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  if (c >= 0x0410 && c <= 0x043F) return static_cast<unsigned char>(0x80 + (c - 0x0410));
  if (c >= 0x0440 && c <= 0x044F) return static_cast<unsigned char>(0xE0 + (c - 0x0440));
  if (c == 0x0401) return 0xF0;  // Ё
  if (c == 0x0451) return 0xF1;  // ё
  throw "character without a code page 866 byte";
}

template <std::size_t N>
struct Utf8Text {
  char s[N]{};
  constexpr Utf8Text(const char (&a)[N]) {
    for (std::size_t i = 0; i < N; ++i) s[i] = a[i];
  }
};

// Decodes the UTF-8 text and calls put(byte) for each CP866 byte; returns the count.
template <std::size_t N, class Put>
constexpr std::size_t cp866_encode(const char (&s)[N], Put put) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < N;) {  // N - 1: without the terminator
    auto b = static_cast<unsigned char>(s[i]);
    char32_t c;
    if (b < 0x80) {
      c = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0 && i + 2 < N) {
      c = (char32_t(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      i += 2;
    } else {
      throw "unsupported UTF-8 sequence";
    }
    put(cp866_of(c));
    ++n;
  }
  return n;
}

template <Utf8Text T>
struct Cp866 {
  static constexpr std::size_t size = cp866_encode(T.s, [](unsigned char) {});
  static constexpr std::array<char, size + 1> bytes = [] {
    std::array<char, size + 1> out{};
    std::size_t j = 0;
    cp866_encode(T.s, [&](unsigned char b) { out[j++] = static_cast<char>(b); });
    return out;
  }();
};

template <Utf8Text T>
constexpr std::string_view operator""_866() {
  return {Cp866<T>::bytes.data(), Cp866<T>::size};
}

}  // namespace lasmean
