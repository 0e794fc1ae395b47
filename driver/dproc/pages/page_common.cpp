/*
 * Runs the property-sheet pages on one shared dialog procedure and gives them their texts, option
 * lists, default settings and control helpers. DocumentPageProc passes a message through the Easy
 * Set strip, the common commands and the device-data hook before its own switch calls the page's
 * callbacks. The texts, lists and defaults sit in one process-wide PageData, filled from built-in
 * tables on first use and then completed from the model file. A changed control goes through
 * RunChangeCycle, which updates the settings block, runs the constraints, takes back a refused
 * value and tells the sheet. Openers, lookups and My Tab hooks are plain globals that stay null
 * until their setters are called.
 */
#include "page_common.h"

#include "model_generation.h"

#include <commctrl.h>
#include <compstui.h>
#include <openssl/crypto.h>
#include <htmlhelp.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "auto_apply.h"
#include "combo_tips.h"
#include "constraint_engine.h"
#include "constraint_table.h"
#include "default_oemdev.h"
#include "device_data_hooks.h"
#include "devmode.h"
#include "sheet_link.h"
#include "dialog_functions.h"
#include "easyset_strip.h"
#include "oemdev_block.h"
#include "page_availability.h"
#include "page_frame.h"
#include "page_help.h"
#include "page_hints.h"
#include "paper_tables.h"
#include "password_cipher.h"
#include "preview.h"
#include "quality_controls.h"
#include "table_fillers.h"
#include "section_items.h"
#include "settings_helpers.h"
#include "sibling_path.h"
#include "tab_tooltips.h"
#include "vmd_file.h"

