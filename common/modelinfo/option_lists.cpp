// The option lists of the model-info record read from option-detail, tray, resolution, tab-paper, collate
// and item sections. Every list is count + 1 rows; the zeroed last row (empty key) ends it.
#include <cstring>

#include "model_info.h"
#include "model_records.h"
#include "tray_table.h"

namespace {

// An option-detail record into any kind that starts with the head: text cut to the kind's field, and the
// command when the kind carries one.
template <class Item>
void FillOptionDetail(VmdFile *file, Item &item, DWORD at) {
  auto r = ReadRecord<OptionDetailRecord>(file, at);
  FillHead(file, item, r.dwKey, r.nValue);
  // The capacity comes from the row type: 32 characters for a CommandOptionItem, 48 for an
  // OptionItem or LongCommandOptionItem. A changed szText size is therefore picked up here without
  // an edit.
  ReadTextField(file, r.dwText, item.szText, TextChars<Item>());
  // The test is made at compile time. A row kind without szCommand, such as OptionItem, still
  // compiles and simply drops the record's command.
  if constexpr (requires { item.szCommand; }) CopyCommand(item.szCommand, r.szCommand);
}

template <class Item>
void ReadOptionDetailList(VmdFile *file, LPCSTR section, Item *&slot) {
  // Item is deduced from the slot, so the declared type of the ModelInfo field alone decides the
  // row layout, the text length and whether a command is kept. The record read from the model is
  // an OptionDetailRecord in each case.
  ReadIndexedList(file, section, slot, [file](Item &item, DWORD at, DWORD) { FillOptionDetail(file, item, at); });
}

// Lists of plain items from the section's VmdItems; `value` gives each item's value from its key.
template <class ValueOf>
void ReadItemList(VmdFile *file, LPCSTR section, OptionItem *&slot, ValueOf value) {
  // The callback holds `value` by reference, so it may only be used while this call is running.
  ReadIndexedList(file, section, slot, [&](OptionItem &item, DWORD at, DWORD) {
    auto r = ReadRecord<VmdItem>(file, at);
    // The value is 0 at first because it is worked out from the key, and the key has to be in the
    // row before value() can read it.
    FillHead(file, item, r.dwKey, 0);
    item.head.nValue = value(item.head.szKey);
    ReadTextField(file, r.dwText, item.szText, 48);
  });
}

// "Level3" gives 3; a key ending in "12" gives 2; a key without digits 0.
LONG LastDigit(const char *key) {
  // Each digit replaces the one before instead of building a number, so "Level10" gives 0, the
  // same as a key without digits. Only single-digit levels can be told apart.
  LONG digit = 0;
  for (; *key; ++key)
    if (*key >= '0' && *key <= '9') digit = *key - '0';
  return digit;
}

// The result stays within 1 to 3. An unknown key counts as normal density rather than as an error.
LONG DensityValue(const char *key) {
  if (KeyEquals(key, "NME_Density_Dark")) return 3;
  if (KeyEquals(key, "NME_Density_Light")) return 1;
  return 2;  // "NME_Density_Normal" and every other key
}

// The first table row with an equal key decides. A key the table lacks gives 0, and the item stays
// in the list with that value.
LONG BindingEdgeValue(const char *key) {
  for (const BindingEdgeRow &row : kBindingEdgeTable)
    if (KeyEquals(row.key, key)) return row.value;
  return 0;
}

}  // namespace

void VmdLoadMediaType(VmdFile *file, ModelInfo *info) {
  // The test comes first because the next statement binds a reference to a field of info.
  if (!info) return;
  ReadIndexedList(file, "MediaType", info->pMediaType, [file](CommandOptionItem &item, DWORD at, DWORD) {
    auto r = ReadRecord<TrayDetailRecord>(file, at);  // the present flag means nothing for media
    FillHead(file, item, r.dwKey, r.nValue);
    ReadTextField(file, r.dwText, item.szText, 32);
    CopyCommand(item.szCommand, r.szCommand);
  });
}

