// The built-in tray table and the lookups through it; "ALL_InTray" replaces a row's value and command, and
// the per-tray media list renames the model's input trays.
#include "tray_table.h"

#include <cstring>
#include <string>

#include "model_records.h"

namespace {

// The position of a name here is the feature number, and it must match the column order of the
// keys in kTrayRows and of aszFeatureKey.
constexpr std::array<const char *, kTrayFeatureCount> kTrayFeatureNames = {
    "FCoverTray", "BCoverTray", "SeparatePageTray", "OHPIntTray", "PIFrontCover", "PIBackCover",
    "PerPageListPaperSrc"};

struct TrayRowSource {
  const char *name;
  SHORT value;
  std::array<const char *, kTrayFeatureCount> keys;  // "" where the tray offers nothing for the feature
};

// Lookups take the first matching row. For "OHPIntTray", feature 3, the key "OHPInt_Tray2" is
// found in the InTray2 row and gives 258.
constexpr std::array<TrayRowSource, kTrayTableRows> kTrayRows = {{
    {"InTrayAuto", 7, {"", "", "", "", "", "", ""}},
    {"SAMEASBODY", 32767, {"FCover_Auto", "BCover_Auto", "SPage_Auto", "", "", "", "PPSTraySameAsBody"}},
    {"InTray1", 257, {"FCover_Tray1", "BCover_Tray1", "SPage_Tray1", "OHPInt_Tray1", "", "", "PPSTray1"}},
    {"InTray2", 258, {"FCover_Tray2", "BCover_Tray2", "SPage_Tray2", "OHPInt_Tray2", "", "", "PPSTray2"}},
    {"InTray3", 259, {"FCover_Tray3", "BCover_Tray3", "SPage_Tray3", "OHPInt_Tray3", "", "", "PPSTray3"}},
    {"InTray4", 260, {"FCover_Tray4", "BCover_Tray4", "SPage_Tray4", "OHPInt_Tray4", "", "", "PPSTray4"}},
    {"InTray5", 261, {"FCover_Tray5", "BCover_Tray5", "SPage_Tray5", "OHPInt_Tray5", "", "", "PPSTray5"}},
    {"InTrayManual", 4, {"FCover_Manual", "BCover_Manual", "SPage_Manual", "OHPInt_Manual", "", "", "PPSMANUAL"}},
    {"PITray1", 1001, {"", "", "", "", "PIFTray1", "PIBTray1", "PPSPITray1"}},
    {"PITray2", 1002, {"", "", "", "", "PIFTray2", "PIBTray2", "PPSPITray2"}},
    {"InTrayLCT", 1000, {"FCover_LCT", "BCover_LCT", "", "OHPInt_LCT", "", "", "PPSLCT"}},
}};

// The rows start zeroed, so each szCommand is empty until "ALL_InTray" supplies one.
std::array<TrayTableRow, kTrayTableRows> BuiltInRows() {
  std::array<TrayTableRow, kTrayTableRows> rows = {};
  for (size_t r = 0; r < kTrayTableRows; ++r) {
    CopyField(rows[r].szName, sizeof rows[r].szName, kTrayRows[r].name);
    rows[r].nValue = kTrayRows[r].value;
    for (int f = 0; f < kTrayFeatureCount; ++f)
      CopyField(rows[r].aszFeatureKey[f], sizeof rows[r].aszFeatureKey[f], kTrayRows[r].keys[f]);
  }
  return rows;
}

}  // namespace

// Built on the first call and shared by all callers; a change through the reference is seen by
// each later lookup.
std::array<TrayTableRow, kTrayTableRows> &TrayTable() {
  static std::array<TrayTableRow, kTrayTableRows> table = BuiltInRows();
  return table;
}

// Assigns into the existing array, so references to the table stay valid but their contents
// change.
void ResetTrayTable() { TrayTable() = BuiltInRows(); }

// The view need not end in a zero, hence the copy into a string for KeyEquals. Lengths are
// compared first, so the copy is made only for a name of the right length.
int TrayFeatureIndex(std::string_view feature) {
  for (int f = 0; f < kTrayFeatureCount; ++f)
    if (feature.size() == std::strlen(kTrayFeatureNames[f]) && KeyEquals(std::string(feature).c_str(), kTrayFeatureNames[f]))
      return f;
  return -1;
}