namespace {

const char16_t *ModelFile() { return LibraryModelFileName(); }
// The window property that holds the page's frame id. DocumentPageProc sets it on WM_INITDIALOG
// and removes it on WM_DESTROY; PageFrameId reads it in between.
constexpr const char16_t *kFrameIdProperty = u"QvPageFrameId";

// The row starts zeroed and the copy stops one byte short of the field, so the key stays
// terminated and a longer key is cut. Control slots after the first stay 0.
DisplayStringRow Row(LONG id, const char *key) {
  DisplayStringRow row{};
  row.anControlId[0] = id;
  std::strncpy(row.szKey, key, sizeof row.szKey - 1);
  return row;
}

// One text for several controls (the same label on each row of a page).
DisplayStringRow Rows(std::initializer_list<LONG> ids, const char *key) {
  DisplayStringRow row = Row(0, key);
  DWORD i = 0;
  // Ids beyond kDisplayStringIds are dropped without a sign, so a longer list needs a second row
  // with the same key.
  for (LONG id : ids)
    if (i < kDisplayStringIds) row.anControlId[i++] = id;
  return row;
}

// Ties a page id to its section of the model file. PageDisplayStrings hands out a bare pointer
// into rows, so the vector must not grow or shrink once the tables are built.
struct PageTable {
  int pageId;
  const char *section;
  std::vector<DisplayStringRow> rows;
};

// Close each row list with Row(0, ""). Readers get a pointer without a length, so that empty row
// is their one sign of where the table stops.
std::vector<PageTable> MakeTables() {
  return {
      {kBasicsPageId, "Property_1",
       {Row(100, "Prop_Basic"), Row(1001, "PaperSize"), Row(1036, "OutPaperSize"), Row(1178, "Zoom"),
        Row(1227, "ZoomAuto"), Row(1228, "ZoomManual"), Row(1063, "Orientation"), Row(1020, "Portrait"),
        Row(1023, "Landscape"), Row(1008, "InTray"), Row(1005, "MediaType"), Row(1064, "Copies"),
        Row(1014, "Collate"), Row(1018, "Divide"), Row(1136, "OutputMethod"), Row(1285, "UserSetting"),
        Row(1898, "AutoPaperSetting"), Row(1287, "PaperSetting"), Row(1193, "PaperOption1"),
        Row(1194, "PaperOption2"), Row(-1, "CopiesRange"), Row(1032, "Default"), Row(0, "")}},
      {kLayoutPageId, "Property_2",
       {Row(101, "Prop_Layout"), Row(1779, "Nup"), Row(1124, "NupStyle"), Row(1296, "Combination"),
        Row(1065, "DoubleSides"), Row(1128, "BookletSetting"), Row(1049, "BindingEdge"),
        Row(1230, "AdhesiveBind"), Row(1288, "BindingMargin"), Row(1052, "MarginSetting"),
        Row(1291, "ImageShift"), Row(1212, "ShiftSetting"), Row(2306, "TABImageShift"), Row(1289, "Rotate180"),
        Row(1290, "SaveBlankPaper"), Row(1294, "Chapter"), Row(1204, "PrintPosition"), Row(1032, "Default"),
        Row(0, "")}},
      {kQualityPageId, "Property_6",
       {Row(105, "Prop_Quality"), Row(1292, "SelectColor_RB"), Row(1060, "FullColor"), Row(1061, "Grayscale"),
        Row(1832, "SelectColor"), Row(1834, "TwoColors"), Row(1295, "ColorAdjustment"),
        Row(1019, "ColorSetting"), Row(1007, "Color_Detail"), Row(1165, "Resolution"), Row(1304, "Pattern"),
        Row(1299, "ImageCompression"), Row(1298, "GlossyMode"), Row(2347, "EdgeType"), Row(1009, "TonerSave"),
        Row(2355, "PrintWithBlack"), Row(3156, "AutoTrapping"), Row(3157, "BlackOverPrint"),
        Row(2256, "Point4Character"), Row(2258, "DiminBarcode"), Row(1310, "ColorSeparation"),
        Row(1301, "FontSetting"), Row(1032, "Default"), Row(0, "")}},
      {kWatermarksPageId, "Property_4",
       {Row(190, "Prop_WatermarksForms"), Row(1208, "Watermark"), Row(1255, "WatermarkEdit"),
        Row(1205, "Overlay"), Row(1276, "CreateForm"), Row(1279, "OverlayInfo"), Row(3107, "DevOverlayInfo"),
        Row(1164, "CopyProtect"), Row(2113, "DateTime"), Row(2114, "PageNumber"),
        Row(1166, "CopyProtectSetting"), Row(2115, "DateTimeSetting"),
        Row(1202, "HeaderFooter"), Row(1032, "Default"), Row(0, "")}},

      {109, "Property_12",
       {Row(109, "Prop_Finisher"), Row(1026, "Staple"), Row(1029, "HolePunch"), Row(1780, "CenterStaple"),
        Row(1781, "CenterErase"), Row(1177, "OutputTray"), Row(1142, "OutputOrder"), Row(1032, "Default"),
        Row(0, "")}},
      {112, "Property_3",
       {Row(112, "Prop_CoverPage"), Row(1148, "FrontCover"), Row(1150, "BackCover"), Row(1149, "SeparatePage"),
        Row(1214, "OHP_Interleave"), Rows({1308, 1315, 1156, 1321}, "CoverTray"), Row(1032, "Default"),
        Row(0, "")}},
      {800, "Property_MT1",
       {Row(800, "Prop_MyTab1"), Row(811, "EditMyTab"), Row(813, "MyTabHelp"), Row(814, "MyTabNotShow"),
        Row(1032, "Default"), Row(0, "")}},
      {161, "Property_13",
       {Row(161, "Prop_Initialize"), Row(1866, "UserAuthentication"), Row(1867, "UserAuthenticationSetting"),
        Row(1229, "AccountTrack"), Row(1220, "AccountTrackSetting"), Row(1868, "DepartmentPassword"),
        Row(1869, "DepartmentPasswordRange"), Row(1218, "EmailNotify"), Row(1233, "EmailNotificationSetting"),
        Row(1865, "DriverVersion"), Row(0, "")}},
  };
}

// The section's texts into the rows of the same key.
void LoadSectionTexts(VmdFile *file, PageTable &table) {
  // Walks the section once and offers each key to all rows of the table. A match does not stop the
  // inner loop, so two rows with the same key both get the text.
  ForEachSectionItem(file, VmdFindSection(file, table.section), false, [&](const char *key, const WCHAR *text) {
    for (DisplayStringRow &row : table.rows) {
      // The closing row is passed over so that it stays empty. Keys longer than 31 characters are
      // skipped, and the rest match without regard to case.
      if (EndsDisplayStringTable(row) || std::strlen(key) > 31 || _stricmp(row.szKey, key) != 0) continue;
      // Clearing the whole field first means a short text leaves no tail of a longer one, and the
      // copy below, one character short of the field, keeps its terminator.
      std::fill(std::begin(row.szText), std::end(row.szText), 0);
      std::u16string_view t(text);
      std::copy_n(t.begin(), std::min<size_t>(t.size(), kDisplayStringChars - 1), row.szText);
    }
  });
}

// An option table of built-in rows; the last row stays empty and ends it.
template <size_t N>
struct OptionTable {
  OptionItem rows[N + 1] = {};
  // Rows are written from the front and entries past N are dropped. A list shorter than N leaves
  // more zeroed rows behind it, so the table simply ends earlier.
  void Set(std::initializer_list<BuiltinOption> builtin) {
    size_t i = 0;
    for (const BuiltinOption &o : builtin) {
      if (i >= N) break;
      OptionItem &row = rows[i++];
      // The size covers the head and the text room behind it. OptionRowText works out how many
      // characters it may read from this value, so it has to be set even while the text is still
      // empty.
      row.head.dwSize = sizeof row;
      std::strncpy(row.head.szKey, o.key, sizeof row.head.szKey - 1);
      row.head.nValue = o.value;
      row.head.wIconId = kOptionIconId;
    }
  }
};

// The constructor sets keys and stored values, and Load brings in the model file's part. Without a
// model file the lists still work, since FillOptionCombo shows the key of a row that has no text.
struct QualityTables {
  OptionTable<9> colorMatch;
  OptionTable<2> pattern, compression;
  OptionTable<3> edgeType, printBlack;
  OptionTable<2> blackOverPrint;
  QualityTables() {
    colorMatch.Set({{"Color_Auto", 0}, {"Color_Doc", 1}, {"Color_Photo", 2}, {"Color_Presen", 3}, {"Color_DTP", 4},
                    {"Color_Web", 5}, {"Color_CAD", 6}, {"Color_ICM", 7}, {"Color_Custom", 8}});
    pattern.Set({{"Pattern_Fine", 0}, {"Pattern_Coarse", 1}});
    // Takes just the first two rows of kCompressionModeTable; rows added to that table later would
    // not appear here by themselves.
    compression.Set({{kCompressionModeTable[0].key, kCompressionModeTable[0].value},
                     {kCompressionModeTable[1].key, kCompressionModeTable[1].value}});
    edgeType.Set({kEdgeTypes[0], kEdgeTypes[1], kEdgeTypes[2]});
    printBlack.Set({kPrintWithBlack.options[0], kPrintWithBlack.options[1], kPrintWithBlack.options[2]});
    blackOverPrint.Set({kBlackOverPrint.options[0], kBlackOverPrint.options[1]});
  }
  void Load(VmdFile *file) {
    VmdLoadOptionTable(file, "ColorSetting", RowsOf(colorMatch.rows), 1);
    VmdFillOptionTable(file, "Pattern", RowsOf(pattern.rows), 1);
    VmdFillOptionTable(file, "ImageCompression", RowsOf(compression.rows), 1);
    VmdLoadOptionTable(file, "EdgeType_op", RowsOf(edgeType.rows), 1);
    VmdLoadOptionTable(file, kPrintWithBlack.section, RowsOf(printBlack.rows), 1);
    VmdFillOptionTable(file, kBlackOverPrint.section, RowsOf(blackOverPrint.rows), 1);
  }
};

// The Watermarks/Forms page's overlay pages and placement rows: built-in values with the model's texts.
struct OverlayTables {
  OptionTable<5> pages;
  OptionTable<2> placement;
  OverlayTables() {
    // The numbers are the values kept in the settings, not positions in the list: the last row
    // holds 0. Combos find their item by value, so the rows can be reordered but not renumbered.
    pages.Set({{"Ovl_AllPage", 2}, {"Ovl_FirstPage", 3}, {"Ovl_EvenPage", 4}, {"Ovl_OddPage", 5},
               {"Ovl_FirstPageOnly", 0}});
    placement.Set({{"Ovl_Back", 0}, {"Ovl_Front", 1}});
  }
  void Load(VmdFile *file) {
    VmdFillOptionTable(file, "Ovl_Pages", RowsOf(pages.rows), 1);
    VmdFillOptionTable(file, "Ovl_Placement", RowsOf(placement.rows), 1);
  }
};

// One instance serves all pages and stays in place after it is filled. The accessors below return
// pointers and references into it, which callers must neither free nor write through.
struct PageData {
  std::once_flag once;
  std::vector<PageTable> tables;
  OEMDEV defaults{};
  QualityTables quality;
  OverlayTables overlay;
};

PageData &Data() {
  static PageData data;
  // Concurrent first callers wait here until one of them has filled the data. Leaving early
  // because the model file did not open still counts as done: the built-in keys and values stay in
  // use and the file is not tried again.
  std::call_once(data.once, [] {
    data.tables = MakeTables();
    // The template gives the block a complete starting state. The process default, when there is
    // one, then replaces it as a whole, and this copy is taken just once.
    data.defaults = GetOEMDevTemplate();
    if (const OEMDEV *given = GetDevModeModel().defaultBlock) data.defaults = *given;
    std::u16string path = ModuleSiblingPath(LinkedModule(), ModelFile());
    VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (!file) return;
    for (PageTable &t : data.tables) LoadSectionTexts(file, t);
    data.quality.Load(file);
    data.overlay.Load(file);
    if (!GetDevModeModel().defaultBlock) {
      // The library's start-up keeps the process default; until it runs, the pages build the model's own.
      if (ModelInfo *info = BuildModelInfo(file)) {
        // The model information is needed for this one build and is freed right after it.
        // PageModel gets its model elsewhere, so no pointer to this one is kept here.
        BuildDefaultOEMDev(file, info, &data.defaults, 1, nullptr, nullptr, nullptr);
        FreeModelInfo(info);
      }
    }
    VmdCloseFile(file);
  });
  return data;
}

bool On(LONG v) { return v != 0; }

}  // namespace