void VmdLoadInTray(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  ReadIndexedList(file, "InTray", info->pInTray, [file](TrayItem &item, DWORD at, DWORD) {
    auto r = ReadRecord<TrayDetailRecord>(file, at);
    // The size is set outside the test below, so the row of an absent tray carries it too.
    item.head.dwSize = sizeof(TrayItem);
    // With three trays of which the second is absent, the first and third rows are filled, but a
    // walk that stops at the empty key sees only the first.
    if (r.bPresent) {  // a tray that is not there keeps an empty key and so ends the visible list
      FillHead(file, item, r.dwKey, r.nValue);
      ReadTextField(file, r.dwText, item.szText, 32);
    }
    // The command is copied for an absent tray as well, so a filled szCommand does not show that
    // the tray exists; the key does.
    CopyCommand(item.szCommand, r.szCommand);
  });
}

// This loader and its one-line neighbours differ only in section name and target field. A null
// info makes each of them do nothing.
void VmdLoadOutputTray(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "OutputTray", info->pOutputTray); }
void VmdLoadMediaWeight(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "MediaWeight", info->pMediaWeight); }
void VmdLoadMediaColor(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "MediaColor", info->pMediaColor); }
void VmdLoadCombination(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "Combination", info->pCombination); }
void VmdLoadFolding(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "Folding", info->pFolding); }
void VmdLoadHolePunch(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "HolePunch", info->pHolePunch); }
void VmdLoadOutputOrder(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "OutputOrder", info->pOutputOrder); }
void VmdLoadPerPageListPrintType(VmdFile *file, ModelInfo *info) {
  if (info) ReadOptionDetailList(file, "PerPageListPrintType", info->pPerPageListPrintType);
}
void VmdLoadMediaPrePunched(VmdFile *file, ModelInfo *info) {
  if (info) ReadOptionDetailList(file, "MediaPrePunched", info->pMediaPrePunched);
}
// Only head, text and command are taken from the record. Finishing positions, where the row kind
// has them, are not written by this load.
void VmdLoadStaple(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "Staple", info->pStaple); }
void VmdLoadPerPageListStaple(VmdFile *file, ModelInfo *info) {
  if (info) ReadOptionDetailList(file, "PerPageListStaple", info->pPerPageListStaple);
}
void VmdLoadOutputMethod(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "OutputMethod", info->pOutputMethod); }
void VmdLoadOvlFormLocation(VmdFile *file, ModelInfo *info) {
  if (info) ReadOptionDetailList(file, "OvlForm_Location", info->pOvlFormLocation);
}
void VmdLoadProfLocation(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "Prof_Location", info->pProfLocation); }
void VmdLoadOHPInterleave(VmdFile *file, ModelInfo *info) {
  if (info) ReadOptionDetailList(file, "OHP_Interleave", info->pOHPInterleave);
}
void VmdLoadPaperArrangement(VmdFile *file, ModelInfo *info) {
  if (info) ReadOptionDetailList(file, "PaperArrangement", info->pPaperArrangement);
}
void VmdLoadDoubleSides(VmdFile *file, ModelInfo *info) { if (info) ReadOptionDetailList(file, "DoubleSides", info->pDoubleSides); }

void VmdLoadJobRetention(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  ReadOptionDetailList(file, "JobRetention", info->pJobRetention);
  // The list can still be null here, so it is tested before the walk. The walk has no count and
  // relies on a row with an empty key to stop.
  if (OptionItem *item = info->pJobRetention) {
    while (item->head.szKey[0]) ++item;
    // The key stays empty, so loops that look for the end still stop at this row.
    item->head.dwSize = sizeof(OptionItem);  // the ending row is marked like a real one
    item->head.wIconId = kOptionIconId;
  }
}

void VmdLoadSelectColor(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  ReadOptionDetailList(file, "SelectColor", info->pSelectColor);
  // The flag is cleared after each load, so a 1 from an earlier model does not survive when the
  // new list has no "2Color" row or is null.
  info->TwoColor = 0;
  for (const OptionItem *item = info->pSelectColor; item && item->head.szKey[0]; ++item)
    if (KeyEquals(item->head.szKey, "2Color")) info->TwoColor = 1;
}

