// Which languages the media offer and which one the installer speaks.
#include "engine/setup_languages.h"

#include <cstdlib>
#include <string>

#include "engine/ini_keys.h"
#include "qv/text.h"

namespace {

// `found` is set only when the reader returns exactly 1. A missing key gives an empty text, so
// callers must look at `found` to tell it from an empty value.
std::u16string Read(LPCWSTR section, LPCWSTR key, const std::u16string &file, DWORD chars, bool *found) {
  std::u16string out(chars, u'\0');
  DWORD size = chars;
  *found = ReadIniWithSentinel(section, key, nullptr, out.data(), size, file.c_str()) == 1;
  out.resize(*found ? size : 0);
  return out;
}

// The low ten bits of a LANGID hold the primary language: 0x0409 and 0x0809 both give 0x009 and
// match.
bool SamePrimary(LANGID a, LANGID b) { return (a & 0x3FF) == (b & 0x3FF); }

}  // namespace

// With no current language this gives 0, the same as for a left-to-right one.
int SetupLanguages::IsRtlLanguage() const { return current && IsRtlLangId(current->lang) ? 1 : 0; }

// 0 means either that the language is already current or that no entry has it. `preferred_lang` is
// left alone.
int SetupLanguages::SetLanguage(LANGID lang) {
  for (auto &e : entries)
    if (e->lang == lang) {
      if (current == e.get()) return 0;
      current = e.get();
      return 1;
    }
  return 0;
}

void EnumLanguages(SetupLanguages &s, LPCWSTR lang_dir) {
  const std::u16string dir(qv::wview(lang_dir));
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW((dir + u"\\*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || fd.cFileName[0] == u'.') continue;
    const std::u16string ini = dir + u"\\" + fd.cFileName + u"\\Lang.ini";
    bool has_code = false, has_name = false;
    const std::u16string code = Read(u"Common", u"LangCode", ini, 100, &has_code);
    const std::u16string name = Read(u"Common", u"LangName", ini, 200, &has_name);
    if (!has_code || !has_name) continue;
    auto e = std::make_unique<LanguageEntry>();
    e->lang = ParseLangIdHex(code.c_str());
    e->name = name;
    e->lang_ini_path = ini;
    // Entries live on the heap, so these raw links stay valid while the vector grows.
    if (!s.entries.empty()) s.entries.back()->next = e.get();
    s.entries.push_back(std::move(e));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

void LoadEulaList(SetupLanguages &s, LPCWSTR eula_ini) {
  const std::u16string file(qv::wview(eula_ini));
  bool found = false;
  const std::u16string num = Read(u"Common", u"Num", file, 32, &found);
  const int count = found ? std::atoi(qv::to_utf8(num).c_str()) : 0;
  // A number with a missing key is skipped and does not end the list. The texts of EULAn and Filen
  // are dropped; only their presence counts.
  for (int i = 1; i <= count; ++i) {
    const std::u16string n = qv::to_utf16(std::to_string(i));
    bool a = false, b = false, c = false;
    Read(u"Common", (u"EULA" + n).c_str(), file, 1023, &a);
    Read(u"Common", (u"File" + n).c_str(), file, 259, &b);
    const std::u16string code = Read(u"Common", (u"EULACode" + n).c_str(), file, 9, &c);
    if (!a || !b || !c) continue;
    const auto lang = static_cast<LANGID>(std::strtoul(qv::to_utf8(code).c_str(), nullptr, 16));
    if (IsRtlLangId(lang) == s.IsRtlLanguage()) s.eula_codes.push_back(lang);
  }
}

int ChooseLanguages(SetupLanguages &s, LANGID user_lang) {
  auto is_eula = [&](LANGID l) {
    for (LANGID c : s.eula_codes)
      if (c == l) return true;
    return false;
  };
  LANGID w = s.preferred_lang;
  if (is_eula(user_lang)) {
    w = user_lang;
  } else {
    // With licences 0x0409 and 0x0809, a user language of 0x0C09 matches neither exactly and ends
    // with 0x0809.
    for (LANGID c : s.eula_codes)
      if (SamePrimary(c, user_lang)) w = c;  // the last one
  }
  s.eula_lang = s.cmdline_lang && is_eula(s.cmdline_lang) ? s.cmdline_lang : w;

  LanguageEntry *d = nullptr, *x = nullptr, *same_primary = nullptr;
  LANGID f = 0;
  for (auto &e : s.entries) {
    if (!d && e->lang == s.preferred_lang) d = e.get();
    if (!x && e->lang == w) x = e.get();
    if (!same_primary && e->lang != w && SamePrimary(e->lang, w)) same_primary = e.get();
    if (e->lang == s.cmdline_lang) {
      d = e.get();
      f = e->lang;
    }
  }
  // A command-line language without an entry is forgotten, so that GetUILangId falls back to
  // `preferred_lang`.
  if (!f) s.cmdline_lang = 0;
  // The command-line entry wins; without one, the preferred language's entry serves only when
  // nothing matches the licence language. That entry may be null, which makes the result 0.
  if (f || (!x && !same_primary)) {
    s.current = d;
  } else {
    s.current = x ? x : same_primary;
    s.preferred_lang = s.current->lang;
  }
  return s.current ? 1 : 0;
}
