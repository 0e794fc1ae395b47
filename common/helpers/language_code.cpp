// Code names of the model's language identifier, as settings files carry them ("EN-US", "JA"). An identifier is
// matched whole: 0x0409 and 0x0009 are different rows.
#include <array>
#include <algorithm>
#include <cstdio>

#include "settings_helpers.h"

namespace {

struct LanguageName {
  WORD id;
  const char *name;
};

constexpr std::array<LanguageName, 49> kLanguageNames = {{
    {0x0009, "EN"},    {0x0409, "EN-US"}, {0x0809, "EN-GB"}, {0x000C, "FR"},    {0x0007, "DE"},
    {0x0010, "IT"},    {0x000A, "ES"},    {0x0011, "JA"},    {0x0804, "ZH-CN"}, {0x0404, "ZH-TW"},
    {0x0012, "KO"},    {0x0005, "CS"},    {0x000D, "HE"},    {0x000E, "HU"},    {0x0015, "PL"},
    {0x0016, "PT"},    {0x0416, "PT-BR"}, {0x0816, "PT-PT"}, {0x0019, "RU"},    {0x001B, "SK"},
    {0x0001, "AR"},    {0x0006, "DA"},    {0x001D, "SV"},    {0x000B, "FI"},    {0x0014, "NO"},
    {0x0013, "NL"},    {0x0018, "RO"},    {0x001F, "TR"},    {0x0008, "EL"},    {0x0027, "LT"},
    {0x0025, "ET"},    {0x0026, "LV"},    {0x0024, "SL"},    {0x0022, "UK"},    {0x001A, "HR"},
    {0x003E, "MS"},    {0x0021, "ID"},    {0x001E, "TH"},    {0x002A, "VI"},    {0x0020, "UR"},
    {0x0039, "HI"},    {0x0050, "MN"},    {0x0036, "AF"},    {0x0003, "CA"},    {0x0029, "FA"},
    {0x0023, "BE"},    {0x0002, "BG"},    {0x003A, "MT"},    {0x000F, "IS"},
}};

}  // namespace

std::u16string LanguageCodeName(LONG languageId) {
  for (const LanguageName &row : kLanguageNames)
    if (row.id == languageId) return std::u16string(row.name, row.name + std::char_traits<char>::length(row.name));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(languageId) & 0xFFFFFFFFu);
  return std::u16string(hex, hex + std::char_traits<char>::length(hex));
}

const WCHAR *GetLanguageCodeName(const ModelInfo *model) {
  static WCHAR name[64];
  std::u16string text = LanguageCodeName(model ? model->nLanguageId : 0);
  size_t n = std::min<size_t>(text.size(), 63);
  std::copy_n(text.data(), n, name);
  name[n] = 0;
  return name;
}
