// Color Profile Management. The page keeps one working copy of each of the sheet's printer-resident lists and
// the device's profiles of each kind; the driver list shows the working list of the current tab, the
// available list the device's profiles not in it. Everything is edited in the list views until a tab change
// (the shown rows go back into the working list) or OK (every working list into the sheet and the store).
#include "profile_manager.h"

#include <commctrl.h>
#include <htmlhelp.h>
#include <winspool.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "color_setting_hooks.h"
#include "combo_tips.h"
#include "device_data_hooks.h"
#include "device_data_library.h"
#include "device_refresh.h"
#include "dialog_functions.h"
#include "download_tool.h"
#include "input_rules.h"
#include "linkapi_records.h"
#include "media_columns.h"
#include "message_texts.h"
#include "number_texts.h"
#include "page_common.h"
#include "page_frame.h"
#include "page_hints.h"
#include "port_address.h"
#include "resident_profiles.h"
#include "settings_helpers.h"
#include "setting_dialog.h"
#include "wait_window.h"

using qv::profiles::DeviceProfileLists;
using qv::profiles::ProfileLocation;
using Record = qv::stores::ResidentProfileRecord;

namespace {

// A host dialog with a tab control owns one child page, and the host talks to the page through
// private messages: changing, changed, check and refresh. The page answers in its DWLP_MSGRESULT
// slot, which the host reads back to allow a tab change or to close on OK. The child's code works
// on the shared g_page, filled when the page starts and reset when it is destroyed, so one manager
// can run at a time. Profiles move between two list views whose row flags decide what may be
// edited. The Color Setting dialog at the end opens this manager and refreshes itself after an OK.
constexpr int kTabs = 1531, kAvailableLabel = 1532, kAvailable = 1533, kAddSel = 1534, kAddAll = 1535,
              kRemove = 1536, kDriverLabel = 1537, kDriver = 1538, kNew = 1540, kEditGroup = 1541,
              kFileLabel = 1542, kFileEdit = 1543, kNameLabel = 1544, kNameEdit = 1545, kLocationLabel = 1621,
              kLocation = 1624, kLocationIcon = 1640;
// The driver list takes at most ten rows. Texts are cut at 40 characters because the record's name
// fields hold 41 units, the last one being the terminator.
constexpr int kMaxDriverRows = 10, kTextChars = 40, kKinds = 3;
constexpr int kHintStart = 2287, kHintChanged = 2286;
// FitColumns adds this to the file column and DrawRow shifts that column's text by it, so the two
// must stay equal for text and icon not to overlap.
constexpr int kIconWidth = 16;
constexpr UINT kDeviceImage = 188, kDeviceMask = 189;

// Pairs of control id and help topic in the layout Windows help expects: a zero pair ends the
// table, and topic -1 marks a control without help of its own.
const HelpIdPair kHostHelp[] = {{kTabs, DWORD(-1)}, {0, 0}};
const HelpIdPair kPageHelp[] = {{kAvailableLabel, 6910}, {kAvailable, 6910}, {kAddSel, 6920}, {kAddAll, 6925},
                                {kRemove, 6930},         {kDriverLabel, 6915}, {kDriver, 6915}, {kNew, 6935},
                                {kEditGroup, DWORD(-1)}, {kFileLabel, 6945}, {kFileEdit, 6945},
                                {kNameLabel, 6950},      {kNameEdit, 6950},  {kLocationLabel, 6955},
                                {kLocationIcon, 6955},   {kLocation, 6955},  {kHintIconId, DWORD(-1)},
                                {kHintTextId, DWORD(-1)}, {0, 0}};
const HelpIdPair kPage2Help[] = {{kRemove, 6930},         {kDriverLabel, 6915}, {kDriver, 6915}, {kNew, 6935},
                                 {kEditGroup, DWORD(-1)}, {kFileLabel, 6945}, {kFileEdit, 6945},
                                 {kNameLabel, 6950},      {kNameEdit, 6950},  {kLocationLabel, 6955},
                                 {kLocationIcon, 6955},   {kLocation, 6955},  {kHintIconId, DWORD(-1)},
                                 {kHintTextId, DWORD(-1)}, {0, 0}};
// Zero-terminated ids that RefreshStates disables when the sheet may not be edited. A new editable
// control has to be added here, and to the shorter list if it is on the two-tab page too.
const int kPageReadOnly[] = {kAvailableLabel, kAvailable, kAddSel, kAddAll, kRemove, kDriverLabel, kDriver, kNew,
                             kEditGroup, kFileLabel, kFileEdit, kNameLabel, kNameEdit, kLocationLabel, kLocation, 0};
const int kPage2ReadOnly[] = {kRemove, kDriverLabel, kDriver, kNew, kEditGroup, kFileLabel, kFileEdit,
                              kNameLabel, kNameEdit, kLocationLabel, kLocation, 0};

// ---- Texts ----

enum TextRow { kTabRgb, kTabSimulation, kTabDestination, kColumnFile, kColumnName, kColumnLocation, kTextRows };
// Indexed by TextRow, like the defaults below, so all three must keep the same order. Tab row
// numbers are cast straight to TextRow, and the columns are reached as kColumnFile + c, so the
// three tabs must come first and the three columns must stay consecutive.
const char *const kTextKeys[kTextRows] = {"Prof_RGBColor", "Prof_Simulation", "Prof_Destination",
                                          "Prof_FileNameList", "Prof_ProfNameList", "Prof_LocationList"};
const char16_t *const kTextDefaults[kTextRows] = {u"RGB Color", u"Simulation", u"Destination",
                                                  u"File Name", u"Profile Name", u"Location"};

std::vector<DisplayStringRow> PageRows() {
  auto row = &DialogStringRow;
  // The tab names and column headers have no control: their texts are read from the table.
  return {row(kProfilePageTemplate, "Dlg_ManageProfile"), row(-1, "Prof_RGBColor"), row(-1, "Prof_Simulation"),
          row(-1, "Prof_Destination"), row(kAvailableLabel, "Prof_Available"), row(kAddSel, "Prof_Add"),
          row(kAddAll, "Prof_AddAll"), row(kRemove, "Prof_Remove"), row(kDriverLabel, "Prof_DrvList"),
          row(-1, "Prof_FileNameList"), row(-1, "Prof_ProfNameList"), row(-1, "Prof_LocationList"),
          row(kNew, "Prof_New"), row(kEditGroup, "Prof_Edit"), row(kFileLabel, "Prof_FileName"),
          row(kNameLabel, "Prof_ProfName"), row(kLocationLabel, "Prof_Location")};
}

// Built once on first use and kept for the life of the module, so the reference handed to
// DialogDisplayStrings stays valid.
const SettingDialog &PageStrings() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = kProfilePageTemplate;
    s.section = "Dlg_ManageProfile";
    s.strings = &PageRows;
    return s;
  }();
  return d;
}

const DisplayStringRow *StringRows() { return DialogDisplayStrings(PageStrings()); }

