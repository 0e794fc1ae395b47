// Lang.ini texts by section and key name: the row of the key table, looked up once per name, so page tables
// name the texts they show instead of carrying row numbers.
#pragma once
#include <string>
#include <string_view>

// The row of [section] key in the Lang.ini key table; the no-text row when the table has no such key.
int LangKey(std::u16string_view section, std::u16string_view key);
// The text of [section] key of the current language, or `fallback` when missing (at most size - 1 characters).
std::u16string LangTextOr(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                          unsigned size = 1024);
// 1 when [section] key has a text; *out holds it.
int LangTextOf(std::u16string_view section, std::u16string_view key, std::u16string *out, unsigned size = 1024);

struct CtrlTextRow;
// A row of a page's text table: the control's text and, when given, its tooltip from [section].
CtrlTextRow LangRow(int id, std::u16string_view section, std::u16string_view key, std::u16string_view tip = {});
// The end row of a text table.
CtrlTextRow LangRowsEnd();
