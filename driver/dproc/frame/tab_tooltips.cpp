/*
 * Gives the tabs of a property sheet their tooltips. LoadPageTabTexts fills a process-wide table
 * with each page's tab title and tip from the model file; InitSheetTabTooltips then creates the
 * tooltip window, and AddTabTooltips finds each tab's tip by comparing the title on screen with
 * the table. The texts must therefore be loaded before the first page of a sheet sets up its
 * tooltips.
 */
#include "tab_tooltips.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstring>
#include <string>

#include "page_hints.h"
#include "section_items.h"

namespace {

PageTabTextRow MakeRow(const char *section, const char *key, const char *tooltipSection) {
  PageTabTextRow row{};
  std::strncpy(row.szSection, section, sizeof row.szSection - 1);
  std::strncpy(row.szKey, key, sizeof row.szKey - 1);
  std::strncpy(row.szTooltipSection, tooltipSection, sizeof row.szTooltipSection - 1);
  return row;
}

// The empty last row ends the walk in AddTabTooltips, which stops at a row without a section.
PageTabTextRow g_rows[kPageTabRows + 1] = {
    MakeRow("Property_MT1", "Prop_MyTab1", "Tab_Prop_MyTab"),
    MakeRow("Property_1", "Prop_Basic", "Tab_Prop_Basic"),
    MakeRow("Property_2", "Prop_Layout", "Tab_Prop_Layout"),
    MakeRow("Property_12", "Prop_Finisher", "Tab_Prop_FinishingPage"),
    MakeRow("Property_3", "Prop_CoverPage", "Tab_Prop_CoverPage"),
    MakeRow("Property_4", "Prop_WatermarksForms", "Tab_Prop_WatermarksForms"),
    MakeRow("Property_6", "Prop_Quality", "Tab_Prop_Quality"),
    MakeRow("Property_Other", "Prop_Other", "Tab_Prop_Other"),
    MakeRow("Property_13", "Prop_Initialize", "Tab_Prop_Initialize"),
    {},
};

template <size_t N>
void CopyText(WCHAR (&to)[N], const std::u16string &from) {
  const size_t n = std::min(from.size(), N - 1);
  std::copy_n(from.begin(), n, to);
  to[n] = 0;
}

}  // namespace

PageTabTextRow *PageTabTextTable() { return g_rows; }

void ClearPageTabTexts() {
  for (PageTabTextRow &row : g_rows) row.szTabText[0] = 0, row.szTooltip[0] = 0;
}

// Old texts are cleared first, so without a file the table holds no titles or tips.
void LoadPageTabTexts(VmdFile *file) {
  ClearPageTabTexts();
  if (!file) return;
  for (int i = 0; i < kPageTabRows; ++i) {
    PageTabTextRow &row = g_rows[i];
    bool found = false;
    ForEachSectionItem(file, VmdFindSection(file, row.szSection), false, [&](const char *key, const WCHAR *text) {
      // The visitor cannot end the walk, so `found` makes it ignore later items and the first
      // match counts.
      if (found || std::strlen(key) > 31 || _stricmp(key, row.szKey) != 0) return;
      CopyText(row.szTabText, text);
      found = true;
    });
    std::u16string tip;
    // Every item of the tooltip section adds a line, whatever its key; empty ones are skipped so
    // that no blank lines appear.
    ForEachSectionItem(file, VmdFindSection(file, row.szTooltipSection), false, [&](const char *, const WCHAR *text) {
      const std::u16string line = LinesAsCrLf(text, 256);
      if (line.empty()) return;
      if (!tip.empty()) tip += u"\r\n";
      tip += line;
    });
    CopyText(row.szTooltip, tip);
  }
}

void AddTabTooltips(HWND tabControl) {
  HWND tooltip = reinterpret_cast<HWND>(SendMessageW(tabControl, TCM_GETTOOLTIPS, 0, 0));
  if (!tooltip) return;
  const LRESULT count = SendMessageW(tabControl, TCM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    RECT r{};
    if (!SendMessageW(tabControl, TCM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r))) continue;
    WCHAR text[257] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    if (!SendMessageW(tabControl, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item))) continue;
    for (PageTabTextRow *row = g_rows; row->szSection[0]; ++row) {
      // The control may set pszText to a buffer of its own, so the comparison reads that pointer
      // and not `text`.
      if (std::u16string_view(item.pszText) != std::u16string_view(row->szTabText)) continue;
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      // TTF_SUBCLASS lets the tooltip window catch the tab control's mouse messages itself, with
      // no relaying by the sheet.
      tool.uFlags = TTF_SUBCLASS;
      tool.hwnd = tabControl;
      tool.uId = UINT_PTR(i);
      tool.rect = r;
      tool.lpszText = row->szTooltip;
      SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      break;
    }
  }
}

void InitSheetTabTooltips(HWND page) {
  HWND sheet = GetParent(page);
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  if (!tab) return;
  // A tab control that already has a tooltip window is left alone, so further pages of the sheet
  // do not add the tools twice.
  if (SendMessageW(tab, TCM_GETTOOLTIPS, 0, 0)) return;
  HWND tooltip = CreateTooltipWindow(sheet);
  if (!tooltip) return;
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
  // A tooltip breaks lines at CR LF only once a maximum width is set; the tips of several lines
  // depend on it.
  SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, 1024);
  // Must come before AddTabTooltips, which asks the tab control for this window.
  SendMessageW(tab, TCM_SETTOOLTIPS, reinterpret_cast<WPARAM>(tooltip), 0);
  AddTabTooltips(tab);
}
