// The chapter page list over arbitrary chapter texts and inter-sheet entries: it stays within its room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chapter_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first byte chooses the rule and the room, then up to 512 characters of chapter text, then entries.
  if (size < 1) return 0;
  LONG rule = data[0] & 1 ? kTabPaperSettingTabSheets : 0;
  size_t room = 1 + (data[0] >> 1);
  ++data;
  --size;
  size_t textBytes = std::min<size_t>(size, 1024) & ~size_t(1);
  std::vector<WCHAR> text(textBytes / 2 + 1, 0);
  std::memcpy(text.data(), data, textBytes);
  data += textBytes;
  size -= textBytes;
  std::vector<qv::stores::InterSheetPageEntry> entries(size / sizeof(qv::stores::InterSheetPageEntry) + 1);
  std::memcpy(entries.data(), data, size);
  std::vector<char> out(room, 0);
  FormatNumberListText(entries.data(), entries.size(), text.data(), out.data(), room, rule);
  if (out[room - 1] != 0) __builtin_trap();  // always terminated within the room
  return 0;
}
