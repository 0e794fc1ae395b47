/*
 * Runs the sheet for page headers and footers: which setting to use, whether each is printed, the
 * pages, text colour, positions and start number. Fill first asks the device for its settings
 * through ApplyServerStampItems, which also puts their names into the setting rows, and then shows
 * the work OEMDEV block; Command and Accept write the choices back. The device's answer stays in
 * g_device, from which FillDetail builds the detail grid. The table kLists ties each combo to its
 * rows and block field, and the fill, change, default and OK steps all walk it. SettingDialogProc
 * gets these functions through Description.
 */
#include "header_footer_dialog.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "date_page_edit_dialog.h"
#include "date_time_format_dialog.h"
#include "dialog_functions.h"
#include "mono_driver.h"
#include "option_rows.h"
#include "setting_dialog.h"
#include "sheet_context.h"
#include "share_number_dialog.h"

namespace {

constexpr int kSettings = 2244, kDetail = 2245, kPrintHeader = 2247, kPrintFooter = 2248, kStartNumber = 2250,
              kShareEdit = 2251, kPages = 2253, kColorLabel = 2254, kColor = 2255, kHeaderPosLabel = 2564,
              kHeaderPos = 2565, kFooterPosLabel = 2566, kFooterPos = 2567, kReflect = 2582;

constexpr OptionRowSpec kPageSpecs[] = {{"HFE_AllPages", 0, u"All Pages"}, {"HFE_1stPageOnly", 1, u"First Page Only"}};
// The number is what the block stores, not the place in the list: Black is stored as 1 but is the
// first row.
constexpr OptionRowSpec kColorSpecs[] = {{"HFE_Black", 1, u"Black"},   {"HFE_Red", 2, u"Red"},
                                         {"HFE_Green", 3, u"Green"},   {"HFE_Blue", 4, u"Blue"},
                                         {"HFE_Yellow", 5, u"Yellow"}, {"HFE_Magenta", 6, u"Magenta"},
                                         {"HFE_Cyan", 7, u"Cyan"}};
constexpr OptionRowSpec kHeaderSpecs[] = {
    {"HFE_HeaderLeft", 1, u"Left"}, {"HFE_HeaderCenter", 2, u"Centre"}, {"HFE_HeaderRight", 3, u"Right"}};
constexpr OptionRowSpec kFooterSpecs[] = {
    {"HFE_FooterLeft", 1, u"Left"}, {"HFE_FooterCenter", 2, u"Centre"}, {"HFE_FooterRight", 3, u"Right"}};

OptionItem g_pages[std::size(kPageSpecs) + 1], g_colors[std::size(kColorSpecs) + 1],
    g_headerPos[std::size(kHeaderSpecs) + 1], g_footerPos[std::size(kFooterSpecs) + 1];
DeviceHeaderFooterList g_device;

void Load() {
  static std::once_flag once;
  std::call_once(once, [] {
    BuildOptionRows(g_pages, kPageSpecs, std::size(kPageSpecs));
    BuildOptionRows(g_colors, kColorSpecs, std::size(kColorSpecs));
    BuildOptionRows(g_headerPos, kHeaderSpecs, std::size(kHeaderSpecs));
    BuildOptionRows(g_footerPos, kFooterSpecs, std::size(kFooterSpecs));
    LoadOptionRowTexts({{"HFE_PagetoPrint", g_pages},
                        {"HFE_TextColor", g_colors}, {"HFE_HeaderPosition", g_headerPos},
                        {"HFE_FooterPosition", g_footerPos}});
  });
}

// Names a block field by its offset and width in bytes, so that fields of different widths share
// one get and set.
BlockField At(OEMDEV &b, size_t offset, int width) { return {reinterpret_cast<BYTE *>(&b) + offset, width}; }
BlockField DevSetting(OEMDEV &b) { return At(b, offsetof(OEMDEV, nHFE_DevSetting), 2); }
BlockField Pages(OEMDEV &b) { return Field(b.nHFE_PagetoPrint); }
BlockField Color(OEMDEV &b) { return At(b, offsetof(OEMDEV, nHFE_TextColor), 2); }
BlockField HeaderPos(OEMDEV &b) { return Field(b.nHFE_HeaderPos); }
BlockField FooterPos(OEMDEV &b) { return Field(b.nHFE_FooterPos); }

struct ListField {
  int combo;
  const OptionItem *rows;  // null: the shared device-setting rows
  BlockField (*field)(OEMDEV &);
  const OptionItem *Rows() const { return rows ? rows : HeaderFooterSettingRows(); }
};
// The setting combo has no array here, so its rows are fetched at each use through Rows(). The
// order counts in Accept: the first visible list without a choice gets the focus.
const ListField kLists[] = {{kSettings, nullptr, &DevSetting}, {kPages, g_pages, &Pages},
                            {kColor, g_colors, &Color},          {kHeaderPos, g_headerPos, &HeaderPos},
                            {kFooterPos, g_footerPos, &FooterPos}};

std::u16string Text(const char *key) { return GetHeaderFooterDetailText(key); }

void SetCell(HWND list, int row, int column, const std::u16string &text) { SetListViewCell(list, row, column, text); }

std::u16string OnOff(BYTE flag) { return Text(flag ? "HFE_Detail_ON" : "HFE_Detail_OFF"); }

// Rebuilds the five-row grid for the setting number now in the block, so it must run after a
// change has been stored. Without the list control it does nothing.
void FillDetail(HWND dialog, OEMDEV &b) {
  HWND list = GetDlgItem(dialog, kDetail);
  if (!list) return;
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  // The columns once, on the first fill; their heads cannot be clicked.
  if (header && SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) == 0) {
    SetWindowLongW(header, GWL_STYLE, GetWindowLongW(header, GWL_STYLE) & ~LONG(HDS_BUTTONS));
    RECT r{};
    GetClientRect(list, &r);
    int index = 0;
    for (const char *key : {"HFE_Detail_PrintItem", "HFE_Detail_Header", "HFE_Detail_Footer"}) {
      const std::u16string title = Text(key);
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      column.fmt = LVCFMT_LEFT;
      column.cx = (r.right - r.left) / 3;
      column.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(title.c_str()));
      SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(index++), reinterpret_cast<LPARAM>(&column));
    }
  }
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  const char *rows[] = {"HFE_Detail_String", "HFE_Detail_DateTime", "HFE_Detail_SerialNum", "HFE_Detail_JobNum",
                        "HFE_Detail_UserName"};
  // The record of the chosen setting: the first when no row has its number.
  int at = 0;
  // The setting's row index also picks the record, so the setting rows and the device's records
  // must keep the same order.
  at = std::max(0, HeaderFooterRowIndex(DevSetting(b).get()));
  const DeviceHeaderFooterRecord &r = g_device.records[at];
  for (int row = 0; row < 5; ++row) {
    SetCell(list, row, 0, Text(rows[row]));
    std::u16string cell[2];
    // No answer from the device shows the unknown text, an empty list leaves both cells blank, and
    // a record not in use shows OFF in all five rows. Only a record in use is read out below.
    if (!g_device.fetched) {
      cell[0] = cell[1] = Text("HFE_Detail_Unknown");
    } else if (g_device.empty) {
    } else if (!r.inUse) {
      cell[0] = cell[1] = Text("HFE_Detail_OFF");
    } else {
      const BYTE *flags[2] = {r.headerFlags, r.footerFlags};
      for (int side = 0; side < 2; ++side) {
        // The flags do not follow the row order: the user name is row 4 but flag 0, while
        // date/time, serial number and job number are both rows and flags 1, 2 and 3.
        switch (row) {
          case 0: {
            WCHAR copy[129] = {};
            // The header's size serves both sides, which takes the two text fields to be equally
            // long. The buffer starts zeroed, so the part the copy does not reach ends the text.
            std::memcpy(copy, side ? r.footerText : r.headerText, sizeof r.headerText);
            cell[side] = copy;
            break;
          }
          case 1:
            // An unknown format number gives an empty cell here, not OFF, because the flag is on.
            cell[side] = flags[side][1] ? HeaderFooterDateTimeText(r.dateFormat, r.timeFormat) : Text("HFE_Detail_OFF");
            break;
          case 2: cell[side] = OnOff(flags[side][2]); break;
          case 3: cell[side] = OnOff(flags[side][3]); break;
          case 4: cell[side] = OnOff(flags[side][0]); break;
        }
      }
    }
    SetCell(list, row, 1, cell[0]);
    SetCell(list, row, 2, cell[1]);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

// Only shows the number; it is edited in the dialog that Command opens, and this runs again when
// that closes with OK.
void ShowStartNumber(HWND dialog, OEMDEV &b) {
  const LONG number = At(b, offsetof(OEMDEV, dwHFE_StartNumber), 4).get();
  const std::u16string text = ShareNumberPreview(number, b.bHFE_Digit == 0);
  SetDlgItemTextW(dialog, kStartNumber, reinterpret_cast<LPCWSTR>(text.c_str()));
}

// Only disables and never enables, so Fill runs it after the controls are filled, and Command
// again after a box or list was handled, to lock anything those steps may have enabled.
void ApplyLocks(HWND dialog, const SheetContext *ctx) {
  if (!IsSettingsEditable(ctx))
    for (int id : {2243, 2244, 2245, 2246, 2247, 2248, 2249, 2250, 2252, 2253, 2254, 2255, 2564, 2565, 2566, 2567,
                   2582, 1032})
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  // On a monochrome driver the text colour is locked even when the sheet can be edited.
  if (IsMonoDriver(GetSheetPrinter(ctx), nullptr))
    for (int id : {kColorLabel, kColor}) EnableWindow(GetDlgItem(dialog, id), FALSE);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  // Must come first: it resets and renames the setting rows that the combo below is filled from,
  // and refreshes the records that FillDetail shows. The device is asked again at every fill.
  ApplyServerStampItems(dialog, ctx);
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  Load();
  for (const ListField &l : kLists) {
    FillOptionCombo(dialog, l.combo, l.Rows());
    SelectOptionValue(dialog, l.combo, l.field(*b).get());
  }
  FillDetail(dialog, *b);
  CheckDlgButton(dialog, kPrintHeader, b->bHFE_PrintHeader ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kPrintFooter, b->bHFE_PrintFooter ? BST_CHECKED : BST_UNCHECKED);
  ShowStartNumber(dialog, *b);
  ApplyLocks(dialog, ctx);
  // Without a model, or without its position entry, the position list is hidden along with its
  // label. Accept passes over hidden lists, so the stored position is kept.
  const ModelInfo *m = PageModel();
  if (!m || !m->HeaderPosition)
    for (int id : {kHeaderPosLabel, kHeaderPos, 2571}) ShowDlgItem(dialog, id, FALSE);
  if (!m || !m->FooterPosition)
    for (int id : {kFooterPosLabel, kFooterPos, 2572}) ShowDlgItem(dialog, id, FALSE);
  ShowDlgItem(dialog, kReflect, FALSE);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  if (id == kPrintHeader || id == kPrintFooter) {
    if (code != BN_CLICKED) return TRUE;
    const BlockField f = id == kPrintHeader ? Field(b->bHFE_PrintHeader) : Field(b->bHFE_PrintFooter);
    // The closure reads the field when it is called, so the box then shows the stored state
    // whether or not the change took.
    RunDialogChange(dialog, id, f, IsDlgButtonChecked(dialog, id) == BST_CHECKED,
                    [&] { CheckDlgButton(dialog, id, f.get() ? BST_CHECKED : BST_UNCHECKED); });
    ApplyLocks(dialog, ctx);
    return TRUE;
  }
  for (const ListField &l : kLists) {
    if (id != l.combo) continue;
    if (code != CBN_SELENDOK) return TRUE;
    if (const OptionItem *row = SelectedOptionRow(dialog, id))
      RunDialogChange(dialog, id, l.field(*b), row->head.nValue,
                      [&] { SelectOptionValue(dialog, id, l.field(*b).get()); });
    // The grid takes the setting number back from the block, so it shows what was stored rather
    // than what was clicked.
    if (id == kSettings) FillDetail(dialog, *b);
    ApplyLocks(dialog, ctx);
    return TRUE;
  }
  if (id == kShareEdit) {
    if (code != BN_CLICKED) return TRUE;
    // Set before the dialog opens, so that it can tell which sheet it is working for. The preview
    // changes only on OK.
    SetShareNumberOpener(ctx, kShareNumberForHeaderFooter);
    if (OpenDialogOver(dialog, kShareNumberTemplate, DistributionNumEditDlgProc) == IDOK) ShowStartNumber(dialog, *b);
    return TRUE;
  }
  return -1;
}

void TakeDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  // The field helpers take a writable block; the cast only satisfies their signature, and the
  // defaults are read with get alone.
  OEMDEV &from = const_cast<OEMDEV &>(d);
  for (const ListField &l : kLists) l.field(w).set(l.field(from).get());
  w.bHFE_PrintHeader = d.bHFE_PrintHeader;
  w.bHFE_PrintFooter = d.bHFE_PrintFooter;
  At(w, offsetof(OEMDEV, dwHFE_StartNumber), 4).set(At(from, offsetof(OEMDEV, dwHFE_StartNumber), 4).get());
  w.bHFE_Digit = d.bHFE_Digit;
}

