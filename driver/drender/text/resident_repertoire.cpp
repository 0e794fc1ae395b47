/*
 * Answers from a bit table in which the lowest code of each word has the highest bit.
 */
#include "text/resident_repertoire.h"

namespace qv::render {
namespace {

#include "resident_repertoire_table.inc"

int InTable(uint32_t c) { return (kResidentCharBits[c / 32] & (0x80000000u >> (c % 32))) != 0; }

}  // namespace

int IsResidentFontCharLow(uint32_t code_point) {
  uint32_t c = code_point & 0xFFFF;
  return c >= 0x8000 ? 1 : InTable(c);
}

int IsResidentFontChar(uint32_t code_point) {
  uint32_t c = code_point & 0xFFFF;
  // From U+8000 the table is read directly, because the Low function answers 1 there unseen.
  return c < 0x8000 ? IsResidentFontCharLow(c) : InTable(c);
}

}  // namespace qv::render
