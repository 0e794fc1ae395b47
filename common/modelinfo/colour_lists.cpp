/*
 * Keeps one shared set of colour option tables, first filled with built-in rows and then
 * overwritten from a model file. ResetColourLists writes the built-in rows, and also runs once at
 * program start. The loaders replace rows with the file's items, taking values from an item's
 * position, a profile lookup or a closed list. The destination lists differ: their loader accepts
 * only keys already in the table, so it needs the built-in rows in place first. Readers reach
 * everything through GetColourLists, which returns the live tables.
 */
#include "colour_lists.h"

#include <cstring>
#include <string>

#include "model_records.h"
#include "model_sections.h"
#include "model_text.h"
#include "table_fillers.h"

namespace {

// The single instance that every function here changes; no lock guards it, so loading and reading
// must not overlap across threads.
ColourLists g_colourLists;

constexpr ObjectType kColourObjectTypes[kColourObjects] = {ObjectType::kText, ObjectType::kImage, ObjectType::kGraphics};
// Runs parallel to kColourObjectTypes: index 0 is text, 1 image and 2 graphics, in every
// per-object table below.
constexpr const char *kColourPrefix[kColourObjects] = {"Text_", "Img_", "Graph_"};
// Each object type's automatic destination, the one built-in row of its list.
constexpr BuiltinOption kDestinationBuiltinRows[kColourObjects][kDestinationRows] = {
    {{"Text_DestAuto", 0}}, {{"Img_DestAuto", 0}}, {{"Graph_DestAuto", 0}}};
// The graphics halftone list starts with the two choices that follow the text and image settings.
constexpr struct {
  const char *key;
  LONG value;
  const char16_t *text;
} kGraphicsHalftoneRows[] = {{"Graph_HalftoneText", 3, u"Same as Text Setting"},
                             {"Graph_HalftoneImage", 4, u"Same as Image Setting"},
                             {"Graph_UltraDetail", 0, u"UltraDetail"},
                             {"Graph_Detail", 1, u"Detail"},
                             {"Graph_Smooth", 2, u"Smooth"}};

// Clears the whole row first, so without a text szText is empty rather than left over from an
// earlier model.
void SetColourRow(OptionItem &row, const char *key, LONG value, const char16_t *text = nullptr) {
  std::memset(&row, 0, sizeof row);
  row.head.dwSize = sizeof row;
  CopyField(row.head.szKey, sizeof row.head.szKey, key);
  row.head.nValue = value;
  row.head.wIconId = kOptionIconId;
  if (text) CopyWideField(row.szText, std::size(row.szText), text);
}

template <size_t N>
void SetColourRows(OptionItem (&table)[N], const BuiltinOption *rows, size_t count) {
  // Copying stops at N - 1 rows, so the last row stays zero and ends the list even when count is
  // larger.
  std::memset(table, 0, sizeof table);
  for (size_t i = 0; i < count && i + 1 < N; ++i) SetColourRow(table[i], rows[i].key, rows[i].value);
}

const char *ProfileColumn(const ProfileOption &row, ObjectType type) {
  return type == ObjectType::kText ? row.textKey : type == ObjectType::kImage ? row.imageKey : row.graphicsKey;
}

// The rows of a lookup that the object type has, in the lookup's order.
template <size_t N, size_t M>
void SetProfileColumnRows(OptionItem (&table)[N], const std::array<ProfileOption, M> &lookup, ObjectType type) {
  // Options with an empty key for this object type are skipped without leaving a gap: the text
  // halftone column yields values 0, 1 and 2 and drops 3 and 4. A table of three rows would take
  // only DeviceRGB and sRGB from the RGB source lookup, keeping its third row as the end.
  std::memset(table, 0, sizeof table);
  size_t i = 0;
  for (const ProfileOption &row : lookup)
    if (ProfileColumn(row, type)[0] && i + 1 < N) SetColourRow(table[i++], ProfileColumn(row, type), row.value);
}

// The key plays no part in the value: the third item of the section gets 2 whatever it is called.
BOOL LoadColourByPosition(VmdFile *file, const char *section, size_t limit, OptionItem *table) {
  return VmdLoadKeyedList(file, section, limit, table, [](size_t i, const char *, LONG *value) {
    *value = static_cast<LONG>(i);
    return true;
  });
}

template <size_t M>
BOOL LoadColourByLookup(VmdFile *file, const std::string &section, size_t limit, OptionItem *table,
                  const std::array<ProfileOption, M> &lookup, ObjectType type) {
  // A key missing from the lookup is not refused but gets 0, the same value as the first option.
  return VmdLoadKeyedList(file, section.c_str(), limit, table, [&](size_t, const char *key, LONG *value) {
    *value = LookupProfile(lookup, type, key);
    return true;
  });
}

}  // namespace

