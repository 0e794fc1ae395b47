/*
 * Builds tables of option rows, gives them texts and order from a model file, and shows them in
 * combo boxes. A dialog first builds the rows, may then overlay texts or reorder them, and fills
 * the combo last, because the items store the addresses of the rows. Selection and drawing read
 * the row back through that address, so the table must outlive the combo's contents and keep its
 * order while they exist.
 */
#include "option_rows.h"
#include "model_generation.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_functions.h"
#include "section_items.h"
#include "setting_dialog.h"
#include "sibling_path.h"
#include "vmd_file.h"

namespace {

// The whole field is zeroed first, so a shorter text leaves no tail of a longer one. One character
// fewer than the field holds is copied, which keeps the terminating zero.
void CopyText(OptionItem &item, std::u16string_view text) {
  std::memset(item.szText, 0, sizeof item.szText);
  std::copy_n(text.begin(), std::min<size_t>(text.size(), std::size(item.szText) - 1), item.szText);
}

}  // namespace

void BuildOptionRows(OptionItem *rows, const OptionRowSpec *specs, size_t count) {
  // Zeroing one row more than the specs gives the ending row its empty key, the mark at which the
  // loops over rows stop.
  std::memset(rows, 0, sizeof(OptionItem) * (count + 1));
  for (size_t i = 0; i < count; ++i) {
    rows[i].head.dwSize = sizeof(OptionItem);
    std::strncpy(rows[i].head.szKey, specs[i].key, kOptionKeyChars - 1);
    rows[i].head.nValue = specs[i].value;
    rows[i].head.wIconId = kOptionIconId;
    CopyText(rows[i], specs[i].text);
  }
}

void LoadOptionRowTexts(std::initializer_list<std::pair<const char *, OptionItem *>> sections) {
  LoadOptionRowTextsFrom(ModuleSiblingPath(LinkedModule(), LibraryModelFileName()), sections);
}

void LoadOptionRowTextsFrom(const std::u16string &path,
                            std::initializer_list<std::pair<const char *, OptionItem *>> sections) {
  VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  if (!file) return;
  for (const auto &[section, rows] : sections)
    ForEachSectionItem(file, VmdFindSection(file, section), false, [&](const char *key, const WCHAR *text) {
      // An empty text in the model does not replace the built-in one.
      for (OptionItem *r = rows; r->head.szKey[0]; ++r)
        if (_strnicmp(r->head.szKey, key, kOptionKeyChars) == 0 && text[0]) CopyText(*r, text);
    });
  VmdCloseFile(file);
}

void OrderOptionRowsBySection(const char *section, OptionItem *rows, size_t count) {
  OrderOptionRowsBySectionFrom(DialogModelPath(), section, rows, count);
}

void OrderOptionRowsBySectionFrom(const std::u16string &path, const char *section, OptionItem *rows, size_t count) {
  VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  if (!file) return;
  std::vector<OptionItem> ordered;
  ForEachSectionItem(file, VmdFindSection(file, section), false, [&](const char *key, const WCHAR *text) {
    for (size_t i = 0; i < count && rows[i].head.szKey[0]; ++i)
      if (_strnicmp(rows[i].head.szKey, key, kOptionKeyChars) == 0) {
        // The first row with the key is taken and the search ends for this item. A key the section
        // names twice therefore gives two copies.
        ordered.push_back(rows[i]);
        if (text[0]) CopyText(ordered.back(), text);
        return;
      }
  });
  VmdCloseFile(file);
  if (ordered.empty()) return;
  std::memset(rows, 0, sizeof(OptionItem) * (count + 1));
  // Repeated keys can make the result longer than the table, so the copy is capped: with count 3
  // and five matches, three rows are copied and the zeroed fourth still ends the table.
  std::copy_n(ordered.begin(), std::min(ordered.size(), count), rows);
}

void FillOptionCombo(HWND dialog, int comboId, const OptionItem *rows, bool (*keep)(const OptionItem &)) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const OptionItem *r = rows; r && r->head.szKey[0]; ++r) {
    if (keep && !keep(*r)) continue;
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->szText));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(r));
  }
}

const OptionItem *OptionRowOfItem(HWND combo, LRESULT index) {
  if (!combo || index < 0) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, WPARAM(index), 0);
  return data == CB_ERR || data == 0 ? nullptr : reinterpret_cast<const OptionItem *>(data);
}

void SelectOptionValue(HWND dialog, int comboId, LONG value) {
  HWND combo = GetDlgItem(dialog, comboId);
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT pick = -1;
  for (LRESULT i = 0; i < n && pick < 0; ++i)
    if (const OptionItem *r = OptionRowOfItem(combo, i); r && r->head.nValue == value) pick = i;
  // Without a match pick is still -1, which clears the combo's selection.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(pick), 0);
}

const OptionItem *SelectedOptionRow(HWND dialog, int comboId) {
  HWND combo = GetDlgItem(dialog, comboId);
  return combo ? OptionRowOfItem(combo, SendMessageW(combo, CB_GETCURSEL, 0, 0)) : nullptr;
}

BOOL DrawOptionRowItem(const DRAWITEMSTRUCT *item) {
  if (!item || item->CtlType != ODT_COMBOBOX) return FALSE;
  // When the focus alone changed, the background and text are left as they are and just the
  // rectangle is drawn.
  if (item->itemAction == ODA_FOCUS) {
    DrawItemFocusRect(item);
    return TRUE;
  }
  FillItemBackground(item);
  const OptionItem *row = item->itemID == UINT(-1) ? nullptr : reinterpret_cast<const OptionItem *>(item->itemData);
  if (row) DrawIconText(item, row->head.bConflict ? row->head.wIconId : 0, row->szText);
  if (item->itemState & ODS_FOCUS) DrawItemFocusRect(item);
  return TRUE;
}
