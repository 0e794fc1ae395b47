// Texts of a display-string table looked up by key, for code that shows a model text without a control.
#pragma once

#include "display_strings.h"

namespace qv::stores {

inline constexpr DWORD kDisplayTextCapacity = 290;

// The text of the first row whose key equals `key` (case-sensitive) into `dest` (290 characters); FALSE, with
// `dest` left alone, when no row before the table's end has the key.
BOOL FindDisplayStringByKey(const DisplayStringRow *rows, const char *key, WCHAR *dest);

}  // namespace qv::stores