BOOL MapTrayFeatureOption(LPCSTR feature, LPCSTR key, SHORT *value) {
  int f = feature ? TrayFeatureIndex(feature) : -1;
  if (f < 0 || !key || !value) return FALSE;
  for (const TrayTableRow &row : TrayTable()) {
    if (!row.szName[0]) break;
    // An empty feature key means that the tray offers nothing, so it is skipped and an empty `key`
    // cannot select such a row.
    if (row.aszFeatureKey[f][0] && KeyEquals(row.aszFeatureKey[f], key)) {
      *value = row.nValue;
      return TRUE;
    }
  }
  return FALSE;
}

// Must run before MapTrayFeatureOption is asked for this model's values. A model without the
// section ends with the plain built-in rows, and no command of an earlier model survives.
void VmdLoadAllInTrayOptions(VmdFile *file) {
  ResetTrayTable();  // the model's replacements apply to the built-in rows, however often the model is read
  DWORD entryAt = 0, count = 0;
  if (!VmdSectionCount(file, "ALL_InTray", &entryAt, &count)) return;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (DWORD i = 0; i < count && VmdNextItem(&walk, &at); ++i) {
    auto r = ReadRecord<TrayDetailRecord>(file, at);
    char key[kVmdMaxChars + 1] = {};
    ReadKeyField(file, r.dwKey, key, sizeof key);
    for (TrayTableRow &row : TrayTable()) {
      // Records match by tray name and the feature keys stay as built in, so a lookup by feature
      // key returns the replaced value. Unknown names are dropped, and a later record for the same
      // tray wins.
      if (!row.szName[0] || !KeyEquals(row.szName, key)) continue;
      CopyCommand(row.szCommand, r.szCommand);
      row.nValue = static_cast<SHORT>(r.nValue);
      break;
    }
  }
}

// Needs pInTray to be loaded already, since its rows set the number and order of the media items.
// The old list is released with free, so pTrayMedia must be null or come from calloc or malloc.
void VmdLoadTrayMediaTypes(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  std::free(info->pTrayMedia);
  // Cleared at once, so that the early returns below leave no pointer to freed memory.
  info->pTrayMedia = nullptr;
  if (!info->pInTray) return;
  size_t trays = 0;
  while (info->pInTray[trays].head.szKey[0]) ++trays;
  // The extra zeroed item has an empty key and ends the list.
  auto *items = static_cast<TrayMediaItem *>(std::calloc(trays + 1, sizeof(TrayMediaItem)));
  if (!items) return;
  info->pTrayMedia = items;
  for (size_t i = 0; i < trays; ++i) {
    items[i].head = info->pInTray[i].head;
    // The copied head carries the size of an input tray item, so it is set to that of the larger
    // list's own type.
    items[i].head.dwSize = sizeof(TrayMediaItem);
  }
  VmdWalk walk = {};
  // Without the section the list still stands, with the trays' own keys and empty texts.
  if (!VmdBeginLinked(file, VmdFindSection(file, "MediaTypeList_Tray"), &walk)) return;
  DWORD at = 0;
  while (VmdNextItem(&walk, &at)) {
    auto r = ReadRecord<VmdItem>(file, at);
    char key[kVmdMaxChars + 1] = {};
    ReadKeyField(file, r.dwKey, key, sizeof key);
    size_t keyLength = std::strlen(key);
    for (size_t i = 0; keyLength && i < trays; ++i) {
      // "Plain_InTray1" renames the item of "InTray1": the key ends with the tray's current key.
      const char *tray = items[i].head.szKey;
      size_t trayLength = std::strlen(tray);
      // "Plain_InTray1" has 13 characters and "InTray1" has 7, so the comparison starts at offset
      // 6. The key must be longer than the tray's, so a bare "InTray1" renames nothing. After the
      // rename "Thick_InTray1" no longer matches this item, and the first name stays.
      if (!trayLength || trayLength >= keyLength || !KeyEquals(key + keyLength - trayLength, tray)) continue;
      CopyField(items[i].head.szKey, sizeof items[i].head.szKey, key);
      ReadTextField(file, r.dwText, items[i].szText, 32);
      break;
    }
  }
}