// Walks the table to its end row for the wanted key and takes its text if it is not blank. A
// missing table, a missing key or a blank text falls back to the built-in English: with no usable
// "Prof_RGBColor" row the first tab reads "RGB Color".
std::u16string TableText(TextRow which) {
  for (const DisplayStringRow *r = StringRows(); r && !EndsDisplayStringTable(*r); ++r)
    if (std::strcmp(r->szKey, kTextKeys[which]) == 0 && r->szText[0]) {
      WCHAR text[kDisplayStringChars];
      std::memcpy(text, r->szText, sizeof text);
      // Ends the copy even if the table's text fills its whole array, so building the string
      // cannot run past the buffer.
      text[kDisplayStringChars - 1] = 0;
      return text;
    }
  return kTextDefaults[which];
}

// ---- The page's state (one manager at a time) ----

struct PageState {
  // Kept here because the helpers take no context argument; StartPage sets it before any of them
  // runs.
  const SheetContext *ctx = nullptr;
  HWND page = nullptr;
  bool device = false;  // page 126: the available list and the device query
  LONG type = 1;        // "ColorProfile_MgrType"
  // Both arrays are indexed by kind: 0 RGB source, 1 simulation, 2 destination. That is not the
  // tab number, which CurrentKind translates first.
  std::array<std::vector<Record>, kKinds> working, deviceProfiles;
  // The model's locations in table order. Rows hold a location as text and records hold it as a
  // code, and this list converts both ways.
  std::vector<ProfileLocation> locations;
  // False when the page constraints have set the stop icon at the location control; RefreshStates
  // then keeps the location combo disabled.
  bool locationFree = true;
  // Tab index as last reported by the tab control. It changes only after the old tab's rows have
  // been stored.
  int tab = 0;
};
PageState g_page;
// Set once CreateDialogParamW has returned. While the page handles WM_INITDIALOG this is not yet
// its handle, so page code uses g_page.page instead.
HWND g_pageWindow = nullptr;  // the host's page

DeviceProfileLists *DefaultDeviceQuery(HWND page, const SheetContext *ctx);
// The source of the device's profiles, replaceable through SetDeviceProfileQuery. FreeDeviceAnswer
// compares it with the default to choose how an answer is released.
DeviceProfileQuery g_query = &DefaultDeviceQuery;

const ModelInfo *Model() { return PageModel(); }
// Type 4 selects the two-tab page without an available list; without a model the type is 1, which
// gives the page with the device query.
LONG ManagerType() {
  const ModelInfo *m = Model();
  return m ? m->ColorProfile_MgrType : 1;
}

// Copies key, code and text out of the model's option rows. The key is measured with a bound
// because it may fill its array without a terminator.
std::vector<ProfileLocation> ModelLocations() {
  std::vector<ProfileLocation> out;
  const ModelInfo *m = Model();
  if (!m || !m->pProfLocation) return out;
  ForEachOptionRow(m->pProfLocation, [&](const OptionItemHead &head, const WCHAR *text) {
    ProfileLocation l;
    l.key.assign(head.szKey, strnlen(head.szKey, sizeof head.szKey));
    l.code = head.nValue;
    l.text = OptionRowText(head, text);
    out.push_back(std::move(l));
  });
  return out;
}

// A code the model does not list gives an empty text, so the row shows a blank location.
// StoreShownList then normally finds no match for it and leaves the record's code as it was.
std::u16string LocationText(LONG code) {
  for (const ProfileLocation &l : g_page.locations)
    if (l.code == code) return l.text;
  return {};
}

// The sheet's list of a kind: its buffer and count slots.
void **SheetList(SheetUiState *ui, int kind) {
  return kind == 0 ? &ui->rgbSourceProfiles : kind == 1 ? &ui->simulationProfiles : &ui->destinationProfiles;
}
// Must pair with SheetList: the same kind has to pick the buffer and the count of the same list,
// and in both any kind other than 0 or 1 means destination.
DWORD *SheetCount(SheetUiState *ui, int kind) {
  return kind == 0 ? &ui->nRgbSourceProfiles : kind == 1 ? &ui->nSimulationProfiles : &ui->nDestinationProfiles;
}

// Returns an independent copy, so edits reach the sheet only through SaveAll and Cancel has
// nothing to undo. No sheet state or no buffer gives an empty list, and the count is cut to
// kResidentProfileMax.
std::vector<Record> ReadSheetList(const SheetContext *ctx, int kind) {
  std::vector<Record> out;
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return out;
  void *items = nullptr;
  DWORD n = 0;
  // Pointer and count are copied as bytes, which works whatever their alignment in the sheet
  // state.
  std::memcpy(&items, SheetList(ui, kind), sizeof items);
  std::memcpy(&n, SheetCount(ui, kind), sizeof n);
  if (!items) return out;
  out.resize(std::min<DWORD>(n, qv::stores::kResidentProfileMax));
  if (!out.empty()) std::memcpy(out.data(), items, out.size() * sizeof(Record));
  return out;
}

// ---- Texts of records and rows ----

// The record is packed: its names are copied out and in, never referred to.
enum class Name { kProfile, kDownload };
// Copies all 41 units by offset and forces the last to zero, so a field without a terminator still
// yields at most 40 characters.
std::u16string NameOf(const Record &r, Name which) {
  WCHAR copy[41];
  const size_t at = which == Name::kProfile ? offsetof(Record, szProfileName) : offsetof(Record, szDownloadName);
  std::memcpy(copy, reinterpret_cast<const BYTE *>(&r) + at, sizeof copy);
  copy[40] = 0;
  return copy;
}
// Starts from a zeroed buffer so that nothing of a longer old name survives: writing "abc" stores
// three characters and 38 zeros. Longer text is cut to 40 characters, which keeps the terminator.
void SetName(Record &r, Name which, const std::u16string &text) {
  WCHAR copy[41] = {};
  std::memcpy(copy, text.data(), std::min<size_t>(text.size(), kTextChars) * sizeof(WCHAR));
  const size_t at = which == Name::kProfile ? offsetof(Record, szProfileName) : offsetof(Record, szDownloadName);
  std::memcpy(reinterpret_cast<BYTE *>(&r) + at, copy, sizeof copy);
}

bool SameNoCase(const std::u16string &a, const std::u16string &b) {
  return lstrcmpiW(reinterpret_cast<LPCWSTR>(a.c_str()), reinterpret_cast<LPCWSTR>(b.c_str())) == 0;
}

// A device profile and a driver record are the same profile: same file name (any case), same location.
bool SameProfile(const Record &a, const Record &b) {
  // The unary plus reads the packed field as a plain value, so no reference to a possibly
  // unaligned member is formed. The profile name plays no part in the comparison.
  return SameNoCase(NameOf(a, Name::kDownload), NameOf(b, Name::kDownload)) && +a.dwSrcType == +b.dwSrcType;
}

