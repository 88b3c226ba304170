// A message's text with its arguments, as a string.
#include "platform/messages.h"

namespace lasmean {

std::string render(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  render([&out](std::string_view piece) { out += piece; }, text, args);
  return out;
}

}  // namespace lasmean
