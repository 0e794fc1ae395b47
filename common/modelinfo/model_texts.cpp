/*
 * Keeps one module-wide record of dialog texts, option tables and number limits, filled first with
 * built-in presets and then overlaid from the model file. A static object runs the reset when the
 * module is loaded; the load functions later change the same record in place, section by section.
 * Several of them write into rows the reset has laid out or leave a preset standing, so the reset
 * has to come first. Tables end at an empty row, which is why the fillers zero a table before
 * writing and keep a row free at its end.
 */
#include "model_texts.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <initializer_list>

#include "builtin_options.h"
#include "model_records.h"
#include "model_sections.h"
#include "model_text.h"
#include "table_fillers.h"

namespace {

// Defined ahead of g_resetAtLoad at the end of the file, since objects of one source file are
// initialized in order of definition and the reset writes into this one.
ModelTexts g_texts;

struct RowSpec {
  LONG id;
  const char *key;
  const char16_t *text;
};

template <size_t N>
void SetRows(DisplayStringRow (&table)[N], std::initializer_list<RowSpec> rows) {
  // Clearing first leaves the unused rows and the other control ids of a used row at zero.
  std::memset(table, 0, sizeof table);
  size_t i = 0;
  for (const RowSpec &r : rows) {
    if (i + 1 >= N) break;  // the last row ends the table
    table[i].anControlId[0] = r.id;
    CopyField(table[i].szKey, sizeof table[i].szKey, r.key);
    CopyWideField(table[i].szText, kDisplayStringChars, r.text);
    ++i;
  }
}

// Clears the whole row, so its display text is empty until a load supplies one.
void SetOption(OptionItem &row, const char *key, LONG value) {
  row = {};
  row.head.dwSize = sizeof(OptionItem);
  CopyField(row.head.szKey, sizeof row.head.szKey, key);
  row.head.nValue = value;
  row.head.wIconId = kOptionIconId;
}

template <size_t N>
void SetOptions(OptionItem (&table)[N], std::initializer_list<BuiltinOption> rows) {
  std::memset(table, 0, sizeof table);
  size_t i = 0;
  for (const BuiltinOption &r : rows)
    if (i + 1 < N) SetOption(table[i++], r.key, r.value);
}

// Fills a table from a closed list, keeping the list's own values; as in SetOptions, the last row
// stays empty even when the list is longer than the table.
template <size_t N, size_t M>
void SetClosed(OptionItem (&table)[N], const ClosedOptionList<M> &list) {
  std::memset(table, 0, sizeof table);
  for (size_t i = 0; i < M && i + 1 < N; ++i) SetOption(table[i], list.options[i].key, list.options[i].value);
}

constexpr BuiltinOption kNupOptions[] = {{"Nup_1", 0}, {"Nup_2", 1}, {"Nup_4", 2}, {"Nup_6", 3}, {"Nup_9", 4},
                                      {"Nup_16", 5}};
constexpr BuiltinOption kNupStyleOptions[] = {{"NupStyle_LtoR_TtoB", 0}, {"NupStyle_RtoL_TtoB", 1},
                                           {"NupStyle_TtoB_LtoR", 2}, {"NupStyle_TtoB_RtoL", 3}};

// Packs the options from `first` on to the top of the table. With first = 1, row 0 is "Nup_2" and
// still has value 1, so a row's index is not its value. The loop is bounded by the options, so
// kNupRows must leave room for them and an empty end row.
void SetWideRows(WideOptionRow (&table)[kNupRows], size_t first) {
  std::memset(table, 0, sizeof table);
  for (size_t i = first, j = 0; i < std::size(kNupOptions); ++i, ++j) {
    // The packed rows leave the item unaligned: it is built aside and copied in.
    OptionItem row;
    SetOption(row, kNupOptions[i].key, kNupOptions[i].value);
    // Replaces the size SetOption stored, because the rows of this table are WideOptionRow and not
    // plain items.
    row.head.dwSize = sizeof(WideOptionRow);
    std::memcpy(&table[j].item, &row, sizeof row);
  }
}

// Rows numbered 1..count under keys of `format` (the device overlays' two-digit "DevOvlDevSetting%02zu", the
// per-page lists' "PerPageList%zu"), the number as value; the row after them ends the table.
void SetNumberedOptions(OptionItem *table, size_t count, const char *format, WORD iconId) {
  // Clears count + 1 rows, so the caller's array must be at least that long.
  std::memset(table, 0, (count + 1) * sizeof(OptionItem));
  for (size_t n = 1; n <= count; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, format, n);
    // Number 1 goes to row 0: key "DevOvlDevSetting01" or "PerPageList1", value 1.
    SetOption(table[n - 1], key, static_cast<LONG>(n));
    table[n - 1].head.wIconId = iconId;
  }
}

