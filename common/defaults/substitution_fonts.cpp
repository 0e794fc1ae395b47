// The font substitution list: nine built-in pairs of a TrueType face and a device font, which the model's
// "XLFontSubList" replaces when the device-font library is at hand.
#include <array>
#include <cstring>

#include "default_oemdev.h"
#include "oemdev_block.h"

namespace {

struct Substitution {
  const char *face;  // code page 932 bytes for the Japanese faces
  const char *device;
  BYTE index;
};

// "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝" in code page 932.
constexpr std::array<Substitution, 9> kBuiltinSubstitutions = {{
    {"Arial", "Arial", 5},
    {"Courier New", "Courier", 11},
    {"Times New Roman", "Times New Roman", 23},
    {"Symbol", "Symbol", 20},
    {"Wingdings", "Wingdings", 26},
    {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "HGGothic-Bold", 29},
    {"\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", "HGPGothic-Bold", 30},
    {"\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", "HGMincho-Light", 31},
    {"\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9", "HGPMincho-Light", 32},
}};
static_assert(kBuiltinSubstitutions.size() == 9);

void ClearSubstitutions(OEMDEV &b) {
  std::memset(b.SubTTFontName, 0, sizeof b.SubTTFontName);
  std::memset(b.SubPrnFontName, 0, sizeof b.SubPrnFontName);
  std::memset(b.bySubPrnFontIndex, 0, sizeof b.bySubPrnFontIndex);
  std::memset(b.SubTTFontNameNumber, 0, sizeof b.SubTTFontNameNumber);
  b.SubFontEntryNum = 0;
}

}  // namespace

void SetBuiltinSubstitutionFonts(OEMDEV *block) {
  OEMDEV &b = *block;
  ClearSubstitutions(b);
  for (size_t i = 0; i < kBuiltinSubstitutions.size(); ++i) {
    const Substitution &s = kBuiltinSubstitutions[i];
    std::strncpy(b.SubTTFontName[i], s.face, sizeof b.SubTTFontName[i] - 1);
    std::strncpy(b.SubPrnFontName[i], s.device, sizeof b.SubPrnFontName[i] - 1);
    b.bySubPrnFontIndex[i] = s.index;
    b.SubTTFontNameNumber[i] = SubTTFontNameNumberOf(b.SubTTFontName[i]);
  }
  b.SubFontEntryNum = static_cast<WORD>(kBuiltinSubstitutions.size());
}

// The device-font library is not part of this build yet: report it absent so the built-in list stays.
BOOL LoadSubstitutionFonts(LPCWSTR, VmdFile *, LPCWSTR, OEMDEV *) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return FALSE;
}
