// The items of a model section in chain order, as {key, text}: what the pages' and dialogs' text tables are
// filled from.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "display_strings.h"
#include "vmd_file.h"

template <typename Visit>
void ForEachSectionItem(VmdFile *file, DWORD entry, bool commandFile, Visit visit) {
  VmdWalk walk{};
  if (!entry || !(commandFile ? VmdBeginCommandLinked(file, entry, &walk) : VmdBeginLinked(file, entry, &walk))) return;
  DWORD at = 0;
  while (VmdNextItem(&walk, &at)) {
    VmdItem item{};
    if (VmdReadAt(file, &item, sizeof item, at) != sizeof item) break;
    char key[kVmdMaxChars + 1] = {};
    WCHAR text[kVmdMaxChars + 1] = {};
    if (!item.dwKey || !VmdReadAnsiString(file, item.dwKey, key, sizeof key)) continue;
    if (item.dwText) VmdReadWideString(file, item.dwText, text, kVmdMaxChars + 1);
    visit(key, text);
  }
}

// A display-string row for one control (-1: a text only looked up by key) with its built-in text.
inline DisplayStringRow MakeDisplayRow(LONG id, const char16_t *text, const char *key) {
  DisplayStringRow row{};
  row.anControlId[0] = id;
  for (DWORD i = 1; i < kDisplayStringIds; ++i) row.anControlId[i] = -1;
  std::u16string_view t(text);
  std::copy_n(t.begin(), std::min<size_t>(t.size(), kDisplayStringChars - 1), row.szText);
  std::strncpy(row.szKey, key, sizeof row.szKey - 1);
  return row;
}

// The section's texts over the rows of the same key (case-insensitive, keys of at most 31 characters); rows
// the section lacks keep their built-in text.
inline void LoadDisplayRows(VmdFile *file, const char *section, DisplayStringRow *rows) {
  ForEachSectionItem(file, VmdFindSection(file, section), false, [&](const char *key, const WCHAR *text) {
    for (DisplayStringRow *row = rows; !EndsDisplayStringTable(*row); ++row) {
      if (_strnicmp(row->szKey, key, 31) != 0 || std::strlen(key) > 31) continue;
      std::u16string_view t(text);
      std::fill(std::begin(row->szText), std::end(row->szText), 0);
      std::copy_n(t.begin(), std::min<size_t>(t.size(), kDisplayStringChars - 1), row->szText);
      break;
    }
  });
}