// One colour list per side: the device's own setting, full colour, then the seven single colours.
template <size_t N>
void SetDeviceOverlayColours(OptionItem (&table)[N], const char *side) {
  static constexpr const char *kColours[] = {"DevSetting", "Full",    "Black",   "Red", "Green",
                                             "Blue",       "Yellow",  "Magenta", "Cyan"};
  // Ties the table's size to the names plus one end row; adding a colour without enlarging the
  // table stops the build.
  static_assert(N == std::size(kColours) + 1);
  std::memset(table, 0, sizeof table);
  // The position in the list is the option's value, so the order matters: for "Surface",
  // "DevOvlSurfaceDevSetting" is 0, "DevOvlSurfaceFull" 1 and "DevOvlSurfaceCyan" 8.
  for (size_t i = 0; i < std::size(kColours); ++i)
    SetOption(table[i], (std::string("DevOvl") + side + kColours[i]).c_str(), static_cast<LONG>(i));
}

template <size_t N>
void SetDeviceOverlayPlacements(OptionItem (&table)[N], const char *side) {
  static constexpr const char *kPlacements[] = {"Placement", "Back", "Front"};
  static_assert(N == std::size(kPlacements) + 1);
  std::memset(table, 0, sizeof table);
  // Again the position is the value: side "Back" gives "DevOvlBackPlacement" 0, "DevOvlBackBack" 1
  // and "DevOvlBackFront" 2.
  for (size_t i = 0; i < std::size(kPlacements); ++i)
    SetOption(table[i], (std::string("DevOvl") + side + kPlacements[i]).c_str(), static_cast<LONG>(i));
}

// The steps that fill the per-page list names and the device overlay dialog's option tables.
void LoadPerPageAndDeviceOverlayTables(VmdFile *file) {
  ModelTexts &t = g_texts;
  VmdFillOptionTable(file, "PerPageSetting", RowsOf(t.perPageListNames), 21);
  VmdFillOptionTable(file, "DevOvlSurfaceSelName", RowsOf(t.devOvlSurfaceNames), 23);
  // The back side has no name section of its own here; the surface section is read a second time
  // for it.
  VmdFillOptionTable(file, "DevOvlSurfaceSelName", RowsOf(t.devOvlBackNames), 23);
  VmdFillOptionTable(file, "DevOvlSurfaceSelColor", RowsOf(t.devOvlSurfaceColor), 23);
  VmdFillOptionTable(file, "DevOvlSurfaceSelPlacement", RowsOf(t.devOvlSurfacePlacement), 23);
  VmdFillOptionTable(file, "DevOvlBackSelColor", RowsOf(t.devOvlBackColor), 23);
  VmdFillOptionTable(file, "DevOvlBackSelPlacement", RowsOf(t.devOvlBackPlacement), 23);
  VmdFillOptionTable(file, "DevOvlPages", RowsOf(t.devOvlPages), 23);
}

// Section, minimum, maximum and scale. The bounds are already multiplied by the scale, the same
// form LoadModelLimits stores, so a maximum of 2500 with scale 10 matches a 250 in the model.
constexpr SectionLimits kBuiltinLimits[kSectionLimitCount] = {
    {"BindShift_Front", 0, 50, 1},        {"BindShift_Back", 0, 50, 1},
    {"ImgShiftPrn_FrontH", -1000, 1000, 10}, {"ImgShiftPrn_FrontV", -1000, 1000, 10},
    {"ImgShiftPrn_BackH", -1000, 1000, 10},  {"ImgShiftPrn_BackV", -1000, 1000, 10},
    {"ImgShiftMFP_FrontH", 0, 2500, 10},  {"ImgShiftMFP_FrontV", 0, 2500, 10},
    {"ImgShiftMFP_FrontI", 0, 2500, 10},  {"ImgShiftMFP_BackH", 0, 2500, 10},
    {"ImgShiftMFP_BackV", 0, 2500, 10},   {"ImgShiftMFP_BackI", 0, 2500, 10},
    {"ImgShiftMFP_FrontO", 0, 500, 10},   {"ImgShiftMFP_BackO", 0, 500, 10},
    {"DivideFinish", 1, 9999, 1},         {"TABImageShift", 100, 150, 1},
    {"PBSpinWidth", 10, 300, 1},          {"TABImageShiftValue", 0, 100, 1},
    {"PIFInsertPage", 1, 20, 1},          {"PIBInsertPage", 1, 20, 1},
};

