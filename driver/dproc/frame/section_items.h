// The items of a model section in chain order, as {key, text}: what the pages' and dialogs' text tables are
// filled from.
#pragma once

#include <windows.h>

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
