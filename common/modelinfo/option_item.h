// The option rows every option list of the model-info record is made of. Each kind starts with the same head
// (size, key, value, conflict flag, icon id); the plain row adds a 48-character display text, the others a
// shorter text and the fields of their kind. A list ends with a row whose key is empty.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr WORD kOptionIconId = 32515;  // the system warning icon, drawn beside a conflicting option
constexpr DWORD kOptionKeyChars = 32;
constexpr DWORD kOptionCommandChars = 128;

struct OptionItemHead {
  DWORD dwSize;
  char szKey[kOptionKeyChars];
  LONG nValue;
  LONG bConflict;  // set by the constraint pass while the option conflicts
  WORD wIconId;
  WORD wReserved;
};
static_assert(sizeof(OptionItemHead) == 48);

// The plain row: the pages' built-in tables and the model's simple lists.
struct OptionItem {
  OptionItemHead head;
  WCHAR szText[48];
};
static_assert(sizeof(OptionItem) == 144 && offsetof(OptionItem, szText) == 48);

// A row that carries the printer command of its option; the text is 32 or 48 characters.
struct CommandOptionItem {
  OptionItemHead head;
  WCHAR szText[32];
  char szCommand[kOptionCommandChars];
};
static_assert(sizeof(CommandOptionItem) == 240);

// The finishing rows (staple, punch) keep 48 bytes for the finishing positions the pages write.
struct FinishingOptionItem {
  OptionItemHead head;
  WCHAR szText[32];
  char szCommand[kOptionCommandChars];
  LONG anPosition[12];
};
static_assert(sizeof(FinishingOptionItem) == 288 && offsetof(FinishingOptionItem, anPosition) == 240);

struct LongCommandOptionItem {
  OptionItemHead head;
  WCHAR szText[48];
  char szCommand[kOptionCommandChars];
};
static_assert(sizeof(LongCommandOptionItem) == 272);

struct MediaWeightItem {
  OptionItemHead head;
  WCHAR szText[32];
  BYTE reserved[1408];
  char szCommand[kOptionCommandChars];
};
static_assert(sizeof(MediaWeightItem) == 1648);

struct TrayItem {
  OptionItemHead head;
  WCHAR szText[32];
  char szCommand[kOptionCommandChars];
  BYTE reserved[16];
};
static_assert(sizeof(TrayItem) == 256);

// An input tray as the per-tray media list shows it: key and text renamed by "MediaTypeList_Tray".
struct TrayMediaItem {
  OptionItemHead head;
  WCHAR szText[32];
};
static_assert(sizeof(TrayMediaItem) == 112);

struct ResolutionItem {
  OptionItemHead head;
  WCHAR szText[32];
  WORD wResolutionX;
  WORD wResolutionY;
  WORD wThird;
  WORD wBitDepth;  // 1 or 24
};
static_assert(sizeof(ResolutionItem) == 120);

struct TabPaperSizeItem {
  OptionItemHead head;
  WCHAR szText[48];
  LONG nWidth;
  LONG nLength;
  LONG nThird;
};
static_assert(sizeof(TabPaperSizeItem) == 156);

struct CollateItem {
  OptionItemHead head;
  LONG nExtra;
  char szTextA[64];
  char szTextB[64];
};
static_assert(sizeof(CollateItem) == 180);

struct OutPaperSizeItem {
  OptionItemHead head;
  WCHAR szText[48];
  WCHAR szTextCopy[48];
  WCHAR szText2[48];
  WCHAR szText2Copy[48];
  LONG nValue2;
  LONG nValue3;
};
static_assert(sizeof(OutPaperSizeItem) == 440);

struct PaperTriples {
  LONG nCount;
  LONG anValues[6][3];
};

struct PaperSizeItem {
  OptionItemHead head;
  WCHAR szText[48];
  WCHAR szTextCopy[48];
  WCHAR szText2[48];
  WCHAR szText2Copy[48];
  char szCommand[kOptionCommandChars];
  LONG nWidth;   // tenths of a millimetre
  LONG nLength;
  PaperTriples first;
  LONG bSecondGroup;
  LONG anSecondGroup[2];
  LONG anMargin[4];  // left, top, right, bottom
  BYTE abEntries[6][20];
  LONG anValues[4];
  LONG abGiven[3];  // margins, entries, values were given
  LONG anPair[2];
  LONG bExtraComplete;
  char szExtraName[32];
  LONG anExtraValues[3];
  char szExtraText[128];
  PaperTriples third;
  LONG anCountries[47];  // 0 ends the list early
};
static_assert(offsetof(PaperSizeItem, nWidth) == 560 && sizeof(PaperSizeItem) == 1268);

// Display text capacity of an item kind, in characters (0: the kind has none).
template <class Item>
constexpr DWORD TextChars() {
  if constexpr (requires(Item i) { i.szText; })
    return sizeof(Item::szText) / sizeof(WCHAR);
  else
    return 0;
}