// Copies `from`'s rows over `to`, row for row, for as many rows as `to` holds.
void CopyRowsOver(WideOptionRow *to, const WideOptionRow *from, size_t fromRows) {
  // The end test looks at the old row before it is overwritten, so the length of `to` is the one
  // it had on entry and its end row is never written.
  for (size_t i = 0; to[i].item.head.szKey[0] && i < fromRows; ++i) to[i] = from[i];
}

// Copies the text alone; key, value and icon of the matching row stay. An empty source text
// empties the row's text too.
void CopyTextByKey(OptionItem *table, const OptionItem &source) {
  for (OptionItem *row = table; row->head.szKey[0]; ++row)
    if (KeyEquals(row->head.szKey, source.head.szKey)) CopyWideField(row->szText, 48, source.szText);
}

// A missing row or an empty text leaves `dest` as it was, which is how a preset such as "Default"
// survives a model that does not name it.
void TakeText(const DisplayStringRow *table, const char *key, WCHAR *dest, size_t capacity) {
  if (const DisplayStringRow *row = FindDisplayRow(table, key); row && row->szText[0])
    CopyWideField(dest, capacity, row->szText);
}

void LoadNup(VmdFile *file) {
  ModelTexts &t = g_texts;
  VmdLoadOptionTable(file, "Nup", RowsOf(t.nup, sizeof(WideOptionRow)), 1);
  // The main table must be loaded before this point, as the three copies take their rows from it.
  CopyRowsOver(t.nupCopies[0], t.nup, kNupRows);
  // Copies 1 and 2 were laid out from "Nup_2" on, so they take the rows after the first; the row
  // count drops by one to stay inside the source.
  CopyRowsOver(t.nupCopies[1], t.nup + 1, kNupRows - 1);
  CopyRowsOver(t.nupCopies[2], t.nup + 1, kNupRows - 1);
  VmdLoadOptionTable(file, "NupStyle", RowsOf(t.nupStyle), 2);
  // The page-order tables hold subsets of the four styles, so texts are matched by key and not by
  // row.
  for (const OptionItem *row = t.nupStyle; row->head.szKey[0]; ++row) {
    CopyTextByKey(t.pageOrderLeftRight, *row);
    CopyTextByKey(t.pageOrderTopBottom, *row);
    CopyTextByKey(t.pageOrderRowsColumns, *row);
  }
}

// The watermark fonts: the table cleared, at most 32 texts in order; the head record's key names the default.
void LoadWatermarkFonts(VmdFile *file) {
  ModelTexts &t = g_texts;
  DWORD entryAt = 0, count = 0;
  // Without the section, the fonts and the default font already in the record stay.
  if (!VmdSectionCount(file, "WM_Font", &entryAt, &count)) return;
  std::memset(t.watermarkFonts, 0, sizeof t.watermarkFonts);
  char headKey[32] = {};
  // Without a head record the key stays empty, and the test in the loop then leaves the default
  // font alone.
  if (DWORD head = VmdHeadRecord(file, entryAt)) ReadKeyField(file, ReadRecord<VmdItem>(file, head).dwKey, headKey, 32);
  VmdWalk walk{};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (DWORD i = 0; i < kWatermarkFonts && VmdNextItem(&walk, &at); ++i) {
    auto item = ReadRecord<VmdItem>(file, at);
    // An unreadable or empty text leaves this row blank; the following fonts still keep their own
    // index.
    ReadTextField(file, item.dwText, t.watermarkFonts[i], 32);
    char key[32] = {};
    ReadKeyField(file, item.dwKey, key, sizeof key);
    // Runs after the text is read because it copies that text. If several items share the head's
    // key, the last one becomes the default.
    if (headKey[0] && KeyEquals(key, headKey)) CopyWideField(t.defaultWatermarkFont, 32, t.watermarkFonts[i]);
  }
}

