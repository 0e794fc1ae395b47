// Fixed-size reads and the two string readers. Strings are read one unit at a time into a zeroed work buffer
// of 291 units, so a string cut by the end of the data ends there and an unterminated one is refused; a
// string that starts at or beyond the end is no string at all.
#include <cstring>

#include "vmd_file.h"

namespace {

bool Returned(DWORD n) { return n != 0 && n != kVmdReadFailed; }

// The offset of unit `i` of a string at `offset`, or false when it would wrap past 4 GB.
bool UnitOffset(DWORD offset, DWORD i, DWORD unit, DWORD *at) {
  uint64_t v = static_cast<uint64_t>(offset) + static_cast<uint64_t>(i) * unit;
  if (v > 0xFFFFFFFFu) return false;
  *at = static_cast<DWORD>(v);
  return true;
}

BOOL ReadRecord(VmdFile *file, DWORD offset, void *dest, DWORD size) {
  return Returned(VmdReadAt(file, dest, size, offset)) ? TRUE : FALSE;
}

}  // namespace

INT VmdReadDword(VmdFile *file, DWORD offset, DWORD *dest) {
  return VmdReadAt(file, dest, sizeof(DWORD), offset) == kVmdReadFailed ? -1 : 1;
}

INT VmdReadBlock(VmdFile *file, DWORD offset, DWORD count, void *dest) {
  return VmdReadAt(file, dest, count, offset) == kVmdReadFailed ? -1 : 1;
}

BOOL VmdReadRecord148(VmdFile *file, DWORD offset, void *dest) { return ReadRecord(file, offset, dest, 148); }
BOOL VmdReadRecord156(VmdFile *file, DWORD offset, void *dest) { return ReadRecord(file, offset, dest, 156); }
BOOL VmdReadRecord320(VmdFile *file, DWORD offset, void *dest) { return ReadRecord(file, offset, dest, 320); }
BOOL VmdReadRecord36(VmdFile *file, DWORD offset, void *dest) { return ReadRecord(file, offset, dest, 36); }

BOOL VmdReadAnsiString(VmdFile *file, DWORD offset, LPSTR dest, DWORD capacity) {
  if (!file || !dest || offset == 0) return FALSE;
  char work[kVmdMaxChars + 1] = {};
  DWORD length = 0;
  for (;; ++length) {
    if (length > kVmdMaxChars) return FALSE;  // 290 characters and still no NUL
    DWORD at = 0;
    if (!UnitOffset(offset, length, 1, &at)) break;
    DWORD n = VmdReadAt(file, &work[length], 1, at);
    if (n == kVmdReadFailed) return FALSE;
    if (n == 0 && length == 0) return FALSE;  // nothing there at all: no string, not an empty one
    if (n == 0 || work[length] == '\0') break;
  }
  work[length] = '\0';
  if (length + 1 > capacity) return FALSE;  // refused rather than cut: a cut key would match the wrong row
  std::memcpy(dest, work, length + 1);
  return TRUE;
}

BOOL VmdReadWideString(VmdFile *file, DWORD offset, LPWSTR dest, DWORD capacity) {
  if (!file || !dest || offset == 0) return FALSE;
  WCHAR work[kVmdMaxChars + 1] = {};
  DWORD length = 0;
  for (;; ++length) {
    if (length > kVmdMaxChars) return FALSE;
    DWORD at = 0;
    if (!UnitOffset(offset, length, 2, &at)) break;
    BYTE unit[2] = {};
    if (VmdReadAt(file, unit, 2, at) == kVmdReadFailed) break;  // a failed read ends the string
    work[length] = static_cast<WCHAR>(unit[0] | (unit[1] << 8));
    if (work[length] == 0) break;
  }
  work[length] = 0;
  if (length == 0) return FALSE;  // an empty text leaves the destination as it was
  if (length + 1 > capacity) return FALSE;
  std::memcpy(dest, work, (length + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL VmdReadRange(VmdFile *file, DWORD offset, LONG values[3]) {
  if (!file || !values) return FALSE;
  // Stored minimum, maximum, default; handed out maximum first.
  static constexpr DWORD kFrom[3] = {offsetof(VmdRange, nMaximum), offsetof(VmdRange, nMinimum),
                                     offsetof(VmdRange, nDefault)};
  LONG got[3] = {};
  for (int i = 0; i < 3; ++i) {
    DWORD at = 0;
    if (!UnitOffset(offset, kFrom[i], 1, &at)) return FALSE;
    if (VmdReadAt(file, &got[i], sizeof(LONG), at) != sizeof(LONG)) return FALSE;
  }
  std::memcpy(values, got, sizeof got);
  return TRUE;
}
