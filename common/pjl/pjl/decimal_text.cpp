/*
 * Adds up the last ten characters at most by decimal place, so "1a2" gives 102 and digits further
 * left are ignored.
 */
#include "decimal_text.h"

#include <cstring>

namespace qv::render {

uint32_t DecimalTextToUInt(const char *text) {
  if (text == nullptr) return 0;
  auto length = static_cast<uint16_t>(std::strlen(text));
  uint32_t sum = 0;
  uint32_t scale = 1;
  for (uint32_t i = 0; i < length && i < 10; ++i) {
    char c = text[length - 1 - i];
    if (c >= '0' && c <= '9') sum += static_cast<uint32_t>(c - '0') * scale;
    scale *= 10;
  }
  return sum;
}

}  // namespace qv::render