// Section "Overlay": each item's text in turn labels the empty overlay choice; the last one wins.
void LoadOverlayNoneLabel(VmdFile *file) {
  DWORD entryAt = VmdFindSection(file, "Overlay");
  VmdWalk walk{};
  if (!entryAt || !VmdBeginLinked(file, entryAt, &walk)) return;
  DWORD at = 0;
  // ReadTextField ignores empty or unreadable texts, so such an item does not erase an earlier
  // label, and "<None>" stays when no item has a text.
  while (VmdNextItem(&walk, &at))
    ReadTextField(file, ReadRecord<VmdItem>(file, at).dwText, g_texts.overlayNoneLabel, 32);
}

}  // namespace

// Hands out the live record, not a copy: a later reset or load changes what the caller sees
// through the reference.
ModelTexts &GetModelTexts() { return g_texts; }

// Puts the record back to its presets, dropping whatever an earlier model had loaded.
void ResetModelTexts() {
  ModelTexts &t = g_texts;
  // Zeroing by bytes requires ModelTexts to stay a plain structure; a member with a constructor,
  // such as std::string, would be corrupted here.
  std::memset(&t, 0, sizeof t);
  CopyWideField(t.easySetDefaultName, 32, u"Default");
  CopyWideField(t.easySetUntitledName, 32, u"Untitled");
  SetRows(t.property0, {{100, "Property_0", u""}, {-1, "EasySetDefaults", u""}, {-1, "EasySetUntitled", u""}});
  SetRows(t.createOvlForm, {{-1, "Dlg_CreateOvlForm", u"Create New Overlay Form File"}});
  SetRows(t.importOvlForm, {{-1, "Dlg_ImportOvlForm", u"Import Overlay Form File"}});
  SetRows(t.manageOvlForm, {{-1, "Dlg_ManageOvlForm", u""},
                            {-1, "OvlList_FormName", u"Overlay Name"},
                            {-1, "OvlList_FileName", u"File Name"},
                            {-1, "OvlList_Folder", u"Folder"},
                            {-1, "OvlList_Comment", u"Comment"}});
  SetRows(t.overlayInfo, {{-1, "OvlInfo_FormName", u"Overlay Name:"},
                          {-1, "OvlInfo_FileName", u"File Name:"},
                          {-1, "OvlInfo_Folder", u"Folder:"},
                          {-1, "OvlInfo_Paper", u"Paper Size:"},
                          {-1, "OvlInfo_Orientation", u"Orientation:"},
                          {-1, "OvlInfo_Color", u"Color:"},
                          {-1, "OvlInfo_Resolution", u"Resolution:"},
                          {-1, "OvlInfo_FirstPage", u"FirstPage"},
                          {-1, "OvlInfo_OtherPages", u"OtherPages"}});
  SetRows(t.fontSetting, {{-1, "Dlg_FontSetting", u""}, {-1, "PrinterFontNotUse", u"<Not use>"}});
  // The main table and the first copy list all six options; the other two start at "Nup_2".
  // LoadNup relies on this layout.
  SetWideRows(t.nup, 0);
  SetWideRows(t.nupCopies[0], 0);
  SetWideRows(t.nupCopies[1], 1);
  SetWideRows(t.nupCopies[2], 1);
  SetOptions(t.nupStyle, {kNupStyleOptions[0], kNupStyleOptions[1], kNupStyleOptions[2], kNupStyleOptions[3]});
  SetOptions(t.pageOrderLeftRight, {kNupStyleOptions[0], kNupStyleOptions[1]});
  // The values stay those of the full style list: the rows here are 2 and 3, not 0 and 1.
  SetOptions(t.pageOrderTopBottom, {kNupStyleOptions[2], kNupStyleOptions[3]});
  SetOptions(t.pageOrderRowsColumns, {kNupStyleOptions[0], kNupStyleOptions[1], kNupStyleOptions[2], kNupStyleOptions[3]});
  SetClosed(t.bindingEdgePortrait, kBindingEdgePortrait);
  SetClosed(t.bindingEdgeLandscape, kBindingEdgeLandscape);
  SetClosed(t.overlaySwitch, kOverlaySwitch);
  SetClosed(t.pureBlack, kPureBlack);
  SetClosed(t.printWithBlack, kPrintWithBlack);
  SetClosed(t.blackOverPrint, kBlackOverPrint);
  SetClosed(t.blankRatio, kBlankRatio);
  SetNumberedOptions(t.perPageListNames, kPerPageLists, "PerPageList%zu", kPerPageListIconId);
  SetNumberedOptions(t.devOvlSurfaceNames, kDeviceOverlayNumbers, "DevOvlDevSetting%02zu", kOptionIconId);
  SetNumberedOptions(t.devOvlBackNames, kDeviceOverlayNumbers, "DevOvlDevSetting%02zu", kOptionIconId);
  SetDeviceOverlayColours(t.devOvlSurfaceColor, "Surface");
  SetDeviceOverlayPlacements(t.devOvlSurfacePlacement, "Surface");
  SetDeviceOverlayColours(t.devOvlBackColor, "Back");
  SetDeviceOverlayPlacements(t.devOvlBackPlacement, "Back");
  SetOptions(t.devOvlPages, {{"DevOvlAllPage", 0}, {"DevOvlFirstPage", 1}});
  CopyWideField(t.overlayNoneLabel, 32, u"<None>");
  CopyWideField(t.noPrinterFontLabel, 32, u"<Not use>");
  // The limits are copied because LoadModelLimits overwrites them; the constant table keeps the
  // presets for the next reset.
  std::memcpy(t.limits, kBuiltinLimits, sizeof t.limits);
  CopyWideField(t.windowFont, 32, u"Arial");
  // Same field order as the array in ApplyModelLanguageAndPaper: paper value, width, length, third
  // size, then five fixed numbers. Change both together.
  constexpr LONG kTabPaper[9] = {9, 2100, 2970, 1860, 5, 34, 34, 10, 0};
  std::memcpy(t.tabPaperDefaults, kTabPaper, sizeof kTabPaper);
  // Three rows share control 1130, so they can be told apart by key but not by control id.
  SetRows(t.commonButtons, {{100, "Property_0", u""}, {1130, "ViewPrinter", u"Printer View"},
                            {1130, "ViewPaper", u"Paper View"}, {1130, "ViewQuality", u"Quality View"},
                            {1201, "PrinterInfoBT", u"Printer Info..."}});
}

