// The compiled-in template block, built once from the field table and the built-in font substitutions.
#include "oemdev_access.h"
#include "oemdev_block.h"

#include <cstring>

namespace {

struct SubFontEntry {
  const char *faceName;  // system ANSI bytes; the Japanese faces in code page 932
  BYTE printerFontIndex;
  const char *printerFontName;
};

// An entry's position is its slot in the block's parallel substitution arrays, so reordering
// entries moves them in the block too.
constexpr std::array kTemplateSubFonts = {
    SubFontEntry{"Arial", 5, "Arial"},
    SubFontEntry{"Courier New", 11, "Courier"},
    SubFontEntry{"Times New Roman", 23, "Times New Roman"},
    SubFontEntry{"Symbol", 20, "Symbol"},
    SubFontEntry{"Wingdings", 26, "Wingdings"},
    SubFontEntry{"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", 29, "HGGothic-Bold"},          // MS Gothic
    SubFontEntry{"\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", 30, "HGPGothic-Bold"},  // MS PGothic
    SubFontEntry{"\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", 31, "HGMincho-Light"},                          // MS Mincho
    SubFontEntry{"\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9", 32, "HGPMincho-Light"},                 // MS PMincho
};
static_assert(kTemplateSubFonts.size() == 9);

// PTR and BYTES fields have no branch here and keep the zeros that BuildTemplate lays down first.
void WriteTemplateValue(OEMDEV &block, OEMDevKey key) {
  const OEMDevField &field = *key.field;
  if (OEMDevIsInteger(field.type)) {
    SetOEMDevInt(block, key, static_cast<LONG>(field.value));
  } else if (field.type == OEMDevType::CHAR) {
    SetOEMDevAnsi(block, key, field.text);
  } else if (field.type == OEMDevType::WCHAR) {
    // Widening char by char is enough because the table's texts are ASCII.
    SetOEMDevWide(block, key, std::u16string(field.text.begin(), field.text.end()));
  }
}

void WriteTemplateSubFonts(OEMDEV &block) {
  for (std::size_t i = 0; i < kTemplateSubFonts.size(); ++i) {
    const SubFontEntry &entry = kTemplateSubFonts[i];
    // strncpy fills the space after the name with zeros and leaves the last byte, already 0,
    // alone. The number taken below therefore counts the name alone: "Arial" gives 65 + 114 + 105
    // + 97 + 108 = 489.
    std::strncpy(block.SubTTFontName[i], entry.faceName, sizeof block.SubTTFontName[i] - 1);
    std::strncpy(block.SubPrnFontName[i], entry.printerFontName, sizeof block.SubPrnFontName[i] - 1);
    block.bySubPrnFontIndex[i] = entry.printerFontIndex;
    block.SubTTFontNameNumber[i] = SubTTFontNameNumberOf(block.SubTTFontName[i]);
  }
  block.SubFontEntryNum = kTemplateSubFonts.size();
}

OEMDEV BuildTemplate() {
  OEMDEV block;
  std::memset(&block, 0, sizeof block);
  for (const OEMDevField &field : kOEMDevFields) {
    for (unsigned i = 0; i < field.elements; ++i) WriteTemplateValue(block, {&field, i});
  }
  // Must follow the loop, which would otherwise write the table's values over the substitution
  // slots.
  WriteTemplateSubFonts(block);
  return block;
}

}  // namespace

LONG SubTTFontNameNumberOf(const CHAR (&faceName)[32]) {
  LONG sum = 0;
  // The cast keeps bytes from 0x80 up positive where CHAR is signed: 0x82 adds 130, not -126.
  // Bytes behind the NUL count as well, so leftovers there would change the number.
  for (CHAR c : faceName) sum += static_cast<unsigned char>(c);
  return sum;
}

// Every call returns the same const block, built on the first one; a caller that wants to change
// values needs its own copy.
const OEMDEV &GetOEMDevTemplate() {
  static const OEMDEV block = BuildTemplate();
  return block;
}
