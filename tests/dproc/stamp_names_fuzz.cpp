// Random device stamp lists merged over the copy-protect string list: nothing read past the list, every text
// terminated within its field and at most 32 characters long, only device slots named, presets untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "copy_protect_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const StampEntry *snapshot = StampListSnapshot(StampList::kCpeString);
  StampEntry list[kStampEntries + 1];
  std::memcpy(list, snapshot, sizeof list);
  MergeDeviceStampNames(std::span<const BYTE>(data, size), list, snapshot);
  for (size_t i = 0; i < kStampEntries; ++i) {
    const StampEntry &e = list[i];
    if (e.row.szText[std::size(e.row.szText) - 1] != 0) __builtin_trap();
    if (e.deviceNamed && (e.deviceSlot != 1 || std::char_traits<char16_t>::length(e.row.szText) > kStampNameChars))
      __builtin_trap();
    if (!e.deviceSlot && std::memcmp(&e, &snapshot[i], sizeof e) != 0) __builtin_trap();
  }
  if (list[kStampEntries].row.head.szKey[0]) __builtin_trap();
  return 0;
}