// Looks a section up without regard to case; nullptr when it is not among the limits. The pointer
// leads into the shared record, so it also shows bounds loaded later.
const SectionLimits *FindSectionLimits(LPCSTR section) {
  for (const SectionLimits &l : g_texts.limits)
    if (l.section && KeyEquals(l.section, section)) return &l;
  return nullptr;
}

// Returns the first row with the key, or nullptr. The table must not be null and needs its end
// row, as nothing else stops the search.
const DisplayStringRow *FindDisplayRow(const DisplayStringRow *table, const char *key) {
  for (const DisplayStringRow *row = table; !EndsDisplayStringTable(*row); ++row)
    if (KeyEquals(row->szKey, key)) return row;
  return nullptr;
}

// Overlays the model's texts on the record. It does not reset first, so what a model leaves out
// keeps its present content, except where a table is cleared below.
void LoadModelDisplayTexts(VmdFile *file, const ModelInfo *info, ModelGeneration generation) {
  (void)info;
  ModelTexts &t = g_texts;
  // The two names are taken only after a successful load, because they are copied out of the rows
  // it has just filled.
  if (VmdLoadDisplayStrings(file, "Property_0", t.property0)) {
    TakeText(t.property0, "EasySetDefaults", t.easySetDefaultName, 32);
    TakeText(t.property0, "EasySetUntitled", t.easySetUntitledName, 32);
  }
  LoadNup(file);
  // The binding-edge lists come only from the model: cleared even without their sections.
  std::memset(t.bindingEdgePortrait, 0, sizeof t.bindingEdgePortrait);
  std::memset(t.bindingEdgeLandscape, 0, sizeof t.bindingEdgeLandscape);
  // Both loads start from emptied tables, so the edge rows set by ResetModelTexts do not outlast
  // this call.
  VmdLoadClosedList(file, kBindingEdgePortrait, t.bindingEdgePortrait);
  VmdLoadClosedList(file, kBindingEdgeLandscape, t.bindingEdgeLandscape);
  VmdLoadDisplayStrings(file, "Dlg_CreateOvlForm", t.createOvlForm);
  VmdLoadDisplayStrings(file, "Dlg_ImportOvlForm", t.importOvlForm);
  VmdLoadDisplayStrings(file, "Dlg_ManageOvlForm", t.manageOvlForm);
  VmdLoadDisplayStrings(file, "Dlg_OverlayInfo", t.overlayInfo);
  LoadOverlayNoneLabel(file);
  VmdLoadClosedList(file, kOverlaySwitch, t.overlaySwitch);
  LoadPerPageAndDeviceOverlayTables(file);
  LoadWatermarkFonts(file);
  VmdLoadClosedList(file, kPureBlack, t.pureBlack);
  VmdLoadClosedList(file, kPrintWithBlack, t.printWithBlack);
  VmdLoadClosedList(file, kBlackOverPrint, t.blackOverPrint);
  if (VmdLoadDisplayStrings(file, "Dlg_FontSetting", t.fontSetting))
    TakeText(t.fontSetting, "PrinterFontNotUse", t.noPrinterFontLabel, 32);
  // The 2012 form skips this section and keeps the blank-ratio rows already in the record.
  if (generation == ModelGeneration::k2016) VmdLoadClosedList(file, kBlankRatio, t.blankRatio);
  // Reads "Property_0" a second time, now for the button rows; the first table has different keys
  // and served the two names above.
  VmdLoadDisplayStrings(file, "Property_0", t.commonButtons);
}