HWND Item(int id) { return GetDlgItem(g_page.page, id); }
int Rows(int list) { return static_cast<int>(SendMessageW(Item(list), LVM_GETITEMCOUNT, 0, 0)); }
// Starts before the first row and returns the first selected one, or -1 if there is none. If the
// list does not exist SendMessageW returns 0, which would look like row 0, so callers check
// g_page.device before asking about the available list.
int Selected(int list) { return static_cast<int>(SendMessageW(Item(list), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }

std::u16string CellText(int list, int row, int column) { return ListViewCellText(Item(list), row, column); }
// The cast only satisfies the structure's type: on a set call the list view copies the text and
// does not write to it.
void SetCell(int list, int row, int column, const std::u16string &text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text.c_str()));
  SendMessageW(Item(list), LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}
// Flag 1 marks a profile known from the device, 0 one the device did not report or that was typed
// in. A failed read leaves the zeroed item and so counts as 0.
LPARAM RowFlag(int list, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessageW(Item(list), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

// The first column goes in with the insert and the other two are set afterwards at the index the
// control returned. Returns that index, or a negative value when the insert failed. The row limit
// is left to the callers.
int AppendRow(int list, const std::u16string &file, const std::u16string &name, const std::u16string &location,
              LPARAM flag) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = Rows(list);
  item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(file.c_str()));
  item.lParam = flag;
  const int at = static_cast<int>(SendMessageW(Item(list), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (at < 0) return at;
  SetCell(list, at, 1, name);
  SetCell(list, at, 2, location);
  return at;
}

// Row -1 addresses all rows in LVM_SETITEMSTATE, so with a zero state it clears the whole
// selection. Selecting a driver row sends LVN_ITEMCHANGED at once, so ShowSelectedRow has already
// filled the edits when this returns.
void SelectRow(int list, int row) {
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = row >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
  SendMessageW(Item(list), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  if (row >= 0) SendMessageW(Item(list), LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
}
void ClearSelection(int list) { SelectRow(list, -1); }

// The two-tab page always maps its tabs as type 4, whatever the model says. A negative result
// means the tab has no list, and callers then show or store nothing.
int CurrentKind() { return qv::profiles::ProfileKindOfTab(g_page.device ? g_page.type : 4, g_page.tab); }

// Column widths from the widest texts: the file name leaves room for the icon.
void FitColumns(int list) {
  HWND view = Item(list);
  if (!view) return;
  HWND header = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0));
  const int margin = header ? static_cast<int>(SendMessageW(header, HDM_GETBITMAPMARGIN, 0, 0)) : 0;
  // Only the file and name columns are fitted; the location column keeps the width InsertColumns
  // gave it.
  for (int column : {0, 1}) {
    int widest = 0;
    for (int r = 0, n = Rows(list); r < n; ++r) {
      const std::u16string text = CellText(list, r, column);
      widest = std::max(widest, static_cast<int>(SendMessageW(view, LVM_GETSTRINGWIDTHW, 0,
                                                              reinterpret_cast<LPARAM>(text.c_str()))));
    }
    // With a widest text of 120 and a margin of 6 the file column becomes 120 + 6 + 16 = 142. With
    // no rows the sum is 22, and the floor of 50 applies.
    const int width = std::max(50, widest + margin + (column == 0 ? kIconWidth : 0));
    SendMessageW(view, LVM_SETCOLUMNWIDTH, WPARAM(column), MAKELPARAM(width, 0));
  }
}

// Compares with the working list, not with the shown rows. It is therefore right only when edits
// have been stored first, as they are before a tab change.
bool IsOnDriverList(const Record &device) {
  const int kind = CurrentKind();
  if (kind < 0) return false;
  for (const Record &w : g_page.working[size_t(kind)])
    if (SameProfile(w, device)) return true;
  return false;
}

// Decides the row flag in FillDriver. If the device gave no answer, its lists are empty and every
// driver row becomes editable by hand.
bool DeviceHas(const Record &r) {
  const int kind = CurrentKind();
  if (kind < 0) return false;
  for (const Record &d : g_page.deviceProfiles[size_t(kind)])
    if (SameProfile(d, r)) return true;
  return false;
}

// Rebuilds the list with drawing switched off to avoid flicker, then turns it on and repaints. It
// needs the working and device lists of the current kind to be loaded already.
void FillAvailable() {
  if (!g_page.device || !Item(kAvailable)) return;
  SendMessageW(Item(kAvailable), WM_SETREDRAW, FALSE, 0);
  SendMessageW(Item(kAvailable), LVM_DELETEALLITEMS, 0, 0);
  const int kind = CurrentKind();
  if (kind >= 0) {
    // Kind 0 takes RGB profiles and the other kinds take CMYK; device profiles of another colour
    // space are left out of the list.
    const int32_t space = kind == 0 ? qv::profiles::kColourSpaceRgb : qv::profiles::kColourSpaceCmyk;
    for (const Record &d : g_page.deviceProfiles[size_t(kind)])
      if (LONG(+d.dwColorSpace) == space && !IsOnDriverList(d))
        AppendRow(kAvailable, NameOf(d, Name::kDownload), NameOf(d, Name::kProfile), LocationText(LONG(+d.dwSrcType)), 1);
  }
  FitColumns(kAvailable);
  SendMessageW(Item(kAvailable), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(Item(kAvailable), nullptr, TRUE);
}

void FillDriver() {
  SendMessageW(Item(kDriver), LVM_DELETEALLITEMS, 0, 0);
  const int kind = CurrentKind();
  if (kind >= 0)
    for (const Record &w : g_page.working[size_t(kind)])
      AppendRow(kDriver, NameOf(w, Name::kDownload), NameOf(w, Name::kProfile), LocationText(LONG(+w.dwSrcType)),
                DeviceHas(w) ? 1 : 0);
  // Blanking the edits raises EN_CHANGE, but the rebuilt rows have no selection yet, so EditedText
  // finds no row to write to.
  SetDlgItemTextW(g_page.page, kFileEdit, u"");
  SetDlgItemTextW(g_page.page, kNameEdit, u"");
  FitColumns(kDriver);
}

// ---- Control states and the row check ----

void Enable(int id, bool on) { ShowControl(g_page.page, id, on ? TRUE : FALSE); }

// Derives the control states from row counts, selection and row flag. It has to run after anything
// that changes one of these, since nothing else recomputes them together.
void RefreshStates() {
  const int driverRows = Rows(kDriver), available = g_page.device ? Rows(kAvailable) : 0;
  const int row = Selected(kDriver);
  const bool kindShown = CurrentKind() >= 0;
  if (g_page.device) {
    Enable(kAddSel, kindShown && Selected(kAvailable) >= 0 && driverRows < kMaxDriverRows);
    // All or nothing: 4 available rows with 6 in the driver list make 10 and are allowed, with 7
    // they make 11 and the button goes off.
    Enable(kAddAll, kindShown && available > 0 && available + driverRows <= kMaxDriverRows);
  }
  Enable(kNew, kindShown && driverRows < kMaxDriverRows);
  Enable(kRemove, row >= 0);
  // A profile that is on the device keeps its file name and location; only its profile name can be
  // edited.
  const bool file = row >= 0 && RowFlag(kDriver, row) == 0;
  Enable(kFileLabel, file);
  Enable(kFileEdit, file);
  // A choice of location makes sense only with two or more entries, and then only if the
  // constraints leave the setting free and the row is not a device profile.
  const bool location = g_page.locationFree && g_page.locations.size() >= 2 && file;
  Enable(kLocationLabel, location);
  Enable(kLocation, location);
  Enable(kNameLabel, row >= 0);
  Enable(kNameEdit, row >= 0);
  // Runs last because it only disables, overriding whatever the steps above switched on.
  if (!IsSettingsEditable(g_page.ctx))
    for (const int *id = g_page.device ? kPageReadOnly : kPage2ReadOnly; *id; ++id) EnableWindow(Item(*id), FALSE);
}

std::u16string EditText(int id) {
  WCHAR text[kTextChars + 1] = {};
  GetDlgItemTextW(g_page.page, id, text, kTextChars + 1);
  return text;
}

// Without a selected row there is nothing to check, so the answer is true. Otherwise the row needs
// a file name, and its file name and location together must be unique in both lists. "A.ICC"
// clashes with "a.icc" at the same location but not at another one.
bool SelectedRowValid() {
  const int row = Selected(kDriver);
  // The file name comes from the edit box and the location from the row, which ChoseLocation
  // updates before it asks for this check.
  if (row < 0) return true;
  const std::u16string file = EditText(kFileEdit);
  if (file.empty()) return false;
  const std::u16string location = CellText(kDriver, row, 2);
  for (int r = 0, n = Rows(kDriver); r < n; ++r)
    if (r != row && SameNoCase(CellText(kDriver, r, 0), file) && SameNoCase(CellText(kDriver, r, 2), location))
      return false;
  if (g_page.device)
    for (int r = 0, n = Rows(kAvailable); r < n; ++r)
      if (SameNoCase(CellText(kAvailable, r, 0), file) && SameNoCase(CellText(kAvailable, r, 2), location))
        return false;
  const ModelInfo *m = Model();
  // Models with file name mode 2 accept only names in the short 8.3 form.
  if (m && m->ColorProfile_FileName == 2 && !IsValid83FileName(reinterpret_cast<LPCWSTR>(file.c_str()))) return false;
  return true;
}

// Until the selected row is valid only its edits (and Cancel) stay usable.
bool CheckSelectedRow() {
  const bool valid = SelectedRowValid();
  HWND host = GetParent(g_page.page);
  for (int id : {kAddSel, kAddAll, kRemove, kNew, kAvailable, kDriver}) Enable(id, valid);
  // The host's OK and tabs are blocked as well, so an unfinished row can be neither saved nor left
  // behind on another tab.
  if (host) {
    ShowControl(host, IDOK, valid);
    ShowControl(host, kTabs, valid);
  }
  // The loop above enables the buttons without looking at counts or selection, so RefreshStates
  // must follow to narrow them again. For an invalid row it is left out, as it would switch
  // controls back on.
  if (valid) RefreshStates();
  ShowDialogHint(g_page.page, g_page.ctx, kHintChanged, TRUE);
  return valid;
}

// The shown rows into the working list of the current kind; bytes the rows do not carry stay.
void StoreShownList() {
  const int kind = CurrentKind();
  if (kind < 0) return;
  std::vector<Record> &w = g_page.working[size_t(kind)];
  const int n = std::min<int>(Rows(kDriver), int(qv::stores::kResidentProfileMax));
  // Matches the record count to the rows before they are written by index; records added here
  // start value-initialised.
  w.resize(size_t(n));
  for (int r = 0; r < n; ++r) {
    SetName(w[size_t(r)], Name::kDownload, CellText(kDriver, r, 0));
    SetName(w[size_t(r)], Name::kProfile, CellText(kDriver, r, 1));
    const std::u16string location = CellText(kDriver, r, 2);
    // Turns the shown text back into a code. The first location with this exact text wins, and
    // without a match the record's code is not touched.
    for (const ProfileLocation &l : g_page.locations)
      if (l.text == location) {
        w[size_t(r)].dwSrcType = DWORD(l.code);
        break;
      }
  }
}

void SaveAll() {
  // The current tab's edits exist only in its rows until now; without this step the writers below
  // would save the list as it was at the last tab change.
  StoreShownList();
  SheetUiState *ui = GetSheetUiState(g_page.ctx);
  HANDLE printer = GetSheetPrinter(g_page.ctx);
  using Writer = void (*)(HANDLE, const void *, DWORD);
  const Writer writers[kKinds] = {&WriteRgbSourceProfiles, &WriteSimulationProfiles, &WriteDestinationProfiles};
  // The two-tab page never loads the destination list. Including it here would write an empty list
  // over the stored one.
  const int kinds = g_page.device ? 3 : 2;
  for (int k = 0; k < kinds; ++k) {
    const std::vector<Record> &w = g_page.working[size_t(k)];
    void *items = nullptr;
    // Without sheet state the pointer stays null and the kind is skipped, which also keeps
    // SheetCount below from being handed a null state.
    if (ui) std::memcpy(&items, SheetList(ui, k), sizeof items);
    // A kind without a sheet buffer is skipped.
    if (!items) continue;
    const DWORD n = DWORD(w.size());
    if (n) std::memcpy(items, w.data(), n * sizeof(Record));
    // The count is written even when it is zero; that is how a list whose last row was removed
    // becomes empty in the sheet.
    std::memcpy(SheetCount(ui, k), &n, sizeof n);
    writers[k](printer, w.data(), n);
  }
}

// ---- The device's profiles ----

// The wait window of one device question; it goes with the question.
struct WaitingForDevice {
  qv::devlink::WaitWindow window;
  explicit WaitingForDevice(HANDLE printer) { qv::devlink::WaitWindowInit(&window, printer); }
};

// Asks by one of two routes: source 1 goes through the LinkAPI and its cache in the sheet state,
// any other goes through the device-data library with the printer's address. Null means no answer,
// and the page then opens with an empty available list.
DeviceProfileLists *DefaultDeviceQuery(HWND page, const SheetContext *ctx) {
  const ModelInfo *m = Model();
  if (m && m->ColorProfileSource == 1) {
    std::vector<BYTE> record(qv::linkapi::kColorProfileListSize, 0);
    SheetUiState *ui = GetSheetUiState(ctx);
    void *cache = nullptr;
    if (ui) std::memcpy(&cache, reinterpret_cast<const BYTE *>(ui) + offsetof(SheetUiState, linkApiCache), sizeof cache);
    // Created before the question, since the refresh call is handed its window. As a local object
    // it ends with this block on success and failure alike.
    WaitingForDevice wait(GetSheetPrinter(ctx));
    if (!qv::devlink::RefreshDeviceProfileList(page, GetSheetPrinter(ctx), static_cast<qv::devlink::LinkApiCache *>(cache),
                                               GetSheetDeviceOptions(ctx), GetWorkOEMDev(ctx), ui, record.data(),
                                               &wait.window))
      return nullptr;
    return qv::profiles::ConvertLinkApiProfiles(record.data(), record.size());
  }
  using ModelOkFn = BOOL(WINAPI *)(LPCSTR);
  using RequestFn = DeviceProfileLists *(WINAPI *)(LPCSTR);
  const auto modelOk = DeviceDataFunction<ModelOkFn>(DeviceDataEntry::MIB_IsModelOK);
  const auto request = DeviceDataFunction<RequestFn>(DeviceDataEntry::MIB_ProfileRequest);
  // Both entry points are required, because the model check has to come before the request.
  if (!modelOk || !request) return nullptr;
  WCHAR name[MAX_PATH] = {};
  if (!GetPrinterName(GetSheetPrinter(ctx), name, MAX_PATH)) return nullptr;
  // The address call gets a handle opened just for it, so the sheet's own printer handle stays out
  // of that exchange and remains usable for the wait window and for saving.
  HANDLE own = nullptr;
  if (!OpenPrinterW(name, &own, nullptr)) return nullptr;
  char address[65] = {};
  DWORD size = 0;
  if (!GetPrinterAddressAndClose(name, address, &size, &own) || !address[0]) return nullptr;
  WaitingForDevice wait(GetSheetPrinter(ctx));
  qv::devlink::WaitWindowBegin(&wait.window, page);
  // The profile request is made only for an address whose model the library accepts; otherwise the
  // result is null.
  return modelOk(address) ? request(address) : nullptr;
}

void FreeDeviceAnswer(DeviceProfileLists *lists) {
  if (!lists) return;
  // SNMP's answer belongs to the device-data library, which frees it; the LinkAPI conversion is ours.
  using FreeFn = void(WINAPI *)(void *);
  const ModelInfo *m = Model();
  const auto release = DeviceDataFunction<FreeFn>(DeviceDataEntry::MIB_FreeProfileInfo);
  // The release must match the route that made the answer. An answer from a replacement query goes
  // to FreeDeviceProfiles, so such a query must return lists which that function can free.
  if (g_query == &DefaultDeviceQuery && !(m && m->ColorProfileSource == 1) && release) release(lists);
  else qv::profiles::FreeDeviceProfiles(lists);
}

void LoadDeviceProfiles(HWND page) {
  // Cleared first so that a failed query leaves empty lists rather than old ones.
  for (auto &d : g_page.deviceProfiles) d.clear();
  DeviceProfileLists *lists = g_query ? g_query(page, g_page.ctx) : nullptr;
  if (!lists) return;
  for (int k = 0; k < kKinds; ++k) {
    std::vector<Record> records = qv::profiles::DeviceRecordsOf(lists, k, g_page.locations);
    // Keeps at most 20 device profiles of a kind; later ones are dropped.
    if (records.size() > 20) records.resize(20);
    g_page.deviceProfiles[size_t(k)] = std::move(records);
  }
  // Released only after the records of all three kinds have been taken out of the answer.
  FreeDeviceAnswer(lists);
}

// ---- Start-up ----

void InsertColumns(int list) {
  HWND view = Item(list);
  if (!view) return;
  HWND header = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0));
  // Without HDS_BUTTONS the headers do not act as buttons, so they do not invite a click.
  if (header) SetWindowLongW(header, GWL_STYLE, GetWindowLongW(header, GWL_STYLE) & ~LONG(HDS_BUTTONS));
  const int margin = header ? static_cast<int>(SendMessageW(header, HDM_GETBITMAPMARGIN, 0, 0)) : 0;
  for (int c = 0; c < 3; ++c) {
    std::u16string title = TableText(TextRow(kColumnFile + c));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(title.c_str()));
    // The title's width plus the margin on both sides: 40 wide with a margin of 6 gives 52.
    column.cx = static_cast<int>(SendMessageW(view, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(title.c_str()))) +
                2 * margin;
    column.iSubItem = c;
    SendMessageW(view, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
  }
}

void FillLocations() {
  HWND combo = Item(kLocation);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const ProfileLocation &l : g_page.locations) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.text.c_str()));
    // The code travels with the entry as item data, so later lookups do not depend on the position
    // in the combo.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), l.code);
  }
}