// Prefers the process's own model and otherwise has the constraint tables set up and uses theirs.
// The result can be null; IsPageControlAvailable then treats all controls as available.
const ModelInfo *PageModel() {
  if (const ModelInfo *info = GetDevModeModel().info) return info;
  EnsureConstraintTables();
  return ProcessConstraintTable().pModel;
}

// The reference stays valid because it points into the static PageData. CopyDefaultFields compares
// and copies from this same block.
const OEMDEV &PageDefaultBlock() { return Data().defaults; }

OEMDEV SheetDefaultBlock(const SheetContext *ctx) {
  OEMDEV d{};
  // The printer's stored default wins. When it cannot be read, the whole block is replaced, so
  // nothing that a failed read may have written is left in the result.
  if (!ReadDefaultOEMDev(GetSheetPrinter(ctx), &d)) d = PageDefaultBlock();
  return d;
}

// Returns the first row of a table that an empty row ends. The pointer belongs to PageData, and a
// value outside the listed ones gives null.
const OptionItem *QualityOptionTable(QualityList list) {
  QualityTables &q = Data().quality;
  switch (list) {
    case QualityList::kColorMatch: return q.colorMatch.rows;
    case QualityList::kPattern: return q.pattern.rows;
    case QualityList::kCompression: return q.compression.rows;
    case QualityList::kEdgeType: return q.edgeType.rows;
    case QualityList::kPrintBlack: return q.printBlack.rows;
    case QualityList::kBlackOverPrint: return q.blackOverPrint.rows;
  }
  return nullptr;
}

const OptionItem *OverlayOptionTable(OverlayList list) {
  OverlayTables &o = Data().overlay;
  // Any list other than kPages gets the placement rows, so a new OverlayList value needs its own
  // branch here.
  return list == OverlayList::kPages ? o.pages.rows : o.placement.rows;
}

BOOL SheetSpoolsEmf(const SheetContext *ctx) {
  const DeviceOptionBlock *options = ctx ? GetSheetDeviceOptions(ctx) : nullptr;
  if (!options) return FALSE;
  SHORT emf = 0;
  // The field is copied out byte by byte, so the read does not depend on its being aligned within
  // the option block.
  std::memcpy(&emf, reinterpret_cast<const BYTE *>(options) + offsetof(DeviceOptionBlock, EMFSpool), sizeof emf);
  return emf != 0;
}

BOOL RunsOnVistaOrLater() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  // A program without a matching manifest may be told 6.2 on newer Windows versions, which still
  // passes this test. A failed call counts as an older system.
  return GetVersionExW(&v) && v.dwMajorVersion >= 6;
}

// Uses the library set for the process, or else loads a sibling of this module whose name differs
// in the last letter before the extension: abcU.dll leads to abcS.dll. The load is tried once, and
// a null result is remembered as well.
HINSTANCE PageTemplateLibrary() {
  if (HINSTANCE given = GetDialogTemplateLibrary()) return given;
  static HINSTANCE loaded = [] {
    WCHAR own[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(LinkedModule(), own, MAX_PATH);
    // A failed call returns a length of 0, which gives an empty path. The search for a dot then
    // finds nothing and the result is null.
    std::u16string path(own, n);
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) return HINSTANCE(nullptr);
    // For a name ending in abcU.dll this overwrites the U, the character just before the last dot.
    // The test above makes sure that such a character exists.
    path[dot - 1] = u'S';
    return LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  }();
  return loaded;
}

namespace {
// Stands in for sub-dialogs that have no procedure of their own. It ends with 1 for OK and 2 for
// Cancel and stores nothing. TRUE on WM_INITDIALOG lets Windows place the first focus.
INT_PTR CALLBACK PlainSubDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 2);
    return TRUE;
  }
  return FALSE;
}
SubDialogLookup g_subDialogs = nullptr;
}  // namespace

// The lookup is asked at each OpenSubDialog call, so a new one works from the next dialog on, and
// null brings back the plain procedure.
void SetSubDialogLookup(SubDialogLookup lookup) { g_subDialogs = lookup; }

namespace {
MiddleServerOpener g_middleServer = nullptr;
ColorSettingOpener g_colorSetting = nullptr;

// A dialog the library's opener runs for the page, the sheet's changed flag set around it; -1 without one.
INT_PTR OpenThroughOpener(HWND page, INT_PTR (*opener)(HWND, const SheetContext *)) {
  if (!opener) return -1;
  const SheetContext *ctx = GetSheetContext(page);
  SetSheetChanged(ctx, 1);
  const INT_PTR r = opener(page, ctx);
  // The flag goes back to 0 whatever the dialog answered; a caller that has to report a change
  // does so itself from the returned result.
  SetSheetChanged(ctx, 0);
  return r;
}
}  // namespace

void SetColorSettingOpener(ColorSettingOpener opener) { g_colorSetting = opener; }
INT_PTR OpenColorSettingFromPage(HWND page) { return OpenThroughOpener(page, g_colorSetting); }

void SetMiddleServerOpener(MiddleServerOpener opener) { g_middleServer = opener; }
INT_PTR OpenMiddleServerFromPage(HWND page) { return OpenThroughOpener(page, g_middleServer); }

namespace {
CopyGuardRowsSource g_copyGuardRows = nullptr;
}  // namespace

void SetCopyGuardRows(CopyGuardRowsSource source) { g_copyGuardRows = source; }