// OK reads every list the model shows; a position list the model hides cannot take a choice, so a stored
// value it lacks must not hold OK.
bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  // Checked before anything is written: without a chosen setting OK is refused and the block stays
  // as it was.
  const OptionItem *setting = SelectedOptionRow(dialog, kSettings);
  if (!setting) {
    FocusDialogControl(dialog, kSettings);
    return false;
  }
  DevSetting(*b).set(setting->head.nValue);
  b->bHFE_PrintHeader = IsDlgButtonChecked(dialog, kPrintHeader) == BST_CHECKED;
  b->bHFE_PrintFooter = IsDlgButtonChecked(dialog, kPrintFooter) == BST_CHECKED;
  for (const ListField &l : kLists) {
    // Tests the control's own visible bit, which Fill clears for a position the model lacks. The
    // setting list is passed over because it was stored above.
    if (l.combo == kSettings || !(GetWindowLongW(GetDlgItem(dialog, l.combo), GWL_STYLE) & WS_VISIBLE)) continue;
    const OptionItem *row = SelectedOptionRow(dialog, l.combo);
    if (!row) {
      FocusDialogControl(dialog, l.combo);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
      return false;
    }
    l.field(*b).set(row->head.nValue);
  }
  return true;
}

BOOL DrawItem(HWND, const DRAWITEMSTRUCT *item) {
  const int id = int(item->CtlID);
  if (id != kSettings && id != kPages && id != kColor && id != kHeaderPos && id != kFooterPos) return FALSE;
  // An empty combo is drawn with item id -1 and has no row behind it, hence the null test before
  // row is used.
  const auto *row = item->itemID == UINT(-1) ? nullptr : reinterpret_cast<const OptionItem *>(item->itemData);
  if (id == kColor) {
    DrawStampColorItem(item);
    return TRUE;
  }
  if (id != kSettings || !row || item->itemAction == ODA_FOCUS) return DrawOptionRowItem(item);
  FillItemBackground(item);
  // A conflicting row is drawn with its icon. For the others, the row's distance from the start of
  // the setting rows is its index, which works because the item data points into that array: the
  // third row gives 2.
  if (row->head.bConflict) {
    DrawIconText(item, row->head.wIconId, row->szText);
  } else {
    // A name the device gave is marked with a leading asterisk.
    const std::u16string text =
        (HeaderFooterRowFromDevice(int(row - HeaderFooterSettingRows())) ? u"*" : u"") + std::u16string(row->szText);
    DrawIconText(item, 0, reinterpret_cast<LPCWSTR>(text.c_str()));
  }
  if (item->itemState & ODS_FOCUS) DrawItemFocusRect(item);
  return TRUE;
}