// Finds the entry by its item data. A code that is not offered leaves found at -1, which clears
// the combo's selection.
void SelectLocationCode(LONG code) {
  HWND combo = Item(kLocation);
  int found = -1;
  for (int i = 0, n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n && found < 0; ++i)
    if (LONG(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)) == code) found = i;
  SendMessageW(combo, CB_SETCURSEL, WPARAM(found), 0);
}

LONG OfferedLocation() {
  const OEMDEV *b = GetWorkOEMDev(g_page.ctx);
  return b ? LONG(+b->dwProfSrcType) : 0;
}

// Order matters here. The state comes first because Item and the other helpers read it, then the
// constraints, then the lists, and only then the views built from them.
void StartPage(HWND page, const SheetContext *ctx, bool device) {
  g_page = PageState{};
  g_page.ctx = ctx;
  g_page.page = page;
  g_page.device = device;
  g_page.type = ManagerType();
  g_page.locations = ModelLocations();
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  SetCommonItemTexts(page, StringRows());
  ReplaceDlgDispStringRows(page, StringRows());
  RecreateStopIconTooltips(page);
  CreatePageTooltipWindow(page);
  StoreStopIconRects(page);
  // New profiles are offered the model's default location each time.
  if (OEMDEV *b = GetWorkOEMDev(ctx)) {
    const OEMDEV defaults = SheetDefaultBlock(ctx);
    b->dwProfSrcType = +defaults.dwProfSrcType;
  }
  // Has to run before the next line, which reads the stop icon at the location to learn whether
  // the setting is free.
  RunPageConstraints(page, 0);
  g_page.locationFree = IsStopIconClear(page, kLocationIcon) != FALSE;
  if (HWND tabs = GetDlgItem(GetParent(page), kTabs)) {
    SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
    // The numbers are rows of TextRow as well as tabs, so 0 and 1 give the RGB and simulation
    // titles on the two-tab page.
    const std::vector<int> rows = device ? qv::profiles::ProfileTabRows(g_page.type) : std::vector<int>{0, 1};
    for (size_t i = 0; i < rows.size(); ++i) {
      std::u16string title = TableText(TextRow(rows[i]));
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(title.c_str()));
      SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    }
  }
  InsertColumns(kAvailable);
  InsertColumns(kDriver);
  // The working lists must be read before FillAvailable, which hides what they contain. The device
  // profiles must be loaded before FillDriver, which sets the row flags from them.
  for (int k = 0; k < (device ? 3 : 2); ++k) g_page.working[size_t(k)] = ReadSheetList(ctx, k);
  if (device) LoadDeviceProfiles(page);
  SendDlgItemMessageW(page, kFileEdit, EM_LIMITTEXT, kTextChars, 0);
  SendDlgItemMessageW(page, kNameEdit, EM_LIMITTEXT, kTextChars, 0);
  FillAvailable();
  FillDriver();
  FillLocations();
  SelectLocationCode(OfferedLocation());
  RefreshStates();
  ShowDialogHint(page, ctx, kHintStart, TRUE);
}