// Null means that no source has been set, or that the source itself has no rows, so callers must
// test the result.
const OptionItem *CopyGuardRows() { return g_copyGuardRows ? g_copyGuardRows() : nullptr; }

// Decrypts a copy of the stored field and returns just the number of characters, not the text. A
// field whose clear text is "abcd" gives 4. A null field, a cipher length of 0 or less, or one
// longer than the field gives 0.
LONG StoredPasswordLength(const SheetContext *ctx, const BYTE *field, size_t size, SHORT cipherLength) {
  if (!field || cipherLength <= 0 || size_t(cipherLength) > size) return 0;
  // The stored field itself must stay encrypted, so the work is done on a copy, with one zero byte
  // added behind it.
  std::vector<BYTE> work(field, field + size);
  work.push_back(0);
  const DWORD n = DecryptPassword(qv::cipher::UiCipherSettings(), GetSheetPrinter(ctx), work.data(),
                                  DWORD(cipherLength), DWORD(size));
  // The count stops at the first zero byte and goes no further than what the decryption reported
  // or the field's own size, whichever is smaller.
  const LONG length = LONG(strnlen(reinterpret_cast<const char *>(work.data()), std::min<size_t>(n, size)));
  // Wipes the clear text before the vector gives its memory back. An ordinary memset could be
  // optimised away here, as nothing reads the buffer afterwards. The length must be taken before
  // this.
  OPENSSL_cleanse(work.data(), work.size());
  return length;
}

// Runs a sub-dialog from the template library with the sheet's changed flag set while it is up.
// The sheet context travels as the dialog's start parameter, and a template the lookup does not
// know gets PlainSubDialogProc.
INT_PTR OpenSubDialog(HWND page, int templateId) {
  const SheetContext *ctx = GetSheetContext(page);
  SetSheetChanged(ctx, 1);
  DLGPROC procedure = g_subDialogs ? g_subDialogs(templateId) : nullptr;
  const INT_PTR r = MyDialogBox(PageTemplateLibrary(), page, templateId,
                                procedure ? procedure : PlainSubDialogProc, reinterpret_cast<LPARAM>(ctx));
  SetSheetChanged(ctx, 0);
  return r;
}

// Null means the page has no table here, and InitDocumentPage then leaves the texts of the dialog
// template as they are.
const DisplayStringRow *PageDisplayStrings(int pageId) {
  for (const PageTable &t : Data().tables)
    if (t.pageId == pageId) return t.rows.data();
  return nullptr;
}

// Answers in a fixed order: the colour detail button, then the common rules, then the
// Watermarks/Forms groups. A control that none of them names, or any control while no model is
// known, counts as available.
BOOL IsPageControlAvailable(const SheetContext *ctx, int pageId, int controlId) {
  const ModelInfo *m = PageModel();
  if (!m) return TRUE;
  // The colour-matching detail button exists when the model's colour-matching list offers ICM or the custom
  // setting, the two choices it opens a dialog for.
  if (pageId == kQualityPageId && (controlId == 1007 || controlId == 1119)) {
    bool offered = false;
    ForEachOptionRow(QualityOptionTable(QualityList::kColorMatch), [&](const OptionItemHead &row, const WCHAR *) {
      offered = offered || std::strncmp(row.szKey, "Color_ICM", 32) == 0 || std::strncmp(row.szKey, "Color_Custom", 32) == 0;
    });
    return offered;
  }
  // The common rules go first, so the switch below is reached just for ids they do not cover. An
  // id added to those rules makes its case below idle.
  if (IsRuledPageControl(controlId)) return IsControlAvailableFor(m, ctx, controlId);
  // The Watermarks/Forms page's own groups, which the common rules do not name.
  if (pageId == kWatermarksPageId) {
    switch (controlId) {
      case 1205: case 1219: case 1279: case 1326: case 1272: case 1275: return On(m->Overlay);
      // Form creation and the form summary exist only for forms kept as files on this computer.
      case 1276: case 3106: return On(m->Overlay) && (m->Overlay_DlgType == 1 || m->Overlay_DlgType == 2);
      // These need dialog type 2 exactly. With Overlay on and type 1, control 1276 above is
      // available while 3107 here is not.
      case 3103: case 3104: case 3105: case 3107: return On(m->Overlay) && m->Overlay_DlgType == 2;
      case 1164: case 1166: case 3175: return On(m->CopyProtect);
      case 2113: case 2114: case 2115: return On(m->DateTimePage);
      case 1202: case 2116: return On(m->HeaderFooter);
    }
  }
  return TRUE;
}

// ---- Option combos ----

void ForEachOptionRow(const void *list, const std::function<void(const OptionItemHead &, const WCHAR *)> &visit) {
  // A row's text lies directly behind its head. When the size covers no more than the head there
  // is no text, and the visitor gets an empty string instead of a pointer to the next row.
  ForEachOptionHead(list, [&](const OptionItemHead &head, const BYTE *at) {
    visit(head, head.dwSize > sizeof head ? reinterpret_cast<const WCHAR *>(at + sizeof head) : u"");
  });
}

