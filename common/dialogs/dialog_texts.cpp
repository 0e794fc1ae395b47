// Display-string rows onto controls. A row's text fills its 48 characters, terminated or not: it is read within
// them.
#include <cstring>
#include <string>

#include "dialog_functions.h"

namespace {

// Puts the texts of a display-string table on a window and its controls, either row by row or, for
// a number, through the row that a key selects. Both ways read a row's text within its fixed field
// and walk the table until its end row, which must be there because nothing else bounds the loops.
std::u16string RowText(const DisplayStringRow &row) {
  std::size_t n = 0;
  while (n < kDisplayStringChars && row.szText[n]) ++n;
  return std::u16string(row.szText, n);
}

template <class Apply>
void ForEachId(const DisplayStringRow &row, Apply apply) {
  // An id of 0 ends the list early, while -1 is only a gap: ids after it are still served.
  for (DWORD i = 0; i < kDisplayStringIds && row.anControlId[i] != 0; ++i)
    if (row.anControlId[i] != -1) apply(row.anControlId[i]);
}

int ApplyRows(HWND window, const DisplayStringRow *rows, bool commonItems) {
  if (!window || !rows) return 1;
  for (int r = 0; !EndsDisplayStringTable(rows[r]); ++r) {
    // Skipped rows still count, so r stays the row's position in the table.
    if (commonItems && r >= 1 && r <= 5) continue;
    std::u16string text = RowText(rows[r]);
    if (text.empty()) continue;
    ForEachId(rows[r], [&](LONG id) {
      if (r == 0 && !commonItems)
        SetWindowTextW(window, text.c_str());
      else
        SetDlgItemTextW(window, id, text.c_str());
    });
  }
  return 1;
}

}  // namespace

int ReplaceDlgDispStringRows(HWND window, const DisplayStringRow *rows) { return ApplyRows(window, rows, false); }

int SetCommonItemTexts(HWND window, const DisplayStringRow *rows) { return ApplyRows(window, rows, true); }

void SetRangeText(HWND dialog, ULONG_PTR, const char *key, int keyLength, const DisplayStringRow *rows, LONG value,
                  int controlId, BOOL plain) {
  if (!rows || !key || keyLength < 0) return;
  // The comparison never runs past the key field, even if the caller's length is larger. A length
  // of 0 matches the first row.
  std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(keyLength), sizeof rows->szKey);
  for (const DisplayStringRow *row = rows; !EndsDisplayStringTable(*row); ++row) {
    if (std::strncmp(row->szKey, key, length) != 0) continue;
    // A value of 3 shows as "3" when plain and as "+3" otherwise.
    const std::u16string fallback = plain ? u"%d" : u"+%d";
    std::u16string format = RowText(*row);
    // The model's text is a format for one integer; anything else shows the number in the built-in form.
    std::optional<std::u16string> text = qv::format_checked(format.empty() ? fallback : format, {value});
    if (!text) text = qv::format_checked(fallback, {value});
    SetDlgItemTextW(dialog, controlId, text->c_str());
    return;
  }
}
