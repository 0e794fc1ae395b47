// Small text helpers the model readers share: case-blind whole-string comparison of model keys and values,
// and string reads that cut a long model string to its field instead of dropping it.
#pragma once

#include <windows.h>

#include "vmd_file.h"

// ASCII case-blind equality of two whole strings; a null string equals nothing.
bool KeyEquals(const char *a, const char *b);

// Copies a NUL-terminated text into a field of `capacity` bytes, cut to capacity - 1 and terminated.
void CopyField(char *dest, size_t capacity, const char *text);
void CopyWideField(WCHAR *dest, size_t capacity, const WCHAR *text);

// The ASCII string at `offset` cut to the field; unreadable: the field is left empty.
void ReadKeyField(VmdFile *file, DWORD offset, char *dest, size_t capacity);
// The UTF-16 string at `offset` cut to the field; unreadable or empty: the field is left as it was.
void ReadTextField(VmdFile *file, DWORD offset, WCHAR *dest, size_t capacity);