// ---- Commands ----

// After a row left a list: the focus to the host's OK when it is empty, else to the row now at the position.
void FocusAfterRemoval(int list, int position) {
  const int n = Rows(list);
  if (n == 0) {
    if (HWND ok = GetDlgItem(GetParent(g_page.page), IDOK)) SetFocus(ok);
    return;
  }
  SetFocus(Item(list));
  // If row 3 of four is removed, three remain and min(3, 2) selects row 2. If row 1 is removed,
  // position 1 is selected again and now holds the next profile.
  SelectRow(list, std::min(position, n - 1));
}

// The texts are read before the row is deleted, as they exist nowhere else in the view. The new
// driver row gets flag 1 because the profile came from the device. Callers check the row limit
// beforehand.
int MoveAvailableRow(int row) {
  const std::u16string file = CellText(kAvailable, row, 0), name = CellText(kAvailable, row, 1),
                       location = CellText(kAvailable, row, 2);
  SendMessageW(Item(kAvailable), LVM_DELETEITEM, WPARAM(row), 0);
  return AppendRow(kDriver, file, name, location, 1);
}

void AddSelected() {
  ClearSelection(kDriver);
  const int row = Selected(kAvailable);
  if (row < 0 || Rows(kDriver) >= kMaxDriverRows) return;
  const int at = MoveAvailableRow(row);
  SelectRow(kDriver, at);
  FitColumns(kDriver);
  FitColumns(kAvailable);
  // Selects the next available row, so pressing the button again adds one profile after another.
  FocusAfterRemoval(kAvailable, row);
  RefreshStates();
}