int AddComboItem(HWND page, int comboId, const WCHAR *text, LONG value) {
  // The index returned must be used for the value, since a sorted combo may insert the text
  // anywhere. A failed add returns a negative number, which is passed on and leaves no value set.
  const LRESULT i = SendDlgItemMessageW(page, comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (i >= 0) SendDlgItemMessageW(page, comboId, CB_SETITEMDATA, WPARAM(i), LPARAM(value));
  return int(i);
}

std::u16string OptionRowText(const OptionItemHead &head, const WCHAR *text) {
  // The room for text is the row size less the head, in characters: 20 bytes behind the head allow
  // 10. The text may fill that room without a terminator, so the size is the limit. The row must
  // be at least as large as its head.
  const size_t capacity = std::min<size_t>((head.dwSize - sizeof head) / sizeof(WCHAR), kDisplayStringChars - 1);
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return std::u16string(text, n);
}

// Rebuilds the list with each option's value as item data, which the selection helpers and
// DrawOptionComboItem depend on. A row without text shows its key. Clearing the combo also drops
// its selection, so the caller has to select again afterwards.
void FillOptionCombo(HWND page, int comboId, const void *list) {
  if (!GetDlgItem(page, comboId)) return;
  SendDlgItemMessageW(page, comboId, CB_RESETCONTENT, 0, 0);
  ForEachOptionRow(list, [&](const OptionItemHead &head, const WCHAR *text) {
    std::u16string shown = OptionRowText(head, text);
    if (shown.empty())
      for (size_t i = 0; i < kOptionKeyChars && head.szKey[i] && i < kDisplayStringChars - 1; ++i)
        shown += static_cast<WCHAR>(static_cast<unsigned char>(head.szKey[i]));
    AddComboItem(page, comboId, shown.c_str(), head.nValue);
  });
  FitDroppedList(page, comboId);
}

int TextWidth(HWND control, const std::u16string &text) {
  HDC dc = GetDC(control);
  // A fresh device context carries the system font, so the control's own font is selected before
  // measuring. The earlier font goes back in before the context is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return extent.cx;
}

void FitDroppedList(HWND page, int comboId) {
  HWND combo = GetDlgItem(page, comboId);
  if (!combo) return;
  int widest = 0;
  for (int i = 0, n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
    // An error comes back as -1 and is raised to 0, so the buffer always has room for at least the
    // terminator.
    std::u16string text(size_t(std::max<LRESULT>(SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0), 0)) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    // The length reported beforehand may be larger than the real text, so the string is cut at its
    // terminator; otherwise the padding would be measured too.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    widest = std::max(widest, TextWidth(combo, text));
  }
  // A row's text starts after the restricted-row icon and keeps a small margin before the scroll bar.
  constexpr int kIconRoom = 20, kMargin = 6;
  // With a widest text of 150 and a scroll bar of 17 pixels this asks for 20 + 150 + 6 + 17 = 193.
  // Windows does not make the list narrower than the combo itself.
  SendMessageW(combo, CB_SETDROPPEDWIDTH, WPARAM(kIconRoom + widest + kMargin + GetSystemMetrics(SM_CXVSCROLL)), 0);
}

// Selects the first item that carries the value. Setting the selection this way sends no change
// notification, so RunChangeCycle can put an old value back without starting another cycle.
BOOL SelectComboValue(HWND page, int comboId, LONG value) {
  HWND combo = GetDlgItem(page, comboId);
  if (!combo) return FALSE;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (LONG(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)) == value) {
      SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
      return TRUE;
    }
  // A value missing from the list leaves the combo blank instead of keeping an unrelated item
  // selected.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(-1), 0);
  return FALSE;
}

// On FALSE, for a missing combo or one with no selection, *value is left untouched, so callers
// must check the result or set a start value.
BOOL SelectedComboValue(HWND page, int comboId, LONG *value) {
  HWND combo = GetDlgItem(page, comboId);
  if (!combo) return FALSE;
  const LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (i < 0) return FALSE;
  *value = LONG(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0));
  return TRUE;
}

void DrawOptionComboItem(const DRAWITEMSTRUCT *item, const void *list) {
  if (!item) return;
  FillItemBackground(item);
  if (item->itemID != UINT(-1)) {
    // CB_GETLBTEXT takes no buffer size, so the array has to be large enough. FillOptionCombo adds
    // at most kDisplayStringChars - 1 characters, which leaves ample room.
    WCHAR text[kDisplayStringChars * 2] = {};
    SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    UINT icon = 0;
    ForEachOptionRow(list, [&](const OptionItemHead &head, const WCHAR *) {
      // The row is found again by value, so the list must be the one the combo was filled from.
      // Its conflict mark is read at drawing time, so a repaint shows the latest constraint result
      // without refilling.
      if (head.nValue == LONG(item->itemData) && head.bConflict) icon = head.wIconId;
    });
    DrawIconText(item, icon, text);
  }
  if ((item->itemState & ODS_FOCUS) || item->itemID == UINT(-1)) DrawItemFocusRect(item);
}

// ---- Page window, hints and notification ----

int RunPageConstraints(HWND page, int controlId) {
  // RunChangeCycle compares the result with kConstraintDeclined and kConstraintWarned.
  // FinishDefault passes control 0, as no single control stands behind its change.
  const int r = DoConstraints(0, page, reinterpret_cast<LPARAM>(PageTooltipWindow(page)), controlId, -1);
  // What the pass decided shows at once: the icons beside restricted controls and the hint line.
  PlaceDialogStopIcons(page);
  ShowDialogHint(page, GetSheetContext(page), PageFrameId(page), TRUE);
  return r;
}

// Gives 0 while the property is not set; InitDocumentPage then falls back to the page id.
int PageFrameId(HWND page) { return int(reinterpret_cast<INT_PTR>(GetPropW(page, kFrameIdProperty))); }

void NotifyPageChanged(HWND page) {
  // A page hosted inside My Tab is My Tab's child dialog: the sheet hears of the change from My Tab's page.
  HWND root = GetAncestor(page, GA_ROOT), own = page;
  while (own && GetParent(own) && GetParent(own) != root) own = GetParent(own);
  // The sheet knows just its direct children as pages. For an ordinary page that is the page
  // itself; for one hosted in My Tab the climb above ends at the My Tab page, and that handle is
  // the one reported.
  SendMessageW(own ? GetParent(own) : GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(own ? own : page), 0);
  // A changed setting leaves the Easy Set it came from.
  MarkEasySetUntitled(page, GetSheetContext(page));
}

// Compares names without regard to case and within the field's size, so a name that fills its
// field needs no terminator. No list or no feature name means nothing is fixed.
bool IsSheetSettingFixed(const SheetContext *ctx, const char *feature) {
  const FixedSettingsList *fixed = SheetFixedSettings(GetSheetUiState(ctx));
  if (!fixed || !feature) return false;
  // The packed list's count is copied out before it is clamped (a reference to it would be misaligned).
  const LONG stored = fixed->nCount;
  // Keeps the loop inside the array whatever was stored: -3 becomes 0, and a count above
  // kFixedSettingsMax becomes that maximum.
  const LONG count = std::clamp<LONG>(stored, 0, LONG(kFixedSettingsMax));
  for (LONG i = 0; i < count; ++i)
    if (_strnicmp(fixed->aItems[i].szFeature, feature, sizeof fixed->aItems[i].szFeature) == 0) return true;
  return false;
}

void NotifyDialogAccepted(HWND page) {
  // While the settings are locked, closing a dialog with OK must not mark the sheet as changed.
  if (IsSettingsEditable(GetSheetContext(page))) NotifyPageChanged(page);
}

// Windows looks at this value only if the dialog procedure returns nonzero for the message, so a
// page's validate callback must also return nonzero to keep the page active.
void RejectPageChange(HWND page) { SetWindowLongPtrW(page, DWLP_MSGRESULT, 1); }

void FocusSheetTabs(HWND page) {
  HWND sheet = GetParent(page);
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  // Posted, not sent, so the focus moves after the sheet has finished activating the page. TRUE
  // says that the first parameter is a window handle.
  if (tab) PostMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tab), TRUE);
}

