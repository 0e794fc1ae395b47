// Finding a section by name and reading its entry, list header and head key. The section chain is followed
// only while it stays below the header's end offset, and never for more entries than the file can hold.
#include <cstring>

#include "vmd_file.h"

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-blind equality of a stored name (`size` bytes, NUL-terminated or filling them) and a wanted name,
// over the longer of the two, so a prefix never matches.
bool NameEquals(const char *stored, size_t size, LPCSTR wanted) {
  size_t i = 0;
  for (; i < size && stored[i]; ++i)
    if (!wanted[i] || FoldAscii(stored[i]) != FoldAscii(wanted[i])) return false;
  return wanted[i] == '\0';
}

DWORD ReadEnd(VmdFile *file) {
  VmdFileHeader header = {};
  if (VmdReadAt(file, &header, sizeof header, 0) == kVmdReadFailed) return 0;
  return header.dwEnd;
}

// Walks entries of `entrySize` bytes from offset 8, the next offset at `nextAt`.
DWORD FindEntry(VmdFile *file, LPCSTR name, DWORD entrySize, DWORD nextAt) {
  if (!file || !name) return 0;
  DWORD end = ReadEnd(file);
  DWORD offset = kVmdFirstEntry;
  BYTE entry[sizeof(VmdSectionEntry)];
  for (DWORD visited = 0, limit = VmdWalkLimit(file, entrySize); visited < limit; ++visited) {
    std::memset(entry, 0, sizeof entry);
    if (VmdReadAt(file, entry, entrySize, offset) != entrySize) return 0;
    if (NameEquals(reinterpret_cast<const char *>(entry), 32, name)) return offset < end ? offset : 0;
    DWORD next = 0;
    std::memcpy(&next, entry + nextAt, sizeof next);
    if (next == 0 || next >= end) return 0;
    offset = next;
  }
  return 0;
}

}  // namespace

DWORD VmdFindSection(VmdFile *file, LPCSTR name) {
  return FindEntry(file, name, sizeof(VmdSectionEntry), offsetof(VmdSectionEntry, dwNext));
}

DWORD VmdFindCommandSection(VmdFile *file, LPCSTR name) {
  return FindEntry(file, name, sizeof(VmdCommandEntry), offsetof(VmdCommandEntry, dwNext));
}

BOOL VmdReadSectionEntry(VmdFile *file, DWORD offset, VmdSectionEntry *dest) {
  if (offset == 0 || !dest) return FALSE;
  DWORD n = VmdReadAt(file, dest, sizeof *dest, offset);
  return n != 0 && n != kVmdReadFailed;
}

BOOL VmdReadListHeader(VmdFile *file, DWORD offset, VmdListHeader *dest) {
  if (!dest) return FALSE;
  DWORD n = VmdReadAt(file, dest, sizeof *dest, offset);
  return n != 0 && n != kVmdReadFailed;
}

BOOL VmdGetSectionValue(VmdFile *file, LPCSTR name, LPSTR dest, DWORD capacity) {
  if (!dest || capacity == 0) return FALSE;
  std::memset(dest, 0, capacity);
  DWORD entryOffset = VmdFindSection(file, name);
  VmdSectionEntry entry = {};
  if (!VmdReadSectionEntry(file, entryOffset, &entry)) return FALSE;
  VmdListHeader list = {};
  if (!VmdReadListHeader(file, entryOffset + kVmdListHeaderAt, &list) || list.dwHead == 0) return FALSE;
  VmdItem head = {};
  if (VmdReadAt(file, &head, sizeof head, list.dwHead) != sizeof head) return FALSE;
  char key[128] = {};
  if (!VmdReadAnsiString(file, head.dwKey, key, sizeof key)) return FALSE;
  size_t length = std::strlen(key);
  if (length >= capacity - 1) return FALSE;
  std::memcpy(dest, key, length);
  return TRUE;
}