void AddAll() {
  ClearSelection(kDriver);
  // Repeats the button's rule: either all rows fit or none is moved.
  if (Rows(kAvailable) + Rows(kDriver) > kMaxDriverRows) return;
  SendMessageW(Item(kDriver), WM_SETREDRAW, FALSE, 0);
  while (Rows(kAvailable) > 0) MoveAvailableRow(0);
  FitColumns(kDriver);
  FitColumns(kAvailable);
  SendMessageW(Item(kDriver), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(Item(kDriver), nullptr, TRUE);
  RefreshStates();
}

void RemoveSelected() {
  if (g_page.device) ClearSelection(kAvailable);
  const int row = Selected(kDriver);
  if (row < 0) return;
  const std::u16string file = EditText(kFileEdit), name = EditText(kNameEdit);
  // Only a plain Yes removes: a box that could not be shown removes nothing.
  if (qv::stores::MessageBoxFromSlotsEx(g_page.page, 5, 6, 325, MB_YESNO | MB_ICONQUESTION,
                                        reinterpret_cast<LPCWSTR>(file.c_str()),
                                        reinterpret_cast<LPCWSTR>(name.c_str())) != IDYES)
    return;
  // Taken before the deletion, because a device profile is put back into the available list with
  // these same texts.
  const std::u16string cells[3] = {CellText(kDriver, row, 0), CellText(kDriver, row, 1), CellText(kDriver, row, 2)};
  const bool fromDevice = RowFlag(kDriver, row) == 1;
  SendMessageW(Item(kDriver), LVM_DELETEITEM, WPARAM(row), 0);
  // Blanked only after the row is gone. While it was still selected, the EN_CHANGE raised here
  // would write empty text into it.
  SetDlgItemTextW(g_page.page, kFileEdit, u"");
  SetDlgItemTextW(g_page.page, kNameEdit, u"");
  // A profile from the device becomes available again; one typed in by hand is simply dropped.
  if (fromDevice && g_page.device) {
    const int at = AppendRow(kAvailable, cells[0], cells[1], cells[2], 1);
    SelectRow(kAvailable, at);
    FitColumns(kAvailable);
  }
  FocusAfterRemoval(kDriver, row);
  RefreshStates();
}

// Adds a blank row at the offered location and selects it. As its file name is empty, the check
// fails at once and locks the lists, buttons, tabs and OK until a valid name is typed.
void AddNew() {
  if (g_page.device) ClearSelection(kAvailable);
  if (Rows(kDriver) >= kMaxDriverRows) return;
  SelectLocationCode(OfferedLocation());
  const int at = AppendRow(kDriver, u"", u"", LocationText(OfferedLocation()), 0);
  // Selecting runs ShowSelectedRow, whose refresh enables the file edit for a flag 0 row. Focus
  // can move there only after that.
  SelectRow(kDriver, at);
  CheckSelectedRow();
  SetFocus(Item(kFileEdit));
  ShowDialogHint(g_page.page, g_page.ctx, kHintChanged, TRUE);
}

// Runs on each change of an edit box: the row is updated first and then checked, so the list
// always shows what the validity applies to.
void EditedText(int edit) {
  if (g_page.device) ClearSelection(kAvailable);
  const int row = Selected(kDriver);
  if (row < 0) return;
  SetCell(kDriver, row, edit == kFileEdit ? 0 : 1, EditText(edit));
  CheckSelectedRow();
}

void ChoseLocation() {
  if (g_page.device) ClearSelection(kAvailable);
  const int row = Selected(kDriver);
  HWND combo = Item(kLocation);
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // Does nothing without both a selected row and a chosen entry, since a location is stored in the
  // row and not in the combo.
  if (row < 0 || sel < 0) return;
  SetCell(kDriver, row, 2, LocationText(LONG(SendMessageW(combo, CB_GETITEMDATA, WPARAM(sel), 0))));
  CheckSelectedRow();
}

// Filling the edits from a selected row raises EN_CHANGE, which must not write back.
bool g_showingRow = false;

void ShowSelectedRow() {
  const int row = Selected(kDriver);
  if (row < 0) return;
  g_showingRow = true;
  SetDlgItemTextW(g_page.page, kFileEdit, reinterpret_cast<LPCWSTR>(CellText(kDriver, row, 0).c_str()));
  SetDlgItemTextW(g_page.page, kNameEdit, reinterpret_cast<LPCWSTR>(CellText(kDriver, row, 1).c_str()));
  g_showingRow = false;
  const std::u16string location = CellText(kDriver, row, 2);
  // If no location matches the row's text, the combo is asked for code 0, and it shows no
  // selection when that code is not offered.
  LONG code = 0;
  for (const ProfileLocation &l : g_page.locations)
    if (SameNoCase(l.text, location)) {
      code = l.code;
      break;
    }
  SelectLocationCode(code);
  RefreshStates();
}

INT_PTR PageCommand(WORD id, WORD code) {
  switch (id) {
    case kAddSel: if (code == BN_CLICKED && g_page.device) AddSelected(); return TRUE;
    case kAddAll: if (code == BN_CLICKED && g_page.device) AddAll(); return TRUE;
    case kRemove: if (code == BN_CLICKED) RemoveSelected(); return TRUE;
    case kNew: if (code == BN_CLICKED) AddNew(); return TRUE;
    case kFileEdit:
    case kNameEdit:
      // Windows sends EN_UPDATE before EN_CHANGE, so the input rule sees new text before
      // EditedText copies it into the row.
      if (code == EN_CHANGE && !g_showingRow) EditedText(id);
      else if (code == EN_UPDATE) InputRuleOnUpdate(g_page.page, g_page.ctx, id, kTextChars);
      return TRUE;
    case kLocation:
      if (code == CBN_SELENDOK) ChoseLocation();
      return TRUE;
  }
  return FALSE;
}

// ---- Drawing ----

void DrawRow(const DRAWITEMSTRUCT *item) {
  // An empty list asks for item -1, which is skipped, as are requests that only change the focus.
  if (int(item->itemID) < 0 || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
  const int list = int(item->CtlID);
  HWND view = item->hwndItem;
  const bool enabled = IsWindowEnabled(view) != FALSE, selected = (item->itemState & ODS_SELECTED) != 0;
  const int back = selected ? (enabled ? COLOR_HIGHLIGHT : COLOR_INACTIVECAPTION) : (enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  FillRect(item->hDC, &item->rcItem, GetSysColorBrush(back));
  const bool icon = list == kAvailable || RowFlag(list, int(item->itemID)) == 1;
  if (icon) {
    DRAWITEMSTRUCT at = *item;
    // Centres the 16-high picture: a row 20 high moves it down by 2, a row of 16 not at all.
    at.rcItem.top += (item->rcItem.bottom - item->rcItem.top - 16) / 2;
    DrawMaskedPicture(&at, kDeviceImage, kDeviceMask);
  }
  const int text = !enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
  const COLORREF oldText = SetTextColor(item->hDC, GetSysColor(text));
  const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
  // A quarter of the average character width of the system font; 8 gives an inset of 2.
  const int inset = LOWORD(GetDialogBaseUnits()) / 4;
  int left = item->rcItem.left;
  for (int c = 0; c < 3; ++c) {
    const int width = static_cast<int>(SendMessageW(view, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
    // The first column leaves room for the icon even when none is drawn, so file names with and
    // without icon line up.
    RECT cell{left + (c == 0 ? kIconWidth : 0) + inset, item->rcItem.top, left + width, item->rcItem.bottom};
    const std::u16string s = CellText(list, int(item->itemID), c);
    DrawTextW(item->hDC, reinterpret_cast<LPCWSTR>(s.c_str()), -1, &cell,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    left += width;
  }
  // The device context is borrowed from the list view, so its text settings are put back before
  // returning.
  SetBkMode(item->hDC, oldMode);
  SetTextColor(item->hDC, oldText);
  if ((item->itemState & ODS_FOCUS) && GetFocus() == view) DrawItemFocusRect(item);
}

// A dialog procedure returns only whether it handled a message; the actual answer goes into
// DWLP_MSGRESULT, where the host reads it.
INT_PTR PageAnswer(HWND page, LONG_PTR result) {
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR RunPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, bool device) {
  const int hookId = device ? kProfilePageTemplate : kProfilePage2Template;
  INT_PTR hooked = 0;
  if (OfferToDeviceDataHook(hookId, page, message, wParam, lParam, &hooked)) return hooked;
  ComboTipPreProc(page, message, wParam, lParam);
  // False until StartPage has recorded the page. Messages that arrive while the controls are being
  // created thus cannot reach code that needs the state.
  const bool ours = g_page.page == page;
  switch (message) {
    case WM_INITDIALOG:
      StartPage(page, reinterpret_cast<const SheetContext *>(lParam), device);
      return FALSE;
    case WM_COMMAND: return ours ? PageCommand(LOWORD(wParam), HIWORD(wParam)) : FALSE;
    case WM_NOTIFY: {
      const auto *n = reinterpret_cast<const NMLISTVIEW *>(lParam);
      if (!ours || n->hdr.code != LVN_ITEMCHANGED) return FALSE;
      // Only a driver row gaining the selection fills the edits. Any change in the available list
      // just refreshes the buttons.
      if (n->hdr.idFrom == UINT_PTR(kDriver) && (n->uNewState & LVIS_SELECTED)) ShowSelectedRow();
      else if (n->hdr.idFrom == UINT_PTR(kAvailable)) RefreshStates();
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (!ours) return FALSE;
      if (item->CtlID == UINT(kAvailable) || item->CtlID == UINT(kDriver)) DrawRow(item);
      else if (item->CtlID == UINT(kHintIconId)) DrawHintIcon(page, item);
      else if (item->CtlID == UINT(kLocationIcon)) DrawDialogStopIcon(page, kLocationIcon, item);
      else return FALSE;
      return TRUE;
    }
    // Sent while an owner-drawn list is being created, before WM_INITDIALOG, so this case must not
    // depend on the page state.
    case WM_MEASUREITEM: {
      auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
      if (m->CtlID != UINT(kAvailable) && m->CtlID != UINT(kDriver)) return FALSE;
      m->itemHeight = 16;
      return TRUE;
    }
    case WM_HELP:
      if (const auto *info = reinterpret_cast<const HELPINFO *>(lParam))
        ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP,
                        ULONG_PTR(device ? kPageHelp : kPage2Help));
      return TRUE;
    case WM_CONTEXTMENU:
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, ULONG_PTR(device ? kPageHelp : kPage2Help));
      return TRUE;
    case WM_DESTROY:
      DestroyPageTooltipWindow(page);
      ForgetHintLayout(page);
      // Drops the lists and the context pointer, so nothing refers to the sheet after the page is
      // gone.
      if (ours) g_page = PageState{};
      return FALSE;
    case kProfileTabChanging:
      if (!ours) return FALSE;
      // Answer 1 refuses the tab change, 0 allows it. The rows are stored while g_page.tab still
      // names the old tab; after the change they would land in the wrong kind.
      if (!CheckSelectedRow()) return PageAnswer(page, 1);
      StoreShownList();
      return PageAnswer(page, 0);
    case kProfileTabChanged:
      if (!ours) return FALSE;
      // The tab control reports -1 when nothing is selected, which counts as the first tab.
      if (HWND tabs = GetDlgItem(GetParent(page), kTabs))
        g_page.tab = std::max(0, int(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)));
      FillAvailable();
      FillDriver();
      RefreshStates();
      return PageAnswer(page, 1);
    case kProfileCheck:
      if (!ours) return FALSE;
      SaveAll();
      return PageAnswer(page, 1);
    case kProfileRefresh: {
      HWND focus = GetFocus();
      // Repaints only when one of the lists has the focus, as their drawing depends on it.
      if (ours && (focus == Item(kAvailable) || focus == Item(kDriver))) InvalidateRect(page, nullptr, TRUE);
      return PageAnswer(page, 1);
    }
  }
  return FALSE;
}

// ---- The host ----

void StartHost(HWND host, const SheetContext *ctx) {
  SetWindowLongPtrW(host, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  SetCommonItemTexts(host, StringRows());
  ReplaceDlgDispStringRows(host, StringRows());
  const LONG type = ManagerType();
  const bool two = type == 4;
  HINSTANCE library = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(host, GWLP_HINSTANCE));
  if (!library) library = PageTemplateLibrary();
  // StartPage runs inside this call and fills the host's tab control through GetParent, so the
  // host's own controls must already exist.
  g_pageWindow = CreateDialogParamW(library, MAKEINTRESOURCEW(two ? kProfilePage2Template : kProfilePageTemplate),
                                    host, two ? &ProfileManagementPage2DlgProc : &ProfileManagementPageDlgProc,
                                    reinterpret_cast<LPARAM>(ctx));
  if (g_pageWindow) SetWindowLongPtrW(g_pageWindow, GWLP_ID, two ? kProfilePage2Template : kProfilePageTemplate);
  if (g_pageWindow) {
    using ThemeFn = HRESULT(WINAPI *)(HWND, DWORD);
    // The function is looked up at run time, so a system without it just shows the page without
    // the tab texture.
    if (HMODULE theme = LoadLibraryW(u"uxtheme.dll")) {
      if (auto enable = reinterpret_cast<ThemeFn>(reinterpret_cast<void *>(GetProcAddress(theme, "EnableThemeDialogTexture"))))
        enable(g_pageWindow, ETDT_ENABLETAB);
      FreeLibrary(theme);
    }
  }
  // Posted so that the focus moves to the tabs after the dialog's own start-up has finished;
  // WM_INITDIALOG returns FALSE to match.
  PostMessageW(host, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(host, kTabs)), TRUE);
}

void PlacePage(HWND host) {
  HWND tabs = GetDlgItem(host, kTabs);
  if (!g_pageWindow || !tabs) return;
  RECT area{};
  GetWindowRect(tabs, &area);
  // Shrinks the tab control's window rectangle to its display area. It is still in screen
  // coordinates and is mapped to the host next, because a child window is positioned relative to
  // its parent.
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  MapWindowPoints(nullptr, host, reinterpret_cast<POINT *>(&area), 2);
  SetWindowPos(g_pageWindow, HWND_TOP, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(g_pageWindow, SW_SHOW);
  EnableWindow(g_pageWindow, TRUE);
}

}  // namespace

INT_PTR CALLBACK ProfileManagementPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPage(page, message, wParam, lParam, true);
}

INT_PTR CALLBACK ProfileManagementPage2DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPage(page, message, wParam, lParam, false);
}

