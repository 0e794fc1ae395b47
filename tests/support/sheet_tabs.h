// The titles of a property sheet's tabs, in their order: what a user reads along the sheet's top.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

namespace qvtest {

inline std::vector<std::u16string> SheetTabTitles(HWND sheet) {
  HWND tab = PropSheet_GetTabControl(sheet);
  std::vector<std::u16string> out;
  const int n = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tab, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    out.emplace_back(text);
  }
  return out;
}

}  // namespace qvtest