ColourLists &GetColourLists() { return g_colourLists; }

void ResetColourLists() {
  ColourLists &l = g_colourLists;
  // Must come before the rows are written: the graphics halftone rows are set one by one without
  // clearing the table, so their end row comes from here.
  std::memset(&l, 0, sizeof l);
  SetColourRows(l.colorSetting, kColorSettings.data(), kColourSettingRows);
  SetColourRows(l.rgbProf, kCommonRgbProfiles.data(), kCommonRgbProfiles.size());
  SetColourRows(l.destinationProf, kDestinationProfiles.data(), kDestinationProfiles.size());
  SetColourRows(l.simuGray, kSimulationGray.data(), kSimulationGray.size());
  SetColourRows(l.simulation, kSimulationProfiles.options.data(), kSimulationProfiles.options.size());
  for (size_t o = 0; o < kColourObjects; ++o) {
    SetProfileColumnRows(l.rgbShort[o], kRgbSourceProfiles, kColourObjectTypes[o]);
    SetProfileColumnRows(l.rgbLong[o], kRgbSourceProfiles, kColourObjectTypes[o]);
    SetProfileColumnRows(l.colorMatch[o], kColorMatchProfiles, kColourObjectTypes[o]);
    SetProfileColumnRows(l.gray[o], kGrayProfiles, kColourObjectTypes[o]);
    // Graphics is left out because the lookup would list its options as 0, 1, 2, 3, 4 and without
    // texts; the loop below writes them as 3, 4, 0, 1, 2 with texts.
    if (o < 2) SetProfileColumnRows(l.halftone[o], kHalftoneProfiles, kColourObjectTypes[o]);
    SetColourRows(l.destination[o], kDestinationBuiltinRows[o], kDestinationRows);
  }
  for (size_t i = 0; i < std::size(kGraphicsHalftoneRows); ++i)
    SetColourRow(l.halftone[2][i], kGraphicsHalftoneRows[i].key, kGraphicsHalftoneRows[i].value,
                 kGraphicsHalftoneRows[i].text);
}

void VmdLoadColorSettingList(VmdFile *file) {
  VmdLoadKeyedList(file, "ColorSetting", kColourSettingRows, g_colourLists.colorSetting,
                   [](size_t, const char *key, LONG *value) {
                     // A failed lookup does not write the value, so an unknown key is set to 0
                     // here, which is also Color_Auto.
                     if (!LookupBuiltinOption(kColorSettings.data(), kColorSettings.size(), key, value)) *value = 0;
                     return true;
                   });
}

