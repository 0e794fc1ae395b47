/*
 * Moves texts and values from the sections of a model file into tables the caller owns. The fills
 * and list loaders go through ForEachItem, which finds the section, walks its items and hands each
 * keyed item to a visitor; the visitor looks the key up and writes the row. An option table that
 * is searched by key carries no length, so it must end in a row with an empty key before the call,
 * and a rebuild writes such a row behind those it keeps. A missing section gives FALSE and leaves
 * the output as it was.
 */
#include "table_fillers.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "model_records.h"
#include "model_sections.h"
#include "model_text.h"

namespace {

// Rows of an odd length (the 146-byte N-up rows) put their heads at any address: a row is reached by its bytes,
// never through a head pointer. Its key is a char field and its text (at +48) lies on an even address.
BYTE *RowAt(const OptionRows &rows, DWORD i) { return static_cast<BYTE *>(rows.table) + size_t{i} * rows.rowBytes; }
const char *KeyAt(const OptionRows &rows, DWORD i) {
  return reinterpret_cast<const char *>(RowAt(rows, i) + offsetof(OptionItemHead, szKey));
}
WCHAR *TextAt(BYTE *row) { return reinterpret_cast<WCHAR *>(row + sizeof(OptionItemHead)); }

DWORD CountRows(const OptionRows &rows) {
  DWORD n = 0;
  while (KeyAt(rows, n)[0]) ++n;
  return n;
}

// The first row (before the table's end) whose key equals `key`, or -1.
LONG FindRow(const OptionRows &rows, const char *key) {
  for (DWORD i = 0; KeyAt(rows, i)[0]; ++i)
    if (KeyEquals(KeyAt(rows, i), key)) return static_cast<LONG>(i);
  return -1;
}

// The item's text into the row at `row` when the kind is accepted.
BOOL ReadOptionTextAt(VmdFile *file, const VmdItem &item, BYTE *row, DWORD textChars, int kind) {
  if (!IsAcceptedOptionKind(kind)) return FALSE;
  ReadTextField(file, item.dwText, TextAt(row), textChars);
  return TRUE;
}

// False means the key came out empty; ForEachItem then passes over the item, and the visitor
// neither sees nor counts it.
bool ReadItem(VmdFile *file, DWORD at, VmdItem *item, char (&key)[32]) {
  *item = ReadRecord<VmdItem>(file, at);
  ReadKeyField(file, item->dwKey, key, sizeof key);
  return key[0] != '\0';
}

// TRUE says that the section was found and its walk begun, even if no item had a key or the
// visitor ended the walk by returning false. The rebuilds ask for the indexed walk, the fills for
// the linked one.
template <class Visit>
BOOL ForEachItem(VmdFile *file, LPCSTR section, bool indexed, Visit visit) {
  DWORD entryAt = file ? VmdFindSection(file, section) : 0;
  VmdWalk walk{};
  if (!entryAt || !(indexed ? VmdBeginIndexed(file, entryAt, &walk) : VmdBeginLinked(file, entryAt, &walk)))
    return FALSE;
  DWORD at = 0;
  while (VmdNextItem(&walk, &at)) {
    VmdItem item{};
    char key[32] = {};
    if (ReadItem(file, at, &item, key) && !visit(item, key)) break;
  }
  return TRUE;
}

}  // namespace

bool IsAcceptedOptionKind(int kind) {
  if (kind < 1 || kind > 61) return false;
  switch (kind) {
    case 3: case 14: case 30: case 32: case 40: case 50: case 60: return false;
    default: return true;
  }
}

BOOL VmdReadOptionText(VmdFile *file, const VmdItem &item, OptionItemHead *row, DWORD textChars, int kind) {
  return ReadOptionTextAt(file, item, reinterpret_cast<BYTE *>(row), textChars, kind);
}

BOOL VmdLoadDisplayStrings(VmdFile *file, LPCSTR section, DisplayStringRow *table) {
  return ForEachItem(file, section, false, [&](const VmdItem &item, const char *key) {
    for (DisplayStringRow *row = table; !EndsDisplayStringTable(*row); ++row)
      if (KeyEquals(row->szKey, key)) {
        ReadTextField(file, item.dwText, row->szText, kDisplayStringChars);
        break;
      }
    return true;
  });
}

