// The linked, indexed and head traversals of a section. Counts come from the file, so each walk is also
// bounded by what the file could hold: a chain that loops back, or a count of two billion, still ends.
#include <cstring>

#include "vmd_file.h"

namespace {

// Turns a count stored in the file into a visit limit: zero or less gives 0, otherwise the smaller
// of the count and VmdWalkLimit for this unit. The sign test must come before the cast, since -1
// would become 4294967295 and select the whole file limit.
DWORD Bound(VmdFile *file, LONG count, DWORD unit) {
  if (count <= 0) return 0;
  DWORD limit = VmdWalkLimit(file, unit);
  return static_cast<DWORD>(count) < limit ? static_cast<DWORD>(count) : limit;
}

// nCount keeps the stored count as it is, while dwLimit holds the bounded one that VmdNextItem
// obeys. The clearing also leaves bIndexed false, which sends VmdNextItem down the link branch.
BOOL BeginLinked(VmdFile *file, DWORD firstItem, LONG count, VmdWalk *walk) {
  std::memset(walk, 0, sizeof *walk);
  walk->file = file;
  walk->nCount = count;
  walk->dwNext = firstItem;
  walk->dwLimit = Bound(file, count, sizeof(VmdItem));
  return TRUE;
}

}  // namespace

BOOL VmdBeginLinked(VmdFile *file, DWORD entryOffset, VmdWalk *walk) {
  if (!walk) return FALSE;
  VmdSectionEntry entry = {};
  VmdListHeader list = {};
  if (!VmdReadSectionEntry(file, entryOffset, &entry) ||
      !VmdReadListHeader(file, entryOffset + kVmdListHeaderAt, &list)) {
    // A cleared walk has a null file, so VmdNextItem ends at once even if the caller ignores this
    // FALSE.
    std::memset(walk, 0, sizeof *walk);
    return FALSE;
  }
  return BeginLinked(file, entry.dwFirstItem, list.nCount, walk);
}

BOOL VmdBeginCommandLinked(VmdFile *file, DWORD entryOffset, VmdWalk *walk) {
  if (!walk) return FALSE;
  VmdCommandEntry entry = {};
  VmdCommandListHeader list = {};
  // Both records must be read in full here, whereas VmdBeginLinked accepts a partly filled entry
  // or header.
  if (entryOffset == 0 || VmdReadAt(file, &entry, sizeof entry, entryOffset) != sizeof entry ||
      VmdReadAt(file, &list, sizeof list, entryOffset + sizeof entry) != sizeof list) {
    std::memset(walk, 0, sizeof *walk);
    return FALSE;
  }
  return BeginLinked(file, entry.dwFirstItem, list.nCount, walk);
}

BOOL VmdBeginIndexed(VmdFile *file, DWORD entryOffset, VmdWalk *walk) {
  if (!walk) return FALSE;
  std::memset(walk, 0, sizeof *walk);
  VmdSectionEntry entry = {};
  VmdListHeader list = {};
  if (!VmdReadSectionEntry(file, entryOffset, &entry) ||
      !VmdReadListHeader(file, entryOffset + kVmdListHeaderAt, &list))
    return FALSE;
  walk->file = file;
  walk->nCount = list.nCount;
  walk->dwArray = list.dwItemArray;
  walk->dwLimit = Bound(file, list.nCount, sizeof(DWORD));
  walk->bIndexed = TRUE;
  return TRUE;
}

BOOL VmdNextItem(VmdWalk *walk, DWORD *itemOffset) {
  if (!walk || !walk->file || !itemOffset || static_cast<DWORD>(walk->nVisited) >= walk->dwLimit) return FALSE;
  if (walk->bIndexed) {
    // The 64-bit sum shows a wrap past 4 GB: array 0xFFFFFFFC with one item visited gives
    // 0x100000000, which is refused.
    uint64_t at = walk->dwArray + 4ull * static_cast<DWORD>(walk->nVisited);
    DWORD offset = 0;
    if (walk->dwArray == 0 || at > 0xFFFFFFFFu ||
        VmdReadAt(walk->file, &offset, sizeof offset, static_cast<DWORD>(at)) != sizeof offset)
      return FALSE;
    // Counted after a full read, so a slot that fails is tried again by the next call.
    ++walk->nVisited;
    *itemOffset = offset;
    return TRUE;
  }
  if (walk->dwNext == 0) return FALSE;
  VmdItem item = {};
  // The item is read before its offset is handed out, so a link to a truncated item ends the walk.
  if (VmdReadAt(walk->file, &item, sizeof item, walk->dwNext) != sizeof item) return FALSE;
  *itemOffset = walk->dwNext;
  walk->dwNext = item.dwNext;
  ++walk->nVisited;
  return TRUE;
}

// Zero stands both for a failed read and for a stored head of zero.
DWORD VmdHeadRecord(VmdFile *file, DWORD entryOffset) {
  VmdSectionEntry entry = {};
  VmdListHeader list = {};
  if (!VmdReadSectionEntry(file, entryOffset, &entry) ||
      !VmdReadListHeader(file, entryOffset + kVmdListHeaderAt, &list))
    return 0;
  return list.dwHead;
}