void VmdLoadColourLists(VmdFile *file) {
  ColourLists &l = g_colourLists;
  LoadColourByPosition(file, "RGBProf", 2, l.rgbProf);
  for (size_t o = 0; o < kColourObjects; ++o) {
    const std::string prefix = kColourPrefix[o];
    const ObjectType type = kColourObjectTypes[o];
    const std::string rgb = prefix + "RGBProf";
    // When the load reports failure, only the graphics table is emptied; for text and image the
    // table stays as VmdLoadKeyedList left it. The long table below follows the same rule.
    if (!LoadColourByLookup(file, rgb, kShortProfileRows, l.rgbShort[o], kRgbSourceProfiles, type) && o == 2)
      std::memset(l.rgbShort[o], 0, sizeof l.rgbShort[o]);
    if (!LoadColourByLookup(file, rgb, kLongProfileRows, l.rgbLong[o], kRgbSourceProfiles, type) && o == 2)
      std::memset(l.rgbLong[o], 0, sizeof l.rgbLong[o]);
    LoadColourByLookup(file, prefix + "RGBColorMatch", 4, l.colorMatch[o], kColorMatchProfiles, type);
    LoadColourByLookup(file, prefix + "RGBGray", 3, l.gray[o], kGrayProfiles, type);
    // Graphics may hold five items because it has the two follow-text and follow-image choices
    // besides the three shared ones.
    LoadColourByLookup(file, prefix + "Halftone", o == 2 ? 5 : 3, l.halftone[o], kHalftoneProfiles, type);
  }
  VmdLoadClosedList(file, kSimulationProfiles, l.simulation);
  LoadColourByPosition(file, "DestinationProf", 1, l.destinationProf);
  LoadColourByPosition(file, "Simu_CMYKGray", 3, l.simuGray);
}

BOOL VmdLoadDestinationProfiles(VmdFile *file, int objectType) {
  // The object type arrives as 1, 2 or 4 and becomes index 0, 1 or 2, so 4 reads
  // Graph_Destination. Other values, combinations such as 3 included, return 0 with no table
  // touched.
  size_t o = objectType == 1 ? 0 : objectType == 2 ? 1 : objectType == 4 ? 2 : kColourObjects;
  if (o == kColourObjects) return 0;
  const std::string section = std::string(kColourPrefix[o]) + "Destination";
  DWORD entryAt = 0, count = 0;
  // Leaving before the table is cleared keeps the current rows when the section is absent.
  if (!file || !VmdSectionCount(file, section.c_str(), &entryAt, &count)) return 0;
  OptionItem(&table)[kDestinationRows + 1] = g_colourLists.destination[o];
  OptionItem builtin[kDestinationRows + 1];
  // The table is both the list of accepted keys and the output, so it is copied before being
  // cleared. A second call therefore matches against what the first one left: a row dropped then
  // stays unknown until ResetColourLists runs.
  std::memcpy(builtin, table, sizeof builtin);
  std::memset(table, 0, sizeof table);
  VmdWalk walk{};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (size_t i = 0; i < kDestinationRows && i < count && VmdNextItem(&walk, &at); ++i) {
    auto item = ReadRecord<VmdItem>(file, at);
    char key[32] = {};
    ReadKeyField(file, item.dwKey, key, sizeof key);
    const OptionItem *known = nullptr;
    for (const OptionItem &b : builtin)
      if (b.head.szKey[0] && KeyEquals(b.head.szKey, key)) known = &b;
    if (!known) break;  // its row stays empty, which ends the list
    OptionItem &row = table[i];
    // Key and value come from the known row; the file supplies only the text, and the known row's
    // text fills in when that is empty.
    SetColourRow(row, known->head.szKey, known->head.nValue);
    ReadTextField(file, item.dwText, row.szText, std::size(row.szText));
    if (!row.szText[0]) CopyWideField(row.szText, std::size(row.szText), known->szText);
  }
  // Reports that the section was found, even if its first key was unknown and the list is now
  // empty.
  return 1;
}

void VmdLoadModelDestinationProfiles(VmdFile *file, const ModelInfo *info) {
  // For other Dlg_ColorSetting values the destination tables keep their present rows.
  if (!info || info->Dlg_ColorSetting != 3) return;
  for (int type : {1, 2, 4}) VmdLoadDestinationProfiles(file, type);
}

namespace {
struct ColourListsAtLoad {
  // Runs during static initialisation, so the built-in rows are there before any model is loaded.
  // It stands below g_colourLists because objects in one source file are initialised in the order
  // of their definitions.
  ColourListsAtLoad() { ResetColourLists(); }
} g_colourListsAtLoad;
}  // namespace
