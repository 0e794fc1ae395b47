#include "builtin_options.h"

#include "model_text.h"

LONG LookupProfileValue(const ProfileOption *rows, size_t count, ObjectType type, const char *key) {
  if (!key || !key[0]) return 0;
  for (size_t i = 0; i < count; ++i) {
    const char *column = type == ObjectType::kText    ? rows[i].textKey
                         : type == ObjectType::kImage ? rows[i].imageKey
                                                      : rows[i].graphicsKey;
    if (column[0] && KeyEquals(column, key)) return rows[i].value;
  }
  return 0;
}

BOOL LookupBuiltinOption(const BuiltinOption *rows, size_t count, const char *key, LONG *value) {
  for (size_t i = 0; i < count; ++i)
    if (KeyEquals(rows[i].key, key)) {
      *value = rows[i].value;
      return TRUE;
    }
  return FALSE;
}