void LoadModelLimits(VmdFile *file) {
  for (SectionLimits &l : g_texts.limits) {
    LONG minimum = 0, maximum = 0;
    // A section that cannot be read keeps both of its bounds.
    if (!VmdReadRangeLimits(file, l.section, &minimum, &maximum)) continue;
    // Scales the file's raw number, not the stored bound, so loading twice does not multiply
    // twice: 250 with scale 10 gives 2500 each time.
    l.minimum = minimum * l.scale;
    l.maximum = maximum * l.scale;
  }
}

void LoadModelShopAndVendor(VmdFile *file) {
  ModelTexts &t = g_texts;
  DWORD entryAt = 0, count = 0;
  if (VmdSectionCount(file, "CnsShop", &entryAt, &count)) {
    VmdListHeader list{};
    DWORD recordAt = 0;
    BYTE record[20] = {};
    // Once the section exists the old value is dropped, so an incomplete record gives 0, while a
    // missing section leaves the value as it was.
    t.consumablesShop = 0;
    if (VmdReadListHeader(file, entryAt + kVmdListHeaderAt, &list) && list.dwItemArray &&
        VmdReadAt(file, &recordAt, 4, list.dwItemArray) == 4 && recordAt &&
        VmdReadAt(file, record, sizeof record, recordAt) == sizeof record)
      t.consumablesShop = record[16];
  }
  // The width of 256 sets the record stride as well (32 + 256 = 288 bytes); with the default of
  // 32, every record after the first would be read from the wrong place.
  VmdForEachPair(
      file, "ConsumSetting",
      [&](const char *name, const char *value) {
        if (KeyEquals(name, "URL")) CopyField(t.consumablesUrl, sizeof t.consumablesUrl, value);
      },
      256);
  VmdForEachPair(
      file, "DLManagerSetting",
      [&](const char *name, const char *value) {
        // Pairs arrive in file order, so a repeated "DLFileName" ends with the last value, cut to
        // the field.
        if (KeyEquals(name, "DLFileName")) CopyField(t.downloadManagerFile, sizeof t.downloadManagerFile, value);
      },
      256);
}

// Picks the window font by the model's language and the tab-paper defaults by the locale's paper.
// Without a record the font is Arial and the tab-paper numbers stay.
void ApplyModelLanguageAndPaper(const ModelInfo *info, LONG localePaperId) {
  ModelTexts &t = g_texts;
  // Written as escapes so that the face name does not depend on the encoding of the source file.
  constexpr char16_t kJapaneseFace[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
  CopyWideField(t.windowFont, 32, info && info->nLanguageId == 0x11 ? kJapaneseFace : u"Arial");
  if (!info || !info->pTabPaperSize) return;
  for (const TabPaperSizeItem *p = info->pTabPaperSize; p->head.szKey[0]; ++p) {
    // The first paper with the locale's value is used; if none matches, the loop runs out and the
    // previous defaults remain.
    if (p->head.nValue != localePaperId) continue;
    // Paper value 1 gets 15, 15 and 5 in the fixed fields; any other gets 34, 34 and 10, as in the
    // preset for paper 9.
    bool small = p->head.nValue == 1;
    const LONG values[9] = {p->head.nValue, p->nWidth, p->nLength, p->nThird, 5,
                            small ? 15 : 34, small ? 15 : 34, small ? 5 : 10, 0};
    std::memcpy(t.tabPaperDefaults, values, sizeof values);
    return;
  }
}

namespace {
// Its constructor runs during static initialization, so the presets are in place even if no model
// file is ever loaded.
struct ResetAtLoad {
  ResetAtLoad() { ResetModelTexts(); }
} g_resetAtLoad;
}  // namespace