BOOL VmdFillOptionTable(VmdFile *file, LPCSTR section, OptionRows rows, int kind) {
  return ForEachItem(file, section, false, [&](const VmdItem &item, const char *key) {
    if (LONG i = FindRow(rows, key); i >= 0) ReadOptionTextAt(file, item, RowAt(rows, i), rows.textChars, kind);
    return true;
  });
}

// The chosen rows are gathered in a work copy, because FindRow still needs the built-in rows until
// the last item is seen. Whole rows are copied, so the bytes behind the text travel along, and a
// refused kind moves a row with its old text.
BOOL VmdLoadOptionTable(VmdFile *file, LPCSTR section, OptionRows rows, int kind) {
  DWORD entryAt = 0, items = 0;
  if (!file || !VmdSectionCount(file, section, &entryAt, &items)) return FALSE;
  DWORD rowCount = CountRows(rows);
  // With 5 items and 3 rows, keep is 3. The keep + 1 rows cleared below then fit the table, whose
  // end row is the fourth.
  DWORD keep = items < rowCount ? items : rowCount;
  auto *work = static_cast<BYTE *>(std::calloc(keep + 1, rows.rowBytes));
  if (!work) return TRUE;
  DWORD placed = 0, visited = 0;
  ForEachItem(file, section, true, [&](const VmdItem &item, const char *key) {
    // Items with unknown keys are counted too. If the second of 3 allowed items is unknown, two
    // rows are placed, and placed can never pass keep, even when a key is repeated.
    if (++visited > keep) return false;
    LONG i = FindRow(rows, key);
    if (i < 0) return true;
    ReadOptionTextAt(file, item, RowAt(rows, i), rows.textChars, kind);
    std::memcpy(work + size_t{placed++} * rows.rowBytes, RowAt(rows, i), rows.rowBytes);
    return true;
  });
  std::memset(rows.table, 0, size_t{keep + 1} * rows.rowBytes);
  std::memcpy(rows.table, work, size_t{placed} * rows.rowBytes);
  std::free(work);
  return TRUE;
}

BOOL VmdReadRangeLimits(VmdFile *file, LPCSTR section, LONG *minimum, LONG *maximum) {
  DWORD entryAt = file ? VmdFindSection(file, section) : 0;
  LONG values[3] = {};
  // The record stores the maximum first and the minimum second; the third value is read but not
  // handed on.
  if (!entryAt || !VmdReadRange(file, entryAt + kVmdRangeAt, values)) return FALSE;
  *maximum = values[0];
  *minimum = values[1];
  return TRUE;
}

// "Text12" gives 12 and "A12B3" also gives 12, since reading stops at the first character behind
// the digits.
int NumberedTextSlot(const char *key) {
  while (*key && (*key < '0' || *key > '9')) ++key;
  long long n = 0;
  for (; *key >= '0' && *key <= '9'; ++key) {
    n = n * 10 + (*key - '0');
    // Testing after each digit keeps n at 998 or less before the next step, so it never exceeds
    // 9989.
    if (n > 998) return -1;  // too large, however many digits follow: never wrapped into range
  }
  return static_cast<int>(n);
}

BOOL VmdLoadKeyedList(VmdFile *file, LPCSTR section, size_t limit, OptionItem *table,
                      const std::function<bool(size_t, const char *, LONG *)> &valueOf) {
  DWORD entryAt = file ? VmdFindSection(file, section) : 0;
  if (!entryAt || !table) return FALSE;
  std::memset(table, 0, (limit + 1) * sizeof(OptionItem));
  // The visitor tests the limit only after it has written a row, so a limit of 0 must leave here
  // or the first item would overwrite the end row.
  if (limit == 0) return TRUE;
  size_t filled = 0;
  ForEachItem(file, section, true, [&](const VmdItem &item, const char *key) {
    LONG value = 0;
    if (!valueOf(filled, key, &value)) return true;
    OptionItem &row = table[filled++];
    FillHead(file, row, item.dwKey, value);
    row.head.wReserved = 0;
    ReadTextField(file, item.dwText, row.szText, std::size(row.szText));
    // Stopping at limit rows leaves the last row zero, as the table's end.
    return filled < limit;
  });
  return TRUE;
}

BOOL VmdLoadClosedList(VmdFile *file, LPCSTR section, const BuiltinOption *options, size_t optionCount,
                       size_t limit, OptionItem *table) {
  return VmdLoadKeyedList(file, section, limit, table, [&](size_t, const char *key, LONG *value) {
    return LookupBuiltinOption(options, optionCount, key, value) != FALSE;
  });
}