BOOL MeasureItem(HWND, MEASUREITEMSTRUCT *item) {
  const int id = int(item->CtlID);
  if (id != kSettings && id != kPages && id != kColor && id != kHeaderPos && id != kFooterPos) return FALSE;
  item->itemHeight = 16;
  return TRUE;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  std::vector<DisplayStringRow> rows = {row(kHeaderFooterTemplate, "Dlg_HeaderFooterEdit"), row(2243, "HFE_DevSetting")};
  // Texts without a control (-1), looked up by key; the built-in ones stand until the model gives its own.
  for (auto [key, text] : {std::pair{"HFE_Detail_PrintItem", u"Print Item"}, {"HFE_Detail_Header", u"Header"},
                           {"HFE_Detail_Footer", u"Footer"}, {"HFE_Detail_String", u"Text"},
                           {"HFE_Detail_DateTime", u"Date/Time"}, {"HFE_Detail_SerialNum", u"Serial Number"},
                           {"HFE_Detail_JobNum", u"Job Number"}, {"HFE_Detail_UserName", u"User Name"},
                           {"HFE_Detail_ON", u"ON"}, {"HFE_Detail_OFF", u"OFF"}, {"HFE_Detail_Unknown", u"---"}}) {
    DisplayStringRow r = row(-1, key);
    std::copy_n(text, std::char_traits<char16_t>::length(text), r.szText);
    rows.push_back(r);
  }
  for (auto [id, key] : {std::pair{2246, "HFE_DistributionNumber"}, {2247, "HFE_PrintHeader"},
                         {2248, "HFE_PrintFooter"}, {2249, "HFE_StartNumber"}, {2251, "HFE_DistributionNumEdit"},
                         {2252, "HFE_PagetoPrint"}, {2254, "HFE_TextColor"}, {2564, "HFE_HeaderPosition"},
                         {2566, "HFE_FooterPosition"}, {2582, "HFE_RefreshOption"}})
    rows.push_back(row(id, key));
  return rows;
}

