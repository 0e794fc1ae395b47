// ReadIniWithSentinel and the readers by key-table row, with the component and readme section variants.
#include <cstdio>
#include <string_view>
#include <vector>

#include "engine/ini_keys.h"
#include "engine/ini_nt4.h"
#include "engine/os_type.h"
#include "qv/text.h"

namespace {

using ProfileFn = DWORD(WINAPI *)(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR, DWORD, LPCWSTR);

// Reads INI values by table row and turns the profile API's "default or value" answer into found
// or missing. Nearly all readers end in SentinelRead, which calls the chosen profile function and
// lets FinishRead check the marker and trim. Component and readme reads first build section names
// with SectionVariants and try them from most to least specific. The profile function is picked
// once from the OS type and shared by the wide readers until ResetIniProfileChoice clears it.
DWORD WINAPI ReadNt4(LPCWSTR s, LPCWSTR k, LPCWSTR d, LPWSTR o, DWORD n, LPCWSTR f) {
  return ReadIniStringNT4(s, k, d, o, n, f);
}

ProfileFn g_profile = nullptr;  // chosen on the first read

// The choice is cached, so a change of the OS type after the first read has no effect until
// ResetIniProfileChoice is called.
ProfileFn Profile() {
  if (!g_profile) g_profile = GetOsType() == kOsNt4 ? ReadNt4 : GetPrivateProfileStringW;
  return g_profile;
}

bool IsBlankOrTab(int c) { return c == ' ' || c == '\t'; }

// Steps after the profile call, for both character widths: the marker check and the trim.
template <class Char>
int FinishRead(Char *out, DWORD &size, DWORD length, bool had_default) {
  // The marker is looked for only when it was passed as the default; a caller's own default is
  // accepted whatever it holds.
  if (!had_default && length == 7) {
    bool marker = true;
    for (int i = 0; i < 7; ++i) marker = marker && out[i] == static_cast<Char>(kIniMissingMarker[i]);
    if (marker) {
      out[0] = 0;
      size = 0;
      return 0;
    }
  }
  DWORD start = 0;
  while (start < length && IsBlankOrTab(out[start])) ++start;
  DWORD end = length;
  while (end > start && IsBlankOrTab(out[end - 1])) --end;
  // Shifts the text left in place, which works because the target index never passes the source. "
  // ab " has start 2 and end 4, leaving "ab" with size 2.
  for (DWORD i = start; i < end; ++i) out[i - start] = out[i];
  out[end - start] = 0;
  size = end - start;
  return 1;
}

// The profile call with the marker as default when the caller gave none, for both character widths.
template <class Char, class Fn>
int SentinelRead(Fn profile, const Char *marker, const Char *section, const Char *key, const Char *default_value,
                 Char *out, DWORD &size, const Char *file) {
  if (!out || size == 0) return 0;
  // Without a file name the Windows function would read win.ini. The answer here is 0 and empty
  // text, even when a default was given.
  if (!file || !*file) {
    out[0] = 0;
    size = 0;
    return 0;
  }
  // A plain empty default would look the same as a key with an empty value. With the marker, the
  // empty value counts as found and only an absent key as missing.
  const DWORD length = profile(section, key, default_value ? default_value : marker, out, size, file);
  return FinishRead(out, size, length, default_value != nullptr);
}

const IniKey *Row(std::span<const IniKey> table, int index) {
  // The last row is the end pair of null pointers and is refused like an index out of range: a
  // table of 4 rows accepts 0 to 2. A null section would make the profile call list section names
  // instead.
  if (index < 0 || static_cast<size_t>(index) + 1 >= table.size()) return nullptr;
  return &table[static_cast<size_t>(index)];
}

// The key of a row in the first of the section variants that has it; the default only when none has.
int ReadWithVariants(LPCWSTR file, const IniKey &row, const std::u16string &base, DWORD os_type, DWORD code,
                     LPWSTR out, DWORD size, LPCWSTR default_value) {
  int count = 0;
  const auto variants = SectionVariants(base, os_type, code, &count);
  for (int i = 0; i + 1 < count; ++i) {
    // Each try needs a fresh copy of the capacity, because a miss sets it to 0 and the next read
    // would then fail at once. A key that is present but empty counts as found and ends the
    // search.
    DWORD n = size;
    if (ReadIniWithSentinel(variants[i].c_str(), row.key, nullptr, out, n, file)) return 1;
  }
  DWORD n = size;
  return ReadIniWithSentinel(variants[count - 1].c_str(), row.key, default_value, out, n, file);
}

int ReadRow(std::span<const IniKey> table, LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value) {
  const IniKey *row = Row(table, index);
  if (!row) return 0;
  return ReadIniWithSentinel(row->section, row->key, default_value, out, size, file);
}

std::u16string Hex4(DWORD v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(v & 0xFFFF));
  return qv::to_utf16(text);
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// One to four hex digits at the start of `text`; the count read.
size_t ReadHex4(std::u16string_view text, DWORD *value) {
  size_t i = 0;
  *value = 0;
  for (; i < 4 && i < text.size() && HexDigit(text[i]) >= 0; ++i) *value = *value << 4 | static_cast<DWORD>(HexDigit(text[i]));
  return i;
}

}  // namespace

