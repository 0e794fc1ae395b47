// One row of a display-string table: the controls that show a text, the text the model gives it and the row's
// key. In row 0 the first id is the dialog or page template id and the key names the section that fills the
// table; -1 as the first id marks a text that code uses without a control. A table ends with a row whose first
// id is 0 or whose key is empty.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr DWORD kDisplayStringIds = 15;
constexpr DWORD kDisplayStringChars = 48;

struct DisplayStringRow {
  LONG anControlId[kDisplayStringIds];  // 0 an empty slot
  WCHAR szText[kDisplayStringChars];
  char szKey[32];
};
static_assert(sizeof(DisplayStringRow) == 188 && offsetof(DisplayStringRow, szText) == 60 &&
              offsetof(DisplayStringRow, szKey) == 156);

inline bool EndsDisplayStringTable(const DisplayStringRow &row) { return row.anControlId[0] == 0 || !row.szKey[0]; }