void ApplyLockList(HWND page, const SheetContext *ctx, const int *ids, size_t count) {
  // With editable settings this does nothing, and it does not enable anything again. Code that
  // enables controls therefore has to run before it.
  if (IsSettingsEditable(ctx)) return;
  for (size_t i = 0; i < count; ++i)
    if (HWND c = GetDlgItem(page, ids[i])) EnableWindow(c, FALSE);
}

// Changes whether the control is enabled, not whether it is shown. A control hidden by its own
// style is disabled even when enable is TRUE, so the keyboard cannot reach it.
void ShowControl(HWND page, int controlId, BOOL enable) {
  // The control's own visibility: at activation the page itself is not shown yet.
  if (HWND c = GetDlgItem(page, controlId))
    EnableWindow(c, enable && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) != 0);
}

void ShowAvailable(HWND page, int controlId, BOOL available) {
  HWND c = GetDlgItem(page, controlId);
  if (!c) return;
  ShowDlgItem(page, controlId, available);
  // Remembered, so the stop-icon placement after a constraint pass does not bring the control back.
  if (available) RemovePropW(c, kUnavailableControlProperty);
  else SetPropW(c, kUnavailableControlProperty, reinterpret_cast<HANDLE>(1));
}

// Hides and marks the controls the model lacks. For an available one just the mark is removed and
// its visibility is left alone, since the page may have hidden it for a reason of its own.
void HideUnavailable(HWND page, const SheetContext *ctx, int pageId, std::initializer_list<int> ids) {
  for (int id : ids) {
    if (IsPageControlAvailable(ctx, pageId, id)) {
      if (HWND c = GetDlgItem(page, id)) RemovePropW(c, kUnavailableControlProperty);
      continue;
    }
    ShowAvailable(page, id, FALSE);
  }
}

// One byte reads as unsigned and two bytes as signed: a byte of 0xFF gives 255, a short of 0xFFFF
// gives -1. Any other width is taken as four bytes. Copying avoids misaligned reads.
LONG BlockField::get() const {
  switch (width) {
    case 1: return *static_cast<const BYTE *>(at);
    case 2: { SHORT v; std::memcpy(&v, at, 2); return v; }
    default: { LONG v; std::memcpy(&v, at, 4); return v; }
  }
}

// A value too large for the width is cut: 300 stored in one byte reads back as 44. The method is
// const because it changes the block that at points to, not the BlockField.
void BlockField::set(LONG v) const {
  switch (width) {
    case 1: *static_cast<BYTE *>(at) = static_cast<BYTE>(v); break;
    case 2: { SHORT s = static_cast<SHORT>(v); std::memcpy(at, &s, 2); break; }
    default: std::memcpy(at, &v, 4); break;
  }
}

// Takes one user change from control to settings. With an old value of 1 and a new 3 that the
// constraints decline, the field returns to 1, show resets the control, and neither followUp nor
// the sheet's notification runs. A read that yields nothing ends the cycle with 0.
INT_PTR RunChangeCycle(HWND page, int controlId, const ChangeStep &step) {
  const LONG old = step.field.get();
  if (!step.read()) return 0;
  if (step.constraints) {
    const int r = RunPageConstraints(page, controlId);
    // A warned change is taken back just like a declined one. The field is restored before show
    // runs, because show draws the control from the field.
    if (r == kConstraintDeclined || r == kConstraintWarned) {
      step.field.set(old);
      if (step.show) step.show();
    }
  }
  // Compared after the constraint pass, so choosing the same value again, or having the new one
  // refused, does not mark the sheet as changed.
  if (step.field.get() != old) {
    if (step.followUp) step.followUp();
    NotifyPageChanged(page);
  }
  // Runs even after a refusal, so the enabled states and the preview match the block as the
  // constraint pass left it.
  if (step.states) step.states();
  RepaintPreview(page);
  return 1;
}

void ShowCheck(HWND page, int id, LONG on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

INT_PTR CheckBoxChange(HWND page, int id, BlockField field, std::function<void()> followUp,
                       std::function<void()> states) {
  // The lambdas hold copies of the field, which point to the same place in the settings, so read
  // and show work on one value. Checked stores 1 and any other state 0.
  return RunChangeCycle(page, id,
                        {field, [=] { field.set(IsDlgButtonChecked(page, id) == BST_CHECKED); return true; },
                         [=] { ShowCheck(page, id, field.get()); }, std::move(followUp), std::move(states)});
}

INT_PTR OptionComboChange(HWND page, int id, BlockField field, std::function<void()> followUp,
                          std::function<void()> states) {
  return RunChangeCycle(page, id,
                        {field,
                         [=] {
                           LONG v = 0;
                           // With nothing selected the field stays as it was, and the cycle stops
                           // before the constraints.
                           if (!SelectedComboValue(page, id, &v)) return false;
                           field.set(v);
                           return true;
                         },
                         [=] { SelectComboValue(page, id, field.get()); }, std::move(followUp), std::move(states)});
}

namespace {
// An option that is not found counts as unmarked, the same as one without a conflict.
bool OptionMarked(const WCHAR *feature, const char *key) {
  const OptionItemHead *o = FindOptionItem(feature, key);
  return o && o->bConflict != 0;
}
}  // namespace

// My Tab state is recognised by its first four bytes. They are compared as raw bytes, so no
// terminator is needed, and a missing context or state means FALSE.
BOOL IsInMyTab(const SheetContext *ctx) {
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  return ui && ui->myTabState && std::memcmp(ui->myTabState, "VQMT", 4) == 0;
}

// TRUE while the Booklet row carries no conflict mark, and also when there is no such row.
BOOL NoBookletOption() { return !OptionMarked(u"DoubleSides", "Booklet"); }

// One marked row among 2x2, 3x3 and 4x4 is enough for FALSE.
BOOL NoPosterNupOption() {
  for (const char *key : {"2x2", "3x3", "4x4"})
    if (OptionMarked(u"Nup_op", key)) return FALSE;
  return TRUE;
}

// Each pair is an offset and a size within OEMDEV. The result tells whether any byte differed, and
// FinishDefault uses it to skip the constraints and the notification when the settings already had
// their defaults.
bool CopyDefaultFields(OEMDEV &block, std::initializer_list<std::pair<size_t, size_t>> fields) {
  const BYTE *from = reinterpret_cast<const BYTE *>(&PageDefaultBlock());
  BYTE *to = reinterpret_cast<BYTE *>(&block);
  bool changed = false;
  for (const auto &[at, size] : fields) {
    // A range reaching past the end of the block is skipped, as is one that already equals the
    // default.
    if (at + size > sizeof(OEMDEV) || std::memcmp(to + at, from + at, size) == 0) continue;
    std::memcpy(to + at, from + at, size);
    changed = true;
  }
  return changed;
}

void FinishDefault(HWND page, bool changed) {
  if (!changed) return;
  RunPageConstraints(page, 0);
  NotifyPageChanged(page);
}

namespace {

// The paper tables part of the frame: built on WM_INITDIALOG, freed on WM_DESTROY.
void PagePaperTables(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) InitSheetPaperTables(page, message, wParam, reinterpret_cast<SheetContext *>(lParam));
  else if (message == WM_DESTROY) FreeSheetPaperTables(page, lParam);
}

}  // namespace

