/*
 * Turns option keys into their numeric values by linear search of the built-in tables, and fills
 * profile tables from a model file section. VmdLoadProfileTable walks the section's items and
 * sends each key through the profile lookup, while the other lookups serve callers directly.
 */
#include "builtin_options.h"

#include <cstring>

#include "model_records.h"
#include "model_text.h"

LONG LookupProfileValue(const ProfileOption *rows, size_t count, ObjectType type, const char *key) {
  if (!key || !key[0]) return 0;
  for (size_t i = 0; i < count; ++i) {
    const char *column = type == ObjectType::kText    ? rows[i].textKey
                         : type == ObjectType::kImage ? rows[i].imageKey
                                                      : rows[i].graphicsKey;
    if (column[0] && KeyEquals(column, key)) return rows[i].value;
  }
  // A miss looks the same as a real 0, the value of Text_DeviceRGB for example.
  return 0;
}

BOOL LookupBuiltinOption(const BuiltinOption *rows, size_t count, const char *key, LONG *value) {
  for (size_t i = 0; i < count; ++i)
    if (KeyEquals(rows[i].key, key)) {
      *value = rows[i].value;
      return TRUE;
    }
  // On a miss *value is left untouched, so the caller must supply its own default.
  return FALSE;
}

const StampOption *FindCopyProtectString(const char *key) {
  for (const StampOption &row : kCopyProtectStrings)
    if (KeyEquals(row.key, key)) return &row;
  return nullptr;
}

BOOL VmdLoadProfileTable(VmdFile *file, LPCSTR section, ObjectType type, size_t limit, OptionItem *table) {
  if (!table) return FALSE;
  // Clears limit + 1 rows, so a zero row still follows when all limit rows are filled.
  std::memset(table, 0, (limit + 1) * sizeof(OptionItem));
  DWORD entryAt = 0, count = 0;
  if (!VmdSectionCount(file, section, &entryAt, &count)) return FALSE;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (size_t i = 0; i < count && i < limit && VmdNextItem(&walk, &at); ++i) {
    auto r = ReadRecord<VmdItem>(file, at);
    OptionItem &row = table[i];
    FillHead(file, row, r.dwKey, 0);
    row.head.nValue = LookupProfile(kRgbSourceProfiles, type, row.head.szKey);
    ReadTextField(file, r.dwText, row.szText, std::size(row.szText));
  }
  return TRUE;
}