constexpr HelpIdPair kHelpIds[] = {
    {185, 4600},  {2243, 4690}, {2244, 4610}, {2245, 4610}, {2246, 4620}, {2247, 4630}, {2248, 4640},
    {2283, 4630}, {2284, 4640}, {2249, 4650}, {2250, 4650}, {2251, 4660}, {2252, 4670}, {2253, 4670},
    {2254, 4680}, {2255, 4680}, {2285, 4680}, {2564, 4682}, {2565, 4682}, {2566, 4684}, {2567, 4684},
    {2582, 4685}, {1032, 9510}, {0, 0}};

// Sets no read-only id list, unlike some sheets: ApplyLocks does the locking here, so a new
// control that must be locked has to be added there.
const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = kHeaderFooterTemplate;
    s.section = "Dlg_HeaderFooterEdit";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 4600;
    s.stopIcons = true;
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = &Accept;
    s.command = &Command;
    s.drawItem = &DrawItem;
    s.measureItem = &MeasureItem;
    return s;
  }();
  return d;
}

}  // namespace

// Hands out the live list, not a copy: a reference kept by the caller sees its contents replaced
// at the next fetch.
DeviceHeaderFooterList &DeviceHeaderFooters() { return g_device; }

void ApplyServerStampItems(HWND, const SheetContext *ctx) {
  SheetUiState *ui = GetSheetUiState(ctx);
  bool empty = false;
  // The old answer is dropped before asking, so a failed fetch leaves fetched false and no records
  // from earlier. The empty flag and the records are taken only on success.
  g_device = DeviceHeaderFooterList{};
  if (qv::devlink::ApplyDeviceHeaderFooterList(ui, &empty)) {
    g_device.fetched = true;
    g_device.empty = empty;
    qv::devlink::CopySheetHeaderFooterRecords(ui, g_device.records);
  }
  // Runs after a failed fetch too, since it first resets the names and so removes those an earlier
  // fetch had set.
  ApplyDeviceHeaderFooterNames();
}