INT_PTR CALLBACK ProfileManagementDlgProc(HWND host, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferToDeviceDataHook(kProfileHostTemplate, host, message, wParam, lParam, &hooked)) return hooked;
  ComboTipPreProc(host, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      StartHost(host, reinterpret_cast<const SheetContext *>(lParam));
      return FALSE;
    case WM_SHOWWINDOW:
      // Placed when the host is shown, after both windows exist.
      if (wParam) PlacePage(host);
      return FALSE;
    case WM_NOTIFY: {
      const auto *n = reinterpret_cast<const NMHDR *>(lParam);
      if (n->idFrom != UINT_PTR(kTabs) || !g_pageWindow) return FALSE;
      if (n->code == TCN_SELCHANGING) {
        // Cleared first so that an old answer cannot be taken for a new one; if the page does not
        // answer, the tab change is allowed.
        SetWindowLongPtrW(g_pageWindow, DWLP_MSGRESULT, 0);
        SendMessageW(g_pageWindow, kProfileTabChanging, 0, 0);
        // Hands the page's answer on as the host's reply to the tab control, where a nonzero value
        // stops the change.
        SetWindowLongPtrW(host, DWLP_MSGRESULT, GetWindowLongPtrW(g_pageWindow, DWLP_MSGRESULT));
        return TRUE;
      }
      if (n->code == TCN_SELCHANGE) {
        SendMessageW(g_pageWindow, kProfileTabChanged, 0, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_ACTIVATE:
      // Posted, so the page looks at the focus after the activation has been dealt with.
      if (LOWORD(wParam) != WA_INACTIVE && g_pageWindow) PostMessageW(g_pageWindow, kProfileRefresh, 0, 0);
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (g_pageWindow) {
            SetWindowLongPtrW(g_pageWindow, DWLP_MSGRESULT, 0);
            SendMessageW(g_pageWindow, kProfileCheck, 0, 0);
            // A zero answer keeps the dialog open. The page answers 1 once SaveAll has run, and
            // only then does the dialog end with IDOK.
            if (GetWindowLongPtrW(g_pageWindow, DWLP_MSGRESULT) == 0) return TRUE;
          }
          EndDialog(host, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(host, IDCANCEL); return TRUE;
        case 9:
          if (HIWORD(wParam) == BN_CLICKED) ShowContextHelp(host, HELP_CONTEXT, 6900);
          return FALSE;
      }
      return FALSE;
    case WM_HELP:
      if (const auto *info = reinterpret_cast<const HELPINFO *>(lParam))
        ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, ULONG_PTR(kHostHelp));
      return TRUE;
    case WM_CONTEXTMENU:
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, ULONG_PTR(kHostHelp));
      return TRUE;
    case WM_DESTROY:
      if (g_pageWindow) DestroyWindow(g_pageWindow);
      // Forgotten at once, because later messages to the host test this handle before they use the
      // page.
      g_pageWindow = nullptr;
      return FALSE;
  }
  return FALSE;
}

