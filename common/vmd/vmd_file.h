// The model description files (extension VMD): their container layout and the one reader every component
// uses. A file is read whole into memory at open; every later read copies from that buffer and stops at its
// end. Offset 0 never names a section, item or string. Keys and values are ASCII, display texts UTF-16LE.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

#pragma pack(push, 1)

// File header: a word the reader leaves alone, then the end offset that bounds the section walk.
struct VmdFileHeader {
  DWORD dwWord0;
  DWORD dwEnd;
};
static_assert(sizeof(VmdFileHeader) == 8);

// Section entry of the model and constraint-free files; the first lies at offset 8.
struct VmdSectionEntry {
  char szName[32];
  DWORD dwFirstItem;
  BYTE reserved[12];
  DWORD dwNext;
};
static_assert(sizeof(VmdSectionEntry) == 52);
static_assert(offsetof(VmdSectionEntry, dwFirstItem) == 32 && offsetof(VmdSectionEntry, dwNext) == 48);

// Item-list header at entry + 52.
struct VmdListHeader {
  LONG nCount;
  DWORD dwHead;
  DWORD dwItemArray;
};
static_assert(sizeof(VmdListHeader) == 12);

// Numeric block at entry + 64 in sections that describe a number.
struct VmdRange {
  BYTE reserved[36];
  LONG nMinimum;
  LONG nMaximum;
  LONG nDefault;
};
static_assert(sizeof(VmdRange) == 48 && offsetof(VmdRange, nMinimum) == 36 && offsetof(VmdRange, nDefault) == 44);

struct VmdItem {
  DWORD dwKey;
  DWORD dwValue;
  DWORD dwText;
  DWORD dwNext;
};
static_assert(sizeof(VmdItem) == 16);

// Descriptor a pair section's first array element points at: `nCount` {name[32], value[N]} records at dwBase.
struct VmdPairTable {
  LONG nCount;
  DWORD reserved;
  DWORD dwBase;
};
static_assert(sizeof(VmdPairTable) == 12);

// The command file's shorter section entry, followed by an 8-byte list header.
struct VmdCommandEntry {
  char szName[32];
  DWORD dwFirstItem;
  DWORD dwNext;
};
static_assert(sizeof(VmdCommandEntry) == 40 && offsetof(VmdCommandEntry, dwNext) == 36);

struct VmdCommandListHeader {
  LONG nCount;
  DWORD dwArray;
};
static_assert(sizeof(VmdCommandListHeader) == 8);

#pragma pack(pop)

constexpr DWORD kVmdFirstEntry = 8;
constexpr DWORD kVmdListHeaderAt = 52;  // from the section entry
constexpr DWORD kVmdRangeAt = 64;       // from the section entry
constexpr DWORD kVmdMaxChars = 290;     // longest string a reader accepts, without its terminator
constexpr DWORD kVmdReadFailed = 0xFFFFFFFFu;

// One open file. The buffer holds the whole file; without it (the size could not be had, no memory, a failed
// whole-file read) every read goes to the file itself.
struct VmdFile {
  HANDLE hFile;
  WCHAR szPath[MAX_PATH + 1];
  BYTE *pBuffer;
  DWORD cbBuffer;
  BOOL bBuffered;  // the buffer is valid, also when the file is empty
};

VmdFile *VmdOpenFile(LPCWSTR path);
// A file made from bytes already in memory (tests, fuzzers and tools that hold the bytes); the bytes are
// copied. Closed with VmdCloseFile like any other.
VmdFile *VmdOpenMemory(std::span<const std::byte> bytes);
void VmdCloseFile(VmdFile *file);

// Bytes copied (at most `count`); 0 at or beyond the end; kVmdReadFailed when an unbuffered read fails.
DWORD VmdReadAt(VmdFile *file, void *dest, DWORD count, DWORD offset);

DWORD VmdFindSection(VmdFile *file, LPCSTR name);
// The same search over the command file's 40-byte entries.
DWORD VmdFindCommandSection(VmdFile *file, LPCSTR name);
BOOL VmdReadSectionEntry(VmdFile *file, DWORD offset, VmdSectionEntry *dest);
BOOL VmdReadListHeader(VmdFile *file, DWORD offset, VmdListHeader *dest);
// 1 unless the read failed (-1); at or beyond the end the destination is left as it was.
INT VmdReadDword(VmdFile *file, DWORD offset, DWORD *dest);
INT VmdReadBlock(VmdFile *file, DWORD offset, DWORD count, void *dest);
BOOL VmdReadRecord148(VmdFile *file, DWORD offset, void *dest);
BOOL VmdReadRecord156(VmdFile *file, DWORD offset, void *dest);
BOOL VmdReadRecord320(VmdFile *file, DWORD offset, void *dest);
BOOL VmdReadRecord36(VmdFile *file, DWORD offset, void *dest);
// `capacity` in bytes. 1 when a terminated string of at most 290 characters was read and fits; a string
// longer than the destination is refused, never cut.
BOOL VmdReadAnsiString(VmdFile *file, DWORD offset, LPSTR dest, DWORD capacity);
// `capacity` in characters. As the ASCII reader, but an empty string gives 0 and leaves dest unchanged.
BOOL VmdReadWideString(VmdFile *file, DWORD offset, LPWSTR dest, DWORD capacity);
// values[0] the maximum, values[1] the minimum, values[2] the default.
BOOL VmdReadRange(VmdFile *file, DWORD offset, LONG values[3]);
BOOL VmdGetSectionValue(VmdFile *file, LPCSTR name, LPSTR dest, DWORD capacity);

// The three ways a loader visits a section's items. A walk never visits more items than the file could hold,
// so a list whose offsets loop back still ends.
struct VmdWalk {
  VmdFile *file;
  LONG nCount;     // items the section names
  LONG nVisited;
  DWORD dwNext;    // linked: the next item's offset
  DWORD dwArray;   // indexed: the item-offset array
  DWORD dwLimit;   // most items this walk may visit
  BOOL bIndexed;
};
// Linked: item 0 at the entry's first-item offset, each item naming the next.
BOOL VmdBeginLinked(VmdFile *file, DWORD entryOffset, VmdWalk *walk);
// Indexed: item k at the k-th element of the item-offset array.
BOOL VmdBeginIndexed(VmdFile *file, DWORD entryOffset, VmdWalk *walk);
// Linked, over the command file's 40-byte entries (its "Version" section).
BOOL VmdBeginCommandLinked(VmdFile *file, DWORD entryOffset, VmdWalk *walk);
// Next item's offset; FALSE when the walk is over.
BOOL VmdNextItem(VmdWalk *walk, DWORD *itemOffset);
// Head: the section's head record (its default choice); 0 when the section has none.
DWORD VmdHeadRecord(VmdFile *file, DWORD entryOffset);

// The most entries of `entrySize` bytes the file can hold: the bound of every walk over it.
DWORD VmdWalkLimit(const VmdFile *file, DWORD entrySize);
