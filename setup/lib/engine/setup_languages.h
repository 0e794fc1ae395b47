// The language part of the setup configuration: the languages the media offer (one Lang.ini per folder), the
// licence languages of EULA.ini, and the choice of the UI and licence languages at load.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "windows.h"

struct LanguageEntry {
  LANGID lang = 0;
  std::u16string name;           // [Common] LangName
  std::u16string lang_ini_path;  // the folder's Lang.ini
  LanguageEntry *next = nullptr;
};

struct SetupLanguages {
  LANGID default_lang = 0;
  LANGID preferred_lang = 0;
  LANGID cmdline_lang = 0;
  LANGID eula_lang = 0;
  std::vector<std::unique_ptr<LanguageEntry>> entries;  // the chain in folder order, owned
  LanguageEntry *current = nullptr;
  std::vector<LANGID> eula_codes;

  LanguageEntry *first() const { return entries.empty() ? nullptr : entries.front().get(); }
  int IsRtlLanguage() const;
  // 1 when an entry has that language and was not current yet.
  int SetLanguage(LANGID lang);
};

// One entry per sub-folder (names beginning with "." skipped) whose Lang.ini has LangCode and LangName.
void EnumLanguages(SetupLanguages &s, LPCWSTR lang_dir);
// The licence codes whose direction matches the current language's.
void LoadEulaList(SetupLanguages &s, LPCWSTR eula_ini);
// The licence language for the user's language and the current language; 0 when no entry can be current.
int ChooseLanguages(SetupLanguages &s, LANGID user_lang);