// Returns the result of the modal dialog, so IDOK tells the caller that the lists were saved.
// Template and page both follow from type 4, chosen here and again in StartHost, so the two
// choices must agree.
INT_PTR OpenProfileManagement(HWND owner, const SheetContext *ctx) {
  auto library = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)) : nullptr;
  if (!library) library = PageTemplateLibrary();
  const int templateId = ManagerType() == 4 ? kProfileHost2Template : kProfileHostTemplate;
  return MyDialogBox(library, owner, templateId, &ProfileManagementDlgProc, reinterpret_cast<LPARAM>(ctx));
}

INT_PTR OpenColorSettingFromSheet(HWND page, const SheetContext *ctx) {
  const ModelInfo *m = PageModel();
  const int templateId = ColorSettingTemplateId(m ? m->Dlg_ColorSetting : 0, IsPluginHost(ctx));
  return MyDialogBox(PageTemplateLibrary(), page, templateId, &ColorSettingDlgProc, reinterpret_cast<LPARAM>(ctx));
}

// Null brings back the default query. It takes effect the next time a page loads its device
// profiles, and a page already open keeps its lists.
void SetDeviceProfileQuery(DeviceProfileQuery query) { g_query = query ? query : &DefaultDeviceQuery; }

// ---- Color Setting ----

namespace {

const HelpIdPair kColorSettingHelp[] = {
    {1501, 6640}, {1502, 6650}, {1503, 6650}, {1504, 6650}, {1468, 6660}, {1402, 6660}, {1354, 6660},
    {1469, 6670}, {1403, 6670}, {1335, 6670}, {1471, 6675}, {1505, 6675}, {1332, 6675}, {1506, 6680},
    {1507, 6690}, {1508, 6690}, {1509, 6690}, {1465, 6700}, {1400, 6700}, {1353, 6700}, {1466, 6710},
    {1401, 6710}, {1334, 6710}, {1467, 6720}, {1510, 6720}, {1330, 6720}, {1473, 6730}, {1477, 6780},
    {1475, 6790}, {1069, DWORD(-1)}, {0, 0}};

}  // namespace

INT_PTR CALLBACK ColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ComboTipPreProc(dialog, message, wParam, lParam);
  // The context is stored before the hook is called and before it is read back below, so it is
  // available from the first message that carries it.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  const ModelInfo *m = PageModel();
  INT_PTR hooked = 0;
  if (OfferToDeviceDataHook(ColorSettingHookId(m ? m->Dlg_ColorSetting : 0), dialog, message, wParam, lParam, &hooked))
    return message == WM_INITDIALOG ? FALSE : hooked;
  const auto *ctx = reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case 9:
          ShowContextHelp(dialog, HELP_CONTEXT, IsPluginHost(ctx) ? 6633 : 6632);
          return TRUE;
        case 1528:
          // Only after OK have the sheet's lists been rewritten, so only then does the dialog need
          // to refill what it shows from them.
          if (OpenProfileManagement(dialog, ctx) == IDOK) SendMessageW(dialog, kColorSettingRefill, 0, 0);
          return TRUE;
        case 1393:
          if (!StartDownloadManager()) qv::stores::MessageBoxFromSlots(dialog, 8, 410, 0, MB_OK | MB_ICONWARNING, 0, 0);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
      }
      return FALSE;
    case WM_HELP:
      if (const auto *info = reinterpret_cast<const HELPINFO *>(lParam))
        ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, ULONG_PTR(kColorSettingHelp));
      return TRUE;
    case WM_CONTEXTMENU:
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, ULONG_PTR(kColorSettingHelp));
      return TRUE;
  }
  return FALSE;
}