void ResetIniProfileChoice() { g_profile = nullptr; }

int ReadIniWithSentinel(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR out, DWORD &size, LPCWSTR file) {
  return SentinelRead(Profile(), kIniMissingMarker, section, key, default_value, out, size, file);
}

int ReadIniWithSentinelA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR out, DWORD &size, LPCSTR file) {
  return SentinelRead(GetPrivateProfileStringA, "#1Emp9#", section, key, default_value, out, size, file);
}

int GetSetupIniValue(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value) {
  return ReadRow(SetupIniKeys(), file, index, out, size, default_value);
}

int GetSetupIniValueEx(LPCWSTR file, int index, LPCWSTR suffix, LPWSTR out, DWORD size, LPCWSTR default_value) {
  const IniKey *row = Row(SetupIniKeys(), index);
  if (!row) return 0;
  const std::u16string key = std::u16string(row->key) + u"." + std::u16string(qv::wview(suffix));
  return ReadIniWithSentinel(row->section, key.c_str(), default_value, out, size, file);
}

int GetLangText(LPCWSTR lang_ini, int index, LPWSTR out, DWORD size, LPCWSTR default_value) {
  OutputDebugStringA("--------------------------------------------------------------b");
  OutputDebugStringW(lang_ini ? lang_ini : u"");
  const IniKey *row = Row(LangIniKeys(), index);
  if (!row || !out || size == 0) return 0;
  DWORD n = size;
  if (!ReadIniWithSentinel(row->section, row->key, default_value, out, n, lang_ini)) return 0;
  DWORD w = 0;
  // Turns the two characters \n into one line feed, in place; w never overtakes r. A backslash at
  // the very end is kept as it is.
  for (DWORD r = 0; r < n; ++r, ++w) {
    if (out[r] == u'\\' && r + 1 < n && out[r + 1] == u'n') {
      out[w] = u'\n';
      ++r;
    } else {
      out[w] = out[r];
    }
  }
  out[w] = 0;
  return 1;
}

int GetDriverIniValue(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value) {
  return ReadRow(DriverIniKeys(), file, index, out, size, default_value);
}

int GetDriverIniCompValue(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value, int component,
                          DWORD os_type, DWORD driver_code) {
  const IniKey *row = Row(DriverIniKeys(), index);
  if (!row || !out || size == 0) return 0;
  const std::u16string base = std::u16string(row->section) + u"." + qv::to_utf16(std::to_string(component));
  return ReadWithVariants(file, *row, base, os_type, driver_code, out, size, default_value);
}

int GetReadmeIniValue(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value) {
  return ReadRow(ReadmeIniKeys(), file, index, out, size, default_value);
}

int GetReadmeIniValueEx(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value, DWORD os_type,
                        DWORD driver_code) {
  const IniKey *row = Row(ReadmeIniKeys(), index);
  if (!row || !out || size == 0) return 0;
  return ReadWithVariants(file, *row, row->section, os_type, driver_code, out, size, default_value);
}

std::u16string OsSectionSuffix(DWORD os_type) {
  switch (os_type) {
    case kOsWin98:
    case kOsWin98A: return u"98";
    case kOsWinMe: return u"ME";
    case kOsNt4: return u"NT";
    case kOsWin2000: return u"2K";
    case kOsWinXP: return u"XP";
    case kOsServer2003: return u"03";
    case kOsVista: return u"VS";
    case kOsWinXPx64: return u"XP64";
    case kOsServer2003x64: return u"0364";
    case kOsVistaX64: return u"VS64";
    default: return {};
  }
}

