// The font substitution list: nine built-in pairs of a TrueType face and a device font, which the model's
// "XLFontSubList" replaces when the device-font library is at hand.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "default_oemdev.h"
#include "model_sections.h"
#include "xlfont_library.h"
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

namespace {

constexpr size_t kMaxSubstitutions = 27;

BYTE DeviceFontNumberOf(SHORT resource_id) {
  return resource_id < 1 ? 0 : static_cast<BYTE>(((resource_id - 1) / 4 + 1) & 0xFF);
}

// A device font's name as the model writes it: the library's UTF-16 name in the ANSI code page.
std::string AnsiFontName(const XLFontEntry &font) {
  const auto *wide = reinterpret_cast<const WCHAR *>(font.szName);
  int chars = 0;
  while (chars < static_cast<int>(kXLFontNameBytes / 2) && wide[chars]) ++chars;
  char out[kXLFontNameBytes + 1] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, wide, chars, out, static_cast<int>(kXLFontNameBytes), nullptr, nullptr);
  return std::string(out, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

// The font library is loaded beside the settings library for this call only; without it, or without one of
// its exports, the list stays as it was.
BOOL LoadSubstitutionFonts(LPCWSTR ownModulePath, VmdFile *file, LPCWSTR fontLibraryName, OEMDEV *block) {
  if (!ownModulePath || !fontLibraryName || lstrcmpiW(fontLibraryName, kXLFontLibraryName) != 0 || !block) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  XLFontLibrary library{std::u16string_view(ownModulePath)};
  std::vector<XLFontEntry> fonts;
  if (!library.bound()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!library.ReadFonts(kXLFontsFromMetrics, &fonts)) return FALSE;
  OEMDEV &b = *block;
  ClearSubstitutions(b);
  size_t kept = 0;
  VmdForEachPair(file, "XLFontSubList", [&](const char *face, const char *device) {
    if (kept >= kMaxSubstitutions) return;
    for (const XLFontEntry &font : fonts) {
      if (lstrcmpiA(AnsiFontName(font).c_str(), device) != 0) continue;
      std::strncpy(b.SubTTFontName[kept], face, sizeof b.SubTTFontName[kept] - 1);
      std::strncpy(b.SubPrnFontName[kept], device, sizeof b.SubPrnFontName[kept] - 1);
      // The render core takes the index as the font's number (its group of four faces), as the built-in
      // list has it: the first resource id of the group would name a font four times as far on.
      b.bySubPrnFontIndex[kept] = DeviceFontNumberOf(font.nResourceId);
      b.SubTTFontNameNumber[kept] = SubTTFontNameNumberOf(b.SubTTFontName[kept]);
      ++kept;
      return;
    }
  });
  b.SubFontEntryNum = static_cast<WORD>(kept);
  return TRUE;
}
