/*
 * Compares model keys and copies or reads strings into fixed fields. The two readers fetch into a
 * full-size work buffer first and leave the cutting to the copy helpers.
 */
#include "model_text.h"

#include <cstring>

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool KeyEquals(const char *a, const char *b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (Fold(*a) != Fold(*b)) return false;
  // One string has ended here, so they are equal only if both have: "Tray" against "Tray1"
  // compares 0 with '1' and fails.
  return *a == *b;
}

void CopyField(char *dest, size_t capacity, const char *text) {
  if (capacity == 0) return;
  // A null text counts as empty and clears the field.
  size_t n = text ? strnlen(text, capacity - 1) : 0;
  if (n) std::memcpy(dest, text, n);
  dest[n] = '\0';
}

void CopyWideField(WCHAR *dest, size_t capacity, const WCHAR *text) {
  if (capacity == 0) return;
  size_t n = 0;
  while (text && n + 1 < capacity && text[n]) ++n;
  if (n) std::memcpy(dest, text, n * sizeof(WCHAR));
  dest[n] = 0;
}

void ReadKeyField(VmdFile *file, DWORD offset, char *dest, size_t capacity) {
  char work[kVmdMaxChars + 1] = {};
  if (!VmdReadAnsiString(file, offset, work, sizeof work)) work[0] = '\0';
  CopyField(dest, capacity, work);
}

void ReadTextField(VmdFile *file, DWORD offset, WCHAR *dest, size_t capacity) {
  WCHAR work[kVmdMaxChars + 1] = {};
  if (VmdReadWideString(file, offset, work, kVmdMaxChars + 1)) CopyWideField(dest, capacity, work);
}
