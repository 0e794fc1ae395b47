// The generic fillers of the model load: display-string tables and option tables keep their built-in rows and
// keys; the model file gives their texts (a fill) or chooses and orders their rows (a rebuild). Every option
// row begins with an OptionItem head; what follows the text is not touched.
#pragma once

#include <windows.h>

#include <functional>

#include "builtin_options.h"
#include "display_strings.h"
#include "option_item.h"
#include "vmd_file.h"

// Option kinds the text reader accepts; a fill with any other kind finds its rows but changes no text.
bool IsAcceptedOptionKind(int kind);

// The shape of an option table: the bytes of one row and the characters of its text field (at +48).
struct OptionRows {
  void *table;
  DWORD rowBytes;
  DWORD textChars;
};
template <class Row>
OptionRows RowsOf(Row *table) {
  return {table, sizeof(Row), TextChars<Row>() ? TextChars<Row>() : 48};
}
// Rows longer than their kind (the pages' 146-byte N-up rows, ...): an OptionItem followed by bytes of their own.
inline OptionRows RowsOf(void *table, DWORD rowBytes, DWORD textChars = 48) { return {table, rowBytes, textChars}; }

// 1 and the item's text in the row when the kind is accepted (cut to the row's field); 0 when refused.
BOOL VmdReadOptionText(VmdFile *file, const VmdItem &item, OptionItemHead *row, DWORD textChars, int kind);
// The row whose key equals the item's key gets its text, for each item of the section in turn (later items
// win); 0 when the section is absent.
BOOL VmdLoadDisplayStrings(VmdFile *file, LPCSTR section, DisplayStringRow *table);
BOOL VmdFillOptionTable(VmdFile *file, LPCSTR section, OptionRows rows, int kind);
// The table holds only the rows the section names, in its order, then an empty row.
BOOL VmdLoadOptionTable(VmdFile *file, LPCSTR section, OptionRows rows, int kind);
// The section's minimum and maximum; 0, with both untouched, when it is absent.
BOOL VmdReadRangeLimits(VmdFile *file, LPCSTR section, LONG *minimum, LONG *maximum);

// The number written in a numbered-text key: from its first digit; a key without digits is 0. -1 when the
// number does not fit 0..998 (nor an int).
int NumberedTextSlot(const char *key);

// When the section exists `table` (limit + 1 rows) is cleared and filled, in the section's order, with at most
// `limit` items: `valueOf`(rows filled so far, key, value out) gives an item's value, or false to skip the item.
// FALSE, the table untouched, when the section is absent.
BOOL VmdLoadKeyedList(VmdFile *file, LPCSTR section, size_t limit, OptionItem *table,
                      const std::function<bool(size_t, const char *, LONG *)> &valueOf);

// A closed list: `table` holds list.limit + 1 rows. When the section exists the table is cleared and filled, in
// the section's order, with the items whose key the list knows (at most list.limit of them). FALSE when absent.
BOOL VmdLoadClosedList(VmdFile *file, LPCSTR section, const BuiltinOption *options, size_t optionCount,
                       size_t limit, OptionItem *table);
template <size_t N>
BOOL VmdLoadClosedList(VmdFile *file, const ClosedOptionList<N> &list, OptionItem *table) {
  return VmdLoadClosedList(file, list.section, list.options.data(), N, list.limit, table);
}