namespace {
const PageMyTabHooks *g_myTabHooks = nullptr;
}  // namespace

// The pointer itself is kept, so the hooks must outlive the pages that use them. Once set,
// collect, contextMenu and release are called without a test, so all three have to be filled in.
void SetPageMyTabHooks(const PageMyTabHooks *hooks) { g_myTabHooks = hooks; }

// The shared procedure behind the pages. A DocumentPage must supply init, command, itemHeight,
// drawItem, validate and refresh, which are called untested; apply, destroy and fieldHeight may be
// empty.
INT_PTR DocumentPageProc(const DocumentPage &p, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  const int frameId = p.frameId ? p.frameId : p.pageId;
  if (message == WM_INITDIALOG) {
    // The 2012 library's pages apply an imported setting once, before anything else.
    if (LibraryGeneration() == ModelGeneration::k2012)
      AutoApplyPropertySheetOnce(page, wParam, reinterpret_cast<const SheetContext *>(lParam));
    InitSheetTabTooltips(page);
    SetEasySetTemplateSource(PageTemplateLibrary);
  }
  // The Easy Set strip.
  CommonPageProc(page, message, wParam, lParam);
  // The view toggle, the printer-information button and the preview scrolling, and the sheet's paper tables,
  // in the page's order; then the device-data hook, whose handled answer ends the message.
  if (p.paperTablesFirst) PagePaperTables(page, message, wParam, lParam);
  HandleCommonPageCommand(p.pageId, page, message, wParam, lParam);
  if (!p.paperTablesFirst) PagePaperTables(page, message, wParam, lParam);
  INT_PTR hooked = 0;
  // A message the hook has handled does not reach the switch, so none of the page's own callbacks
  // run for it.
  if (OfferPageMessage(frameId, page, message, wParam, lParam, &hooked)) return hooked;
  ComboTipPreProc(page, message, wParam, lParam);
  // Once per sheet: a device that checks users while no user is set.
  if (message == WM_INITDIALOG) WarnIfAuthenticationNotSet(page, wParam, reinterpret_cast<const SheetContext *>(lParam));
  // The sheet context is stored in DWLP_USER by InitDocumentPage. Controls can send messages
  // before that, so the cases that need the sheet test this first.
  const bool bound = GetWindowLongPtrW(page, DWLP_USER) != 0;
  switch (message) {
    case WM_INITDIALOG:
      // Set before the page's init, because the hint line and the constraint pass started from
      // there look up the frame id.
      SetPropW(page, kFrameIdProperty, reinterpret_cast<HANDLE>(INT_PTR(frameId)));
      // InitDocumentPage is evaluated first, as an argument, so the page is bound to its sheet and
      // has its texts and tooltips before its own init runs.
      p.init(page, InitDocumentPage(page, p.pageId, lParam));
      if (g_myTabHooks) g_myTabHooks->collect(page, GetSheetContext(page), p.pageId);
      // Returning 0 here tells Windows not to set the default focus itself.
      return 0;
    case WM_CONTEXTMENU: {
      if (!bound) return 0;
      HWND window = reinterpret_cast<HWND>(wParam);
      // Screen positions left of or above the main monitor are negative, so both halves are read
      // as signed: 0xFFF6 means -10, not 65526.
      if (g_myTabHooks &&
          g_myTabHooks->contextMenu(page, p.pageId, window, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}))
        return 1;
      // Not taken for My Tab: the control's help.
      return window && window != page && ShowHelpTopic(page, DocumentPageHelpId(p.pageId, GetDlgCtrlID(window)));
    }
    case WM_HELP: {
      const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
      return bound && info && ShowHelpTopic(page, DocumentPageHelpId(p.pageId, info->iCtrlId));
    }
    case WM_DESTROY:
      // The hook is released first, while the page's own data, tooltip window and frame id are
      // still there for it to use.
      if (g_myTabHooks) g_myTabHooks->release(page, GetSheetContext(page), p.pageId);
      if (p.destroy) p.destroy(page);
      DestroyPageTooltipWindow(page);
      ForgetHintLayout(page);
      RemovePropW(page, kFrameIdProperty);
      return p.destroyResult;
    case WM_MEASUREITEM: {
      auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
      // The selection field (item -1) keeps the combo's own height unless the page gives it one.
      if (m->CtlType == ODT_COMBOBOX && m->itemID == UINT(-1)) {
        const UINT field = p.fieldHeight ? p.fieldHeight(m->CtlID) : 0;
        if (!field) return 0;
        m->itemHeight = field;
        return 1;
      }
      // Combo heights are asked for before WM_INITDIALOG, which is why this case does not test
      // bound and itemHeight cannot count on the sheet. A height of 0 leaves the system's value.
      const UINT height = p.itemHeight(m->CtlID);
      if (!height) return 0;
      m->itemHeight = height;
      return 1;
    }
    case WM_DRAWITEM: {
      if (!bound) return 0;
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      // The strip drew its own combo above.
      if (item->CtlID == UINT(kEasySetCombo)) return 1;
      if (item->CtlID == UINT(kHintIconId)) {
        DrawHintIcon(page, item);
        return 1;
      }
      if (FindStopIconRow(LONG(item->CtlID))) {
        ReqDrawStopInfoIconExp(page, int(item->CtlID), item);
        return 1;
      }
      // The preview and the icon panel are tried first; what they do not claim goes to the page's
      // own drawItem.
      return DrawPreviewItem(p.pageId, page, item) ? 1 : p.drawItem(page, item);
    }
    case WM_COMMAND:
      return bound ? p.command(page, wParam) : 0;
    case WM_NOTIFY:
      if (!bound) return 0;
      switch (NotifyCode(message, lParam)) {
        case UINT(PSN_HELP):
          // The text-fit check gets the first chance, and help opens only when it returns zero.
          if (!RunPageTextFitCheck(p.pageId, page)) ShowContextHelp(page, HELP_CONTEXT, p.helpContext);
          return 0;
        case UINT(PSN_APPLY):
          // The page's apply runs before the host is told, so whatever it stores is in place by
          // then. The host is told even when the page has no apply.
          if (p.apply) p.apply(page);
          NotifyHostApplyNow(GetSheetContext(page));
          return 0;
        case UINT(PSN_KILLACTIVE): return p.validate(page);
        case UINT(PSN_SETACTIVE):
          FocusSheetTabs(page);
          p.refresh(page);
          return 0;
      }
      return 0;
  }
  return 0;
}

