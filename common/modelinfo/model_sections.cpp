/*
 * Finds a section of the model file and either walks its name/value table, handing each pair to a
 * callback, or reports how many items its list holds. Both start from the section's entry and list
 * header and treat either one being unreadable as a missing section. Counts taken from the file
 * are bounded before they drive a loop or an allocation.
 */
#include "model_sections.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kPairNameBytes = 32;
constexpr DWORD kLongestPairValue = 256;

}  // namespace

BOOL VmdForEachPair(VmdFile *file, LPCSTR section, const std::function<void(const char *, const char *)> &visit,
                    DWORD valueBytes) {
  // The cap keeps a record inside the stack buffer below: 32 + 256 bytes, plus one spare for the
  // terminator.
  valueBytes = std::min(valueBytes, kLongestPairValue);
  const DWORD kPairRecordSize = kPairNameBytes + valueBytes;
  DWORD entryOffset = VmdFindSection(file, section);
  VmdSectionEntry entry = {};
  VmdListHeader list = {};
  if (!VmdReadSectionEntry(file, entryOffset, &entry) ||
      !VmdReadListHeader(file, entryOffset + kVmdListHeaderAt, &list))
    return FALSE;
  DWORD descriptorAt = 0;
  VmdPairTable table = {};
  // The section exists but has no readable table: still TRUE, just without a visit.
  if (list.dwItemArray == 0 || VmdReadAt(file, &descriptorAt, sizeof descriptorAt, list.dwItemArray) != 4 ||
      VmdReadAt(file, &table, sizeof table, descriptorAt) != sizeof table)
    return TRUE;
  if (table.nCount <= 0) return TRUE;
  DWORD count = std::min(static_cast<DWORD>(table.nCount), VmdWalkLimit(file, kPairRecordSize));
  for (DWORD i = 0; i < count; ++i) {
    // Computed in 64 bits so that a large index cannot wrap round to an early offset.
    uint64_t at = table.dwBase + static_cast<uint64_t>(i) * kPairRecordSize;
    char record[kPairNameBytes + kLongestPairValue + 1] = {};
    if (table.dwBase == 0 || at > 0xFFFFFFFFu) break;
    DWORD got = VmdReadAt(file, record, kPairRecordSize, static_cast<DWORD>(at));
    // A partly read record is still visited; its unread bytes are zero.
    if (got == 0 || got == kVmdReadFailed) break;
    char name[32] = {};
    std::memcpy(name, record, 31);  // a name filling its field is cut to 31 characters
    visit(name, record + 32);       // the spare byte terminates a value filling its field
  }
  return TRUE;
}

BOOL VmdSectionCount(VmdFile *file, LPCSTR section, DWORD *entryOffset, DWORD *count) {
  DWORD at = VmdFindSection(file, section);
  VmdSectionEntry entry = {};
  VmdListHeader list = {};
  if (!VmdReadSectionEntry(file, at, &entry) || !VmdReadListHeader(file, at + kVmdListHeaderAt, &list))
    return FALSE;
  *entryOffset = at;
  // A negative count from the file becomes 0 instead of a huge unsigned number.
  DWORD n = list.nCount > 0 ? static_cast<DWORD>(list.nCount) : 0;
  *count = std::min({n, kMaxListItems, VmdWalkLimit(file, sizeof(DWORD))});
  return TRUE;
}