std::array<std::u16string, 4> SectionVariants(const std::u16string &base, DWORD os_type, DWORD driver_code,
                                              int *count) {
  std::array<std::u16string, 4> out;
  int n = 0;
  const std::u16string os = OsSectionSuffix(os_type);
  // Base B with XP and code 0x04090411 gives "B.XP.0411-0409", "B.ALL.0411-0409", "B.XP" and "B",
  // which fills the array. Without an OS suffix only B is left, whatever the driver code. B is
  // always last, so count is at least 1, as ReadWithVariants needs for its final read.
  if (!os.empty()) {
    if (driver_code) {
      std::u16string lang = Hex4(driver_code);
      if (driver_code >> 16) lang += u"-" + Hex4(driver_code >> 16);
      out[n++] = base + u"." + os + u"." + lang;
      out[n++] = base + u".ALL." + lang;
    }
    out[n++] = base + u"." + os;
  }
  out[n++] = base;
  *count = n;
  return out;
}

bool ParseDriverCode(std::u16string_view text, DWORD *code) {
  DWORD lang = 0, dest = 0;
  // The language comes first in the text but goes into the low word: "0411-0409" gives 0x04090411.
  // ReadHex4 takes at most four digits, so "04110" fails at the fifth character. The output is
  // written only on success.
  const size_t a = ReadHex4(text, &lang);
  if (a == 0) return false;
  if (a == text.size()) {
    *code = lang;
    return true;
  }
  if (text[a] != u'-') return false;
  const size_t b = ReadHex4(text.substr(a + 1), &dest);
  if (b == 0 || a + 1 + b != text.size()) return false;
  *code = dest << 16 | lang;
  return true;
}

std::u16string FormatDriverCode(DWORD code) {
  char text[16];
  if (code >> 16)
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(code & 0xFFFF), static_cast<unsigned>(code >> 16));
  else
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(code));
  return qv::to_utf16(text);
}

int GetReadmePath(LPCWSTR readme_ini, LPWSTR out, DWORD wanted_code, DWORD longest) {
  WCHAR buffer[1024];
  if (!GetReadmeIniValue(readme_ini, 0, buffer, 1024, nullptr)) return 0;
  if (!GetReadmeIniValue(readme_ini, 1, buffer, 1024, nullptr)) return 0;
  std::vector<DWORD> kept;
  const std::u16string codes(buffer);
  size_t pos = 0;
  while (pos < codes.size() && kept.size() < 100) {
    // In "0409, 0411" the comma and the space each end an item; the empty one between them is
    // skipped below.
    const size_t end = codes.find_first_of(u" ,", pos);
    const std::u16string_view item =
        std::u16string_view(codes).substr(pos, (end == std::u16string::npos ? codes.size() : end) - pos);
    DWORD code = 0;
    // A code without a destination fits any wanted one; a code with a destination must match the
    // wanted high word.
    if (!item.empty() && ParseDriverCode(item, &code) && ((code >> 16) == 0 || (code >> 16) == (wanted_code >> 16)))
      kept.push_back(code);
    if (end == std::u16string::npos) break;
    pos = end + 1;
  }
  if (kept.empty()) return 0;
  // The order of preference is the exact code, then the first with the same language, then the
  // first kept. With 0x04090411 wanted and 0407 and 0411 kept, the language match picks 0411.
  DWORD chosen = kept.front();
  if (wanted_code) {
    bool exact = false;
    for (DWORD c : kept)
      if (c == wanted_code) {
        chosen = c;
        exact = true;
        break;
      }
    if (!exact)
      for (DWORD c : kept)
        if ((c & 0xFFFF) == (wanted_code & 0xFFFF)) {
          chosen = c;
          break;
        }
  }
  if (!GetReadmeIniValueEx(readme_ini, 2, buffer, 1024, nullptr, GetOsType(), chosen)) return 0;
  const size_t length = qv::wlen(buffer);
  // longest leaves out the terminator, so the buffer must hold longest + 1 characters.
  if (!out || length > longest) return 0;
  std::u16string_view(buffer, length).copy(out, length);
  out[length] = 0;
  return 1;
}

int IsRtlLangId(LANGID id) {
  // The mask 0x3FF keeps the primary language, so one entry covers its regional variants: 0x0801
  // matches 0x0401 because both leave 1.
  constexpr std::array<LANGID, 1> kRtl = {0x0401};
  for (LANGID r : kRtl)
    if ((r & 0x3FF) == (id & 0x3FF)) return 1;
  return 0;
}

LANGID ParseLangIdHex(LPCWSTR text) {
  DWORD v = 0;
  // Text after the digits is ignored, unlike in ParseDriverCode; 0 comes back when there is no
  // leading hex digit.
  return ReadHex4(qv::wview(text), &v) ? static_cast<LANGID>(v) : 0;
}

void FormatLangIdHex(LANGID id, LPWSTR out) {
  // Writes four lower-case digits and a null, so out needs room for 5 characters.
  const std::u16string t = Hex4(id);
  t.copy(out, t.size());
  out[t.size()] = 0;
}
