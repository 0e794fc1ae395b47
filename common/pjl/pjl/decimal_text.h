// Numbers in model and command texts.
#pragma once

#include <cstdint>

namespace qv::render {

// Decimal digits read right to left; a non-digit takes its place but adds nothing. Null gives 0.
uint32_t DecimalTextToUInt(const char *text);

}  // namespace qv::render
