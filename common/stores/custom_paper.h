// Custom paper sizes an administrator defined: one printer-data value, also offered as server forms.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace qv::stores {

inline constexpr int kMaxCustomPapers = 10;

#pragma pack(push, 1)
struct CustomPaperEntry {
  WCHAR name[20];  // also the server form's name
  int32_t width, length;  // thousandths of a millimetre
  int32_t left, top, right, bottom;  // imageable area
  int16_t paper_id;  // 512 to 522
  int16_t in_inches;
};
struct CustomPaperData {
  int16_t count;
  CustomPaperEntry entries[kMaxCustomPapers];
};
#pragma pack(pop)
static_assert(sizeof(CustomPaperEntry) == 68 && offsetof(CustomPaperEntry, width) == 40 &&
              offsetof(CustomPaperEntry, left) == 48 && offsetof(CustomPaperEntry, paper_id) == 64 &&
              offsetof(CustomPaperEntry, in_inches) == 66);
static_assert(sizeof(CustomPaperData) == 682 && offsetof(CustomPaperData, entries) == 2);

// Reads printer data "CustomPaperData" into `data` (zeroed first); 1 when a whole record was read. A stored
// count outside 0..10 is damage and fails the read.
BOOL ReadCustomPaperData(HANDLE printer, CustomPaperData *data);
// Writes the record; a count outside 0..10 is refused.
BOOL WriteCustomPaperData(HANDLE printer, const CustomPaperData &data);

}  // namespace qv::stores