void VmdLoadResolutions(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  ReadIndexedList(file, "Resolution", info->pResolution, [file](ResolutionItem &item, DWORD at, DWORD index) {
    auto r = ReadRecord<ResolutionDetailRecord>(file, at);
    // Because the position is the value, reordering the model's resolution records changes the
    // values of the options.
    FillHead(file, item, r.dwKey, static_cast<LONG>(index));  // a resolution's value is its position
    ReadTextField(file, r.dwText, item.szText, 32);
    // The casts keep the low 16 bits: 600 stays 600, while 65536 would become 0.
    item.wResolutionX = static_cast<WORD>(r.nResolutionX);
    item.wResolutionY = static_cast<WORD>(r.nResolutionY);
    item.wThird = static_cast<WORD>(r.nThird);
    // Any depth other than 1 is stored as 24, so a record with 0 or 8 also gives 24.
    item.wBitDepth = r.nBitDepth == 1 ? 1 : 24;
  });
}

void VmdLoadTabPaperSize(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  ReadIndexedList(file, "TabPaperPaperSize", info->pTabPaperSize, [file](TabPaperSizeItem &item, DWORD at, DWORD) {
    auto r = ReadRecord<TabPaperRecord>(file, at);
    FillHead(file, item, r.dwKey, r.nValue);
    ReadTextField(file, r.dwText, item.szText, 48);
    item.nWidth = r.nWidth;
    item.nLength = r.nLength;
    item.nThird = r.nThird;
  });
}

void VmdLoadCollate(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  ReadIndexedList(file, "Collate", info->pCollate, [file](CollateItem &item, DWORD at, DWORD) {
    auto r = ReadRecord<CollateRecord>(file, at);
    FillHead(file, item, r.dwKey, r.nValue);
    item.nExtra = r.nExtra;
    // The buffer is one byte longer than the record's field and its last byte stays zero, so a
    // text that fills all 64 bytes is still terminated. The second copy overwrites all 64 bytes,
    // leaving nothing of the first text.
    char work[65] = {};
    std::memcpy(work, r.szTextA, 64);
    CopyField(item.szTextA, sizeof item.szTextA, work);
    std::memcpy(work, r.szTextB, 64);
    CopyField(item.szTextB, sizeof item.szTextB, work);
  });
}

void VmdLoadOptionList(VmdFile *file, ModelInfo *info, LPCSTR feature) {
  // A null feature becomes -1 without a lookup, so the one test below covers it together with a
  // negative index, before the index is used on apTrayFeature.
  int index = feature ? TrayFeatureIndex(feature) : -1;
  if (!info || index < 0) return;
  ReadItemList(file, feature, info->apTrayFeature[index], [feature](const char *key) {
    // The result of the mapping call is not looked at; a key for which it writes nothing keeps the
    // value 0.
    SHORT value = 0;
    MapTrayFeatureOption(feature, key, &value);
    return static_cast<LONG>(value);
  });
}

void VmdLoadNumberingDensity(VmdFile *file, ModelInfo *info) {
  if (info) ReadItemList(file, "NME_Density", info->pNumberingDensity, DensityValue);
}
void VmdLoadSmoothing(VmdFile *file, ModelInfo *info) { if (info) ReadItemList(file, "Smoothing_op", info->pSmoothing, LastDigit); }
void VmdLoadThinning(VmdFile *file, ModelInfo *info) { if (info) ReadItemList(file, "Thinning_op", info->pThinning, LastDigit); }
void VmdLoadBindingEdge(VmdFile *file, ModelInfo *info) {
  if (info) ReadItemList(file, "BindingEdge_MFP", info->pBindingEdgeMfp, BindingEdgeValue);
}

// Needs the JobRetention flag at 1 and the list already loaded, so call it after
// VmdLoadJobRetention. On each FALSE return *value is left untouched, and the caller's own default
// stands.
BOOL VmdReadJobRetentionDefault(VmdFile *file, const ModelInfo *info, BYTE *value) {
  constexpr DWORD kOptionValueAt = 12;
  if (!file || !info || !value || info->JobRetention != 1 || !info->pJobRetention) return FALSE;
  DWORD entry = VmdFindSection(file, "JobRetention");
  // Offset 0 stands for "not found" at both steps, so a missing section or head record ends in the
  // FALSE return below.
  DWORD head = entry ? VmdHeadRecord(file, entry) : 0, read = 0;
  // The signed comparison rejects 0 and also values with the top bit set: 0xFFFFFFFF is read as
  // -1.
  if (!head || VmdReadDword(file, head + kOptionValueAt, &read) != 1 || static_cast<LONG>(read) <= 0) return FALSE;
  *value = static_cast<BYTE>(read);
  return TRUE;
}
