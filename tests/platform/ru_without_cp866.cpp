// Built only by the test "ru_text_without_cp866", which expects this file
// not to compile: the degree sign has no byte in code page 866, so the
// Russian text cannot reach a code page 866 console as written.
#include "platform/messages.h"

namespace lasmean {

constexpr RuText degrees = "температура, °C"_ru;

}  // namespace lasmean
