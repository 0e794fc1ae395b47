// Texts of a display-string table looked up by key, for code that shows a model text without a control.
#pragma once

#include "display_strings.h"

namespace qv::stores {

inline constexpr DWORD kDisplayTextCapacity = 290;

// The text of the first row whose key equals `key` (case-sensitive) into `dest` (290 characters); FALSE, with
// `dest` left alone, when no row before the table's end has the key.
// The 2012 library's form searches the My Tab context menu's table (its one caller's) whatever it is given, once
// My Tab has registered that table.
BOOL FindDisplayStringByKey(const DisplayStringRow *rows, const char *key, WCHAR *dest);
void SetMyTabMenuDisplayStrings(const DisplayStringRow *rows);

}  // namespace qv::stores
