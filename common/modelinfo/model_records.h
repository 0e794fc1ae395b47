// The fixed-size records the option sections of the model file point at (offsets from the record's start),
// and the list reader every option-list loader is built on.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "model_sections.h"
#include "model_text.h"
#include "option_item.h"
#include "vmd_file.h"

#pragma pack(push, 1)

struct OptionDetailRecord {
  DWORD dwKey;
  DWORD reserved0;
  DWORD dwText;
  LONG nValue;
  char szCommand[128];
  DWORD reserved1;
};
static_assert(sizeof(OptionDetailRecord) == 148 && offsetof(OptionDetailRecord, szCommand) == 16);

struct TrayDetailRecord {
  DWORD dwKey;
  DWORD reserved0;
  DWORD dwText;
  LONG nValue;
  BYTE reserved1[8];
  LONG bPresent;
  char szCommand[128];
};
static_assert(sizeof(TrayDetailRecord) == 156 && offsetof(TrayDetailRecord, bPresent) == 24 &&
              offsetof(TrayDetailRecord, szCommand) == 28);

struct ResolutionDetailRecord {
  DWORD dwKey;
  DWORD reserved0;
  DWORD dwText;
  BYTE reserved1[8];
  LONG nResolutionX;
  LONG nResolutionY;
  LONG nThird;
  LONG nBitDepth;
};
static_assert(sizeof(ResolutionDetailRecord) == 36 && offsetof(ResolutionDetailRecord, nResolutionX) == 20);

struct TabPaperRecord {
  DWORD dwKey;
  DWORD reserved0;
  DWORD dwText;
  LONG nValue;
  LONG nWidth;
  LONG nLength;
  LONG nThird;
};
static_assert(sizeof(TabPaperRecord) == 28);

struct CollateRecord {
  DWORD dwKey;
  BYTE reserved0[8];
  LONG nValue;
  BYTE reserved1[8];
  LONG nExtra;
  char szTextA[64];
  char szTextB[64];
};
static_assert(sizeof(CollateRecord) == 156 && offsetof(CollateRecord, nValue) == 12 &&
              offsetof(CollateRecord, nExtra) == 24 && offsetof(CollateRecord, szTextB) == 92);

struct OutPaperDetailRecord {
  DWORD dwKey;
  DWORD reserved0;
  DWORD dwText;
  DWORD reserved1;
  LONG nValue;
  DWORD reserved2;
  LONG nWidth;
  LONG nLength;
  BYTE reserved3[276];
  DWORD dwText2;
  LONG nValue2;
  LONG nValue3;
};
static_assert(sizeof(OutPaperDetailRecord) == 320 && offsetof(OutPaperDetailRecord, nValue) == 16 &&
              offsetof(OutPaperDetailRecord, nWidth) == 24 && offsetof(OutPaperDetailRecord, dwText2) == 308);

struct PaperDetailRecord {
  DWORD dwKey;
  DWORD reserved0;
  DWORD dwText;
  DWORD reserved1;
  LONG nValue;
  DWORD reserved2;
  LONG nWidth;
  LONG nLength;
  LONG nMaxWidth;
  LONG nMaxLength;
  LONG nFirstCount;
  LONG anFirst[6][3];
  BYTE reserved3[8];
  LONG bSecondGroup;
  LONG anSecondGroup[2];
  LONG anMargin[4];
  BYTE abEntries[6][20];
  LONG anValues[4];
  LONG abGiven[3];
  BYTE reserved4[8];
  DWORD dwText2;
  char szCommand[128];
  LONG anPair[2];
  char szExtraName[32];
  LONG anExtraValues[3];
  char szExtraText[128];
  LONG nThirdCount;
  LONG anThird[6][3];
  LONG anCountries[47];
};
static_assert(sizeof(PaperDetailRecord) == 884);
static_assert(offsetof(PaperDetailRecord, nFirstCount) == 40 && offsetof(PaperDetailRecord, bSecondGroup) == 124 &&
              offsetof(PaperDetailRecord, anMargin) == 136 && offsetof(PaperDetailRecord, abEntries) == 152 &&
              offsetof(PaperDetailRecord, anValues) == 272 && offsetof(PaperDetailRecord, abGiven) == 288 &&
              offsetof(PaperDetailRecord, dwText2) == 308 && offsetof(PaperDetailRecord, szCommand) == 312 &&
              offsetof(PaperDetailRecord, anPair) == 440 && offsetof(PaperDetailRecord, szExtraName) == 448 &&
              offsetof(PaperDetailRecord, anExtraValues) == 480 && offsetof(PaperDetailRecord, szExtraText) == 492 &&
              offsetof(PaperDetailRecord, nThirdCount) == 620 && offsetof(PaperDetailRecord, anThird) == 624 &&
              offsetof(PaperDetailRecord, anCountries) == 696);

