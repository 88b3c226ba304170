// Code page 866 from UTF-8 at run time.
#include "platform/messages.h"

namespace lasmean {

std::string cp866_from_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    bool ok = utf8_next(utf8, i, c);
    unsigned char byte = ok ? cp866_byte(c) : 0;
    out.push_back(ok && (byte != 0 || c == 0) ? static_cast<char>(byte) : '?');
  }
  return out;
}

}  // namespace lasmean