bool OfferPageMessage(int pageId, HWND page, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR *result) {
  return OfferToDeviceDataHook(pageId, page, message, wParam, lParam, result);
}

const SheetContext *InitDocumentPage(HWND page, int pageId, LPARAM lParam) {
  // A parameter of 0 would leave the page unbound, and DocumentPageProc would then ignore its
  // commands, notifications and drawing.
  SetWindowLongPtrW(page, DWLP_USER, lParam);
  if (const DisplayStringRow *rows = PageDisplayStrings(pageId)) ReplaceDlgDispStringRows(page, rows);
  // The icon tooltips, the page's tooltip window and where the icons and the hint line lie, before the pass
  // of the page's own init moves any of them.
  RecreateStopIconTooltips(page);
  CreatePageTooltipWindow(page);
  StoreStopIconRects(page);
  const SheetContext *ctx = GetSheetContext(page);
  ShowDialogHint(page, ctx, PageFrameId(page) ? PageFrameId(page) : pageId, TRUE);
  return ctx;
}

// Gives 0 for other messages or a missing header. Notification codes of the sheet are negative
// numbers held in an unsigned field, which is why DocumentPageProc casts its case labels to UINT.
UINT NotifyCode(UINT message, LPARAM lParam) {
  if (message != WM_NOTIFY || !lParam) return 0;
  return reinterpret_cast<const NMHDR *>(lParam)->code;
}

// A row: background, its picture (a 32-pixel cell of the strip) and text.
void DrawPictureComboItem(const DRAWITEMSTRUCT *item, ComboPicture p) {
  constexpr LONG kCell = 32;
  // A frame past the strip's cells draws no picture.
  if (HBITMAP strip = LoadBitmapW(GetDialogImageLibrary(), MAKEINTRESOURCEW(p.image))) {
    // A strip 96 pixels high holds frames 0 to 2; frame 3 would need (3 + 1) * 32 = 128, so the
    // picture is dropped. The bitmap is loaded just to be measured and is deleted at once.
    if (p.frame < 0 || (p.frame + 1) * kCell > GetBitmapSize(strip).cy) p.image = 0;
    DeleteObject(strip);
  }
  FillItemBackground(item);
  if (item->itemID != UINT(-1)) {
    WCHAR text[kDisplayStringChars * 2] = {};
    SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    // The closed combo's field shows text alone unless the page asks for the picture there too;
    // rows of the open list get theirs in either case.
    if ((item->itemState & ODS_COMBOBOXEDIT) && !p.inField) DrawIconText(item, 0, text);
    else DrawBitmapButton2(item, p.image, p.mask, p.frame, text, p.restricted ? 779 : 0, p.restricted ? 780 : 0);
  }
  if ((item->itemState & ODS_FOCUS) || item->itemID == UINT(-1)) DrawItemFocusRect(item);
}

void DrawPagePicture(const DRAWITEMSTRUCT *item, UINT imageId, UINT maskId, int frame) {
  if (!item) return;
  const RECT &r = item->rcItem;
  HBITMAP picture = LoadBitmapW(GetImgResInst(), MAKEINTRESOURCEW(imageId));
  const SIZE s = picture ? GetBitmapSize(picture) : SIZE{0, 0};
  if (picture) DeleteObject(picture);
  const int cell = int(s.cx), width = int(r.right - r.left), height = int(r.bottom - r.top);
  // The bitmap's width is taken as the side of one square cell. A picture that fits, or whose size
  // could not be read, is drawn directly.
  if (cell <= 0 || (cell <= width && cell <= height)) {
    DrawPictureFrame(item->hDC, &r, int(imageId), int(maskId), frame);
    return;
  }
  // A cell larger than its control is drawn on the control's background and scaled down into it, so the
  // picture never spills over its neighbours.
  HDC work = CreateCompatibleDC(item->hDC);
  HBITMAP canvas = CreateCompatibleBitmap(item->hDC, cell, cell);
  HGDIOBJ old = SelectObject(work, canvas);
  RECT all{0, 0, cell, cell};
  FillRect(work, &all, GetSysColorBrush(COLOR_BTNFACE));
  DrawPictureFrame(work, &all, int(imageId), int(maskId), frame);
  // The shorter side sets the size and the picture is centred. A 64-pixel cell in a control of 60
  // by 40 is drawn 40 by 40, starting 10 pixels from the left.
  const int side = std::min(width, height);
  SetStretchBltMode(item->hDC, HALFTONE);
  StretchBlt(item->hDC, r.left + (width - side) / 2, r.top + (height - side) / 2, side, side, work, 0, 0, cell, cell,
             SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back in first.
  SelectObject(work, old);
  DeleteObject(canvas);
  DeleteDC(work);
}

// False means the item is neither the preview nor the icon panel, and DocumentPageProc then leaves
// it to the page.
bool DrawPreviewItem(int pageId, HWND page, const DRAWITEMSTRUCT *item) {
  if (!item) return false;
  if (item->CtlID == UINT(PreviewControlId(pageId))) {
    PaintPreviewPane(pageId, page, item->hDC, &item->rcItem, GetSheetContext(page), 0);
    return true;
  }
  if (item->CtlID == UINT(kIdIconPanel)) {
    DrawSettingsIconPanel(item->hDC, &item->rcItem, page, PageTooltipWindow(page));
    return true;
  }
  return false;
}

// The quality page has its preview under 1236 and the others under 1235. RepaintPreview lists both
// ids, so a new one must be added there as well.
int PreviewControlId(int pageId) { return pageId == kQualityPageId ? 1236 : 1235; }

void RepaintPreview(HWND page) {
  // Passing FALSE skips erasing the background, which would make the page flicker at each change.
  InvalidateRect(page, nullptr, FALSE);
  // The pane and the icon panel are child windows: the page's own invalidation does not reach them.
  for (int id : {1235, 1236, int(kIdIconPanel)})
    if (HWND control = GetDlgItem(page, id)) InvalidateRect(control, nullptr, FALSE);
}