// A default watermark of the "Watermark" section (80 bytes).
struct WatermarkDetailRecord {
  DWORD dwKey;
  BYTE reserved0[16];
  DWORD dwTitle;
  BYTE reserved1[8];
  DWORD dwText;
  BYTE reserved2[8];
  DWORD dwFont;
  SHORT nStyle;
  BYTE reserved3[2];
  WORD wSize;
  BYTE reserved4[2];
  LONG crColor;
  SHORT nAngle;
  BYTE reserved5[2];
  LONG x, y;
  WORD wFrame;
  BYTE reserved6[2];
  BYTE bBkGrnd;
  BYTE bFstPg;
  BYTE bMultiStamp;
  BYTE reserved7;
};
static_assert(sizeof(WatermarkDetailRecord) == 80 && offsetof(WatermarkDetailRecord, dwTitle) == 20 &&
              offsetof(WatermarkDetailRecord, dwText) == 32 && offsetof(WatermarkDetailRecord, dwFont) == 44 &&
              offsetof(WatermarkDetailRecord, nStyle) == 48 && offsetof(WatermarkDetailRecord, wSize) == 52 &&
              offsetof(WatermarkDetailRecord, crColor) == 56 && offsetof(WatermarkDetailRecord, nAngle) == 60 &&
              offsetof(WatermarkDetailRecord, x) == 64 && offsetof(WatermarkDetailRecord, wFrame) == 72 &&
              offsetof(WatermarkDetailRecord, bBkGrnd) == 76 && offsetof(WatermarkDetailRecord, bMultiStamp) == 78);

#pragma pack(pop)

// A record of the file at `at`; bytes past the end of the file read as zero.
template <class Record>
Record ReadRecord(VmdFile *file, DWORD at) {
  Record r = {};
  VmdReadAt(file, &r, sizeof r, at);
  return r;
}

// A command field of the file (not always terminated there) cut to the item's 127 characters.
inline void CopyCommand(char *dest, const char (&command)[128]) {
  char work[129] = {};
  std::memcpy(work, command, 128);
  CopyField(dest, 128, work);
}

// The head every item starts with: its size, key, value and the warning icon.
template <class Item>
void FillHead(VmdFile *file, Item &item, DWORD keyAt, LONG value) {
  item.head.dwSize = sizeof(Item);
  ReadKeyField(file, keyAt, item.head.szKey, sizeof item.head.szKey);
  item.head.nValue = value;
  item.head.wIconId = kOptionIconId;
}

// Reads a section's list by the indexed traversal: count + 1 zeroed items, the last one ending the list;
// `fill`(item, record offset, index) fills item i. A list already in `slot` is replaced. A missing section
// leaves the slot empty, a failed allocation too.
template <class Item, class Fill>
void ReadIndexedList(VmdFile *file, LPCSTR section, Item *&slot, Fill fill) {
  std::free(slot);
  slot = nullptr;
  DWORD entryAt = 0, count = 0;
  if (!VmdSectionCount(file, section, &entryAt, &count)) return;
  auto *items = static_cast<Item *>(std::calloc(count + 1, sizeof(Item)));
  if (!items) return;
  slot = items;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (DWORD i = 0; i < count && VmdNextItem(&walk, &at); ++i) fill(items[i], at, i);
}