void ApplyDeviceHeaderFooterNames() {
  ResetHeaderFooterSettingNames();
  if (!g_device.fetched || g_device.empty) return;
  // The index counts records and settings alike, as in FillDetail: record 0 names setting 0.
  for (int i = 0; i < kDeviceHeaderFooterCount; ++i) {
    // A setting the device does not use keeps the model's text, whatever name an earlier fetch left.
    if (!g_device.records[i].inUse) continue;
    const WCHAR *name = g_device.records[i].name;
    size_t n = 0;  // within the record's field, one character kept for the end
    while (n + 1 < std::size(g_device.records[i].name) && name[n]) ++n;
    SetHeaderFooterSettingName(i, std::u16string_view(name, n));
  }
}


// Searches this dialog's text table up to its end row; the first match wins, and an unknown key
// gives an empty string. The grid's titles and fixed cell texts come from here.
std::u16string GetHeaderFooterDetailText(const char *key) {
  for (const DisplayStringRow *r = DialogDisplayStrings(Description()); !EndsDisplayStringTable(*r); ++r)
    if (std::strcmp(r->szKey, key) == 0) return r->szText;
  return {};
}

// A time format of 0 means the date alone. An unknown date, or an unknown time other than 0, gives
// an empty text rather than half of one.
std::u16string HeaderFooterDateTimeText(WORD dateFormat, WORD timeFormat) {
  const OptionItem *date = FindFormatRow(DateFormatRows(), dateFormat);
  const OptionItem *time = timeFormat ? FindFormatRow(TimeFormatRows(), timeFormat) : nullptr;
  if (!date || (timeFormat && !time)) return {};
  return DateTimePreviewText(date->szText, time ? std::u16string_view(time->szText) : u"", timeFormat != 0);
}

INT_PTR CALLBACK HeaderFooterEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}

// Column 0 inserts a new item, while other columns set text on one that exists, so each row needs
// its column 0 first. A repeated call for column 0 would add another row instead of replacing the
// text, which is why FillDetail deletes all items before it starts.
void SetListViewCell(HWND list, int row, int column, const std::u16string &text) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text.c_str()));
  SendMessageW(list, column ? LVM_SETITEMTEXTW : LVM_INSERTITEMW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}
