// The characters of the printer's resident Japanese fonts: what code page 932 maps both ways, without
// controls and the user-defined area. A Shift-JIS run prints with a resident font only when it holds every
// character.
#pragma once

#include <cstdint>

namespace qv::render {

// 1 when the low 16 bits of `code_point` name a character of the repertoire, else 0.
int IsResidentFontChar(uint32_t code_point);
// The same answer below U+8000; 1 for every code point from U+8000 up.
int IsResidentFontCharLow(uint32_t code_point);

}  // namespace qv::render
