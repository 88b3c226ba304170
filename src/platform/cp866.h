// Russian texts are written in UTF-8 in the source and turned into code page
// 866 bytes at compile time: "Ошибка"_866 is a std::string_view of CP866 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lasmean {

// One code point's CP866 byte, or 0 where code page 866 has none. Only
// ASCII and the Cyrillic letters occur in the system's texts.
constexpr unsigned char cp866_byte(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  if (c >= 0x0410 && c <= 0x043F) return static_cast<unsigned char>(0x80 + (c - 0x0410));
  if (c >= 0x0440 && c <= 0x044F) return static_cast<unsigned char>(0xE0 + (c - 0x0440));
  if (c == 0x0401) return 0xF0;  // Ё
  if (c == 0x0451) return 0xF1;  // ё
  return 0;
}

// One UTF-8 code point in, one CP866 byte out; a character without a byte
// is a compile error (a throw in a constant expression does not compile).
constexpr unsigned char cp866_of(char32_t c) {
  unsigned char b = cp866_byte(c);
  if (b == 0 && c != 0) throw "character without a code page 866 byte";
  return b;
}

template <std::size_t N>
struct Utf8Text {
  char s[N]{};
  constexpr Utf8Text(const char (&a)[N]) {
    for (std::size_t i = 0; i < N; ++i) s[i] = a[i];
  }
};

// Decodes the code point at s[i] into c and moves i past it; false (i moved
// by one byte) for a byte that starts no complete UTF-8 sequence.
constexpr bool utf8_next(std::string_view s, std::size_t& i, char32_t& c) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 0;
  c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  bool ok = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    ok = (cb & 0xC0) == 0x80;
    c = (c << 6) | (cb & 0x3F);
  }
  i += ok ? len : 1;
  return ok;
}

// Decodes the UTF-8 text and calls put(byte) for each CP866 byte; returns the count.
template <std::size_t N, class Put>
constexpr std::size_t cp866_encode(const char (&s)[N], Put put) {
  const std::string_view text(s, N - 1);  // without the terminator
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!utf8_next(text, i, c)) throw "unsupported UTF-8 sequence";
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
