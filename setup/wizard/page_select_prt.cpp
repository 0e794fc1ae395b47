/*
 * Runs the printer selection step: three list views over one shared set of found printers, plus a
 * button bar that is a dialog of its own. Search results arrive as window messages, join the found
 * list, and the lists are then sorted and rebuilt from it. Rows carry an index into the found
 * list, so the lists must be refilled after any reordering. Next on the bar sends the page a
 * registered message; the page gives the checked or typed printers to the engine and answers
 * nonzero when the wizard may go on.
 */
#include "wizard/page_select_prt.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "commctrl.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/printer_address.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "wizard/lang_key.h"
#include "wizard/page_searching.h"
#include "wizard/page_set_addr.h"
#include "wizard/page_srch_manu.h"
#include "wizard/page_srch_set.h"
#include "wizard/setup_app.h"
#include "wizard/setup_ids.h"

namespace {

constexpr char16_t kSection[] = u"UI.PrinterSelect";
constexpr int kRadioList = 1008, kRadioManual = 1012, kManualField = 1013, kClearAll = 1016, kProtocolBox = 1187;
constexpr int kSettings = 1010, kRefresh = 1011, kDeviceAddress = 1015, kManualDialog = 1014;
constexpr int kNext = 1025, kBack = 1026, kCancel = 1024, kHelp = 1027;
constexpr int kRunSearch = 103;
// The position in this array is the list number used throughout: 0 basic, 1 IPP, 2 IPPS.
// visible_list and default_list hold the control id instead, and ListIndex converts back.
constexpr std::array<int, 3> kLists = {1009, 1017, 1018};
constexpr DWORD kBasicProtocols = kProtoUsb | kProtoRaw | kProtoLpr;

// The USB device interface class, and the filter its arrival and removal notifications are asked with.
constexpr GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
// Layout that RegisterDeviceNotificationW reads for an interface filter. Three DWORDs (12 bytes),
// the GUID (16) and one WCHAR (2) make 30, padded to the 32 asserted below.
struct DeviceInterfaceFilter {
  DWORD size, device_type, reserved;
  GUID class_guid;
  WCHAR name[1];
};
static_assert(sizeof(DeviceInterfaceFilter) == 32);
constexpr DWORD kDeviceTypeInterface = 5, kNotifyWindowHandle = 0;
constexpr WPARAM kDeviceArrival = 0x8000, kDeviceRemoveComplete = 0x8004;

// Kinds of column, not positions: position 5 can be the IPP column in the basic list and the basic
// column in the IPP list.
enum Column { kColModel, kColAddress, kColStatus, kColDescription, kColLocation, kColBasic, kColIpp, kColIpps };
struct ColumnDef {
  Column column;
  const char16_t *key;
  const char16_t *fallback;
};
// Indexed by position on screen, not by Column. Five fixed columns and at most two protocol
// columns give the seven widths.
constexpr int kColumnWidths[7] = {250, 140, 128, 250, 250, 128, 128};

// Gives -1 for an id that is none of the lists, which is how OnListNotify ignores notifications
// from other controls.
int ListIndex(int id) {
  const auto it = std::find(kLists.begin(), kLists.end(), id);
  return it == kLists.end() ? -1 : static_cast<int>(it - kLists.begin());
}

// Whether an entry shows in a list: every entry in the basic list, IPP-capable ones in the IPP list, IPPS
// ones in the IPPS list.
bool ListShows(int list, const PrinterEntry &e) {
  if (list == 1) return e.ipp_capability == 1 || e.ipp_capability == 2;
  if (list == 2) return e.ipp_capability == 2;
  return true;
}

// Installed state is kept per protocol, so a printer can be installed in the basic list and still
// count as new in the IPP list.
bool InstalledFor(int list, const PrinterEntry &e) {
  return list == 0 ? e.installed : list == 1 ? e.ipp_installed : e.ipps_installed;
}

// Turns a null text into an empty view so that compares and copies need no null check. The view
// does not own the characters.
std::u16string_view TextOf(const WCHAR *text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Built once for a whole refill, so the language lookups are not repeated for each cell.
struct StateTexts {
  std::u16string installed, uninstalled, available, unavailable;
  StateTexts()
      : installed(LangTextOr(kSection, u"PInstalled", u"*UI.PrinterSelect:PInstalled*")),
        uninstalled(LangTextOr(kSection, u"PUninstalled", u"*UI.PrinterSelect:PUninstalled*")),
        available(LangTextOr(kSection, u"PAvailable", u"*UI.PrinterSelect:PAvailable*")),
        unavailable(LangTextOr(kSection, u"PUnavailable", u"*UI.PrinterSelect:PUnavailable*")) {}
};

std::u16string CellText(int list, Column column, const PrinterEntry &e, const StateTexts &t) {
  switch (column) {
    case kColModel: return std::u16string(TextOf(e.display_name));
    case kColAddress: {
      const std::u16string address(TextOf(e.address));
      // The IPP lists show a URL in the same form HandOver later gives the engine.
      if (list == 1) return u"http://" + UrlHost(address) + u"/ipp";
      if (list == 2) return u"https://" + UrlHost(address) + u"/ipp";
      return address;
    }
    case kColStatus: return InstalledFor(list, e) ? t.installed : t.uninstalled;
    case kColDescription: return std::u16string(TextOf(e.description));
    case kColLocation: return std::u16string(TextOf(e.location));
    case kColBasic: return t.available;
    // In the IPPS list no test is needed: ListShows admits only capability 2 there, and that
    // capability counts as IPP too.
    case kColIpp: return list == 2 || e.ipp_capability == 1 || e.ipp_capability == 2 ? t.available : t.unavailable;
    case kColIpps: return e.ipp_capability == 2 ? t.available : t.unavailable;
  }
  return {};
}

// The system returns the same id for the same name, so the page and the bar agree on the message
// without passing a number between them.
UINT SetDataMessageId() {
  static const UINT id = RegisterWindowMessageW(u"RIZORAZAZI-SELSMSG-SETDATA");
  return id;
}

// State image 1 is the empty box and 2 the ticked one. Only the state image bits are in the mask,
// so the row's selection and focus are left as they are.
void SetRowCheck(HWND list, int row, bool checked) {
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The state image index sits in bits 12 to 15: a ticked row reads 0x2000, and 0x2000 >> 12 is 2.
bool RowChecked(HWND list, int row) {
  return ((SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) >> 12) & 0xF) == 2;
}

// The value is the entry's index in the found list, stored by RefillLists. It moves with the row
// when a column is sorted, so use it, not the row number, to reach the entry.
LPARAM RowData(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

int RowCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// The control hands the comparison row data rather than row numbers, so the texts of the sorted
// column are collected beforehand under that key.
struct ColumnSort {
  std::map<LPARAM, std::u16string> texts;  // by row data
  int direction;
};

// Compares by character code, so "10" comes before "9". Each row's text must already be in the
// map, because at() throws on a missing key; a direction of -1 reverses the order.
int CALLBACK CompareRowTexts(LPARAM a, LPARAM b, LPARAM context) {
  const auto &sort = *reinterpret_cast<const ColumnSort *>(context);
  const std::u16string &x = sort.texts.at(a), &y = sort.texts.at(b);
  const int order = x < y ? -1 : (y < x ? 1 : 0);
  return order * sort.direction;
}

// Found entries in the order the lists show them: not yet installed first (basic, then IPP, then IPPS), USB
// before network, then by model and address.
bool FoundBefore(const PrinterEntry *a, const PrinterEntry *b) {
  // An entry with the flag clear goes first; the next flag is looked at only when this one is
  // equal.
  if (a->installed != b->installed) return !a->installed;
  if (a->ipp_installed != b->ipp_installed) return !a->ipp_installed;
  if (a->ipps_installed != b->ipps_installed) return !a->ipps_installed;
  if (a->connection_type == kConnUsb && b->connection_type == kConnSnmp) return true;
  if (a->connection_type == kConnSnmp && b->connection_type == kConnUsb) return false;
  const int model = TextOf(a->display_name).compare(TextOf(b->display_name));
  if (model != 0) return model < 0;
  return TextOf(a->address).compare(TextOf(b->address)) < 0;
}

}  // namespace

// Brackets an address that contains a colon, as URLs require for IPv6, so that its colons are not
// read as a port separator: a:b becomes [a:b]. Text without a colon, or already starting with a
// bracket, comes back unchanged.
std::u16string UrlHost(const std::u16string &address) {
  if (address.find(u':') == std::u16string::npos || (!address.empty() && address.front() == u'[')) return address;
  return u"[" + address + u"]";
}

// ---- the page ----

PageSelectPrt::PageSelectPrt(PageSelectPrtS *bar, PageSearching *searching, PageSrchManu *manual)
    : bar_page_link(bar), searching_page(searching), manual_page(manual) {
  // 1 means the next click on that column sorts ascending; SortListByColumn flips the value after
  // using it.
  for (auto &row : sort_direction) row.fill(1);
}

PageSelectPrt::~PageSelectPrt() = default;

UINT PageSelectPrt::GetIDD() const { return IDD_SELECT_PRT; }

const CtrlTextRow *PageSelectPrt::GetCtrlTextTable() const {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid.
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kRadioList, kSection, u"SAuto"),
      LangRow(1009, kSection, u"", u"TTPrinters"),
      LangRow(kClearAll, kSection, u"AllClear", u"TTAllClear"),
      LangRow(kSettings, kSection, u"SSetting", u"TTSSetting"),
      LangRow(kRefresh, kSection, u"SUpdate"),
      LangRow(kDeviceAddress, kSection, u"SIPAddrSet", u"TTIPSet"),
      LangRow(kRadioManual, kSection, u"SManual", u"TTSManual"),
      LangRow(kManualDialog, kSection, u"SRefer"),
      LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageSelectPrt::CreatePage(HWND parent, const RECT &rect) {
  // The list view class has to be registered before the dialog is created, since a dialog template
  // naming an unknown window class cannot be instantiated.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  RECT r = rect;
  r.left = 0;  // the lists take the width the side picture has on the other steps
  return PageCore::CreatePage(parent, r);
}

// Prepares the page once its window exists. The three offer flags must be set before the first
// InsertColumns, because they decide which columns a list gets, and RefillLists later relies on
// the same flags to place its cells.
BOOL PageSelectPrt::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  static constexpr int kButtons[] = {kSettings, kRefresh, kDeviceAddress, kManualDialog, 0};
  SubscribeButtons(kButtons);
  CheckDlgButton(hwnd_, kRadioList, BST_CHECKED);
  SendDlgItemMessageW(hwnd_, kLists[0], LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);

  // USB devices coming and going start a new search, where the system can tell the page about them.
  if (HMODULE user = LoadLibraryW(u"user32.dll")) {
    using RegisterFn = void *(WINAPI *)(HANDLE, LPVOID, DWORD);
    // The function is looked up at run time, so a system without this export still opens the page
    // and just gets no USB notifications through it.
    if (auto reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void *>(GetProcAddress(user, "RegisterDeviceNotificationW")))) {
      DeviceInterfaceFilter filter{};
      filter.size = sizeof filter;
      filter.device_type = kDeviceTypeInterface;
      filter.class_guid = kUsbDeviceInterface;
      // Ties the notifications to this window, where they arrive as WM_DEVICECHANGE and are
      // handled in WindowProc.
      device_notify = reg(hwnd_, &filter, kNotifyWindowHandle);
    }
    // Only gives back the reference taken above; the module stays loaded because the running
    // program uses it for its windows.
    FreeLibrary(user);
  }

  SetupMang &setup = TheSetupMang();
  // IPP and IPPS need both a recent enough system and the setup's own support; the basic protocols
  // need only the latter.
  const bool since_2000 = GetOsType() >= kOsWin2000;
  offer_basic = setup.IsProtocolSupported(kBasicProtocols) != 0;
  offer_ipp = since_2000 && setup.IsProtocolSupported(kProtoIpp);
  offer_ipps = since_2000 && setup.IsProtocolSupported(kProtoIpps);
  InsertColumns(0, false);
  // With auto_ip the button starts grey and OnListNotify enables it for a suitable selection;
  // without it the button is never shown.
  if (setup.auto_ip)
    EnableWindow(Item(kDeviceAddress), FALSE);
  else
    ShowWindow(Item(kDeviceAddress), SW_HIDE);
  for (int list : {1, 2}) {
    SendDlgItemMessageW(hwnd_, kLists[static_cast<size_t>(list)], LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES,
                        LVS_EX_CHECKBOXES);
    InsertColumns(list, false);
  }
  UpdateCtrlStates();
  return focus;
}

namespace {

// Fixes the column order for both InsertColumns and RefillLists, so headings and cells line up. A
// list leaves out the column of its own protocol: with everything offered, the basic list ends in
// IPP, IPPS, the IPP list in basic, IPPS, and the IPPS list in basic, IPP.
std::vector<ColumnDef> ShownColumns(int list, bool basic, bool ipp, bool ipps) {
  std::vector<ColumnDef> c = {{kColModel, u"PMODEL", u"(Model)"},
                              {kColAddress, u"PLOCATION", u"(Addr/Port)"},
                              {kColStatus, u"PSTATUS", u"(Status)"},
                              {kColDescription, u"PSNMPDescription", u"(Description)"},
                              {kColLocation, u"PSNMPLocation", u"(Location)"}};
  const ColumnDef basic_col{kColBasic, u"PBasicEnable", u"(Basic)"}, ipp_col{kColIpp, u"PIPPEnable", u"(IPP)"},
      ipps_col{kColIpps, u"PIPPsEnable", u"(IPPS)"};
  if (list == 0) {
    if (ipp) c.push_back(ipp_col);
    if (ipps) c.push_back(ipps_col);
  } else {
    if (basic) c.push_back(basic_col);
    if (list == 1 && ipps) c.push_back(ipps_col);
    if (list == 2 && ipp) c.push_back(ipp_col);
  }
  return c;
}

}  // namespace

// Creates the columns, or with titles_only rewrites just the headings. Width is then left out of
// the mask, so columns the user has resized keep their size when the language changes.
void PageSelectPrt::InsertColumns(int list, bool titles_only) {
  HWND view = Item(kLists[static_cast<size_t>(list)]);
  if (!view) return;
  int position = 0;
  for (const ColumnDef &def : ShownColumns(list, offer_basic, offer_ipp, offer_ipps)) {
    std::u16string title = LangTextOr(kSection, def.key, def.fallback);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | (titles_only ? 0 : LVCF_WIDTH);
    column.pszText = title.data();
    column.cx = kColumnWidths[position];
    SendMessageW(view, titles_only ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, static_cast<WPARAM>(position),
                 reinterpret_cast<LPARAM>(&column));
    ++position;
  }
}

// Status cells hold translated words, so the rows are rebuilt and not just the headings.
// Rebuilding also puts the checks back to their defaults.
void PageSelectPrt::LoadLangTexts() {
  for (int list : {0, 1, 2}) InsertColumns(list, true);
  SortFound();
  RefillLists();
  FillProtocolBox();
  UpdateCtrlStates();
  if (hwnd_ && GetWindowTextLengthW(Item(kManualField)) == 0)
    placeholder = LangTextOr(kSection, u"SEdPrtNameComment", u"** Specify Printer Here **");
}

// Adds one choice per supported protocol group and stores the matching list's control id with it.
// Unsupported groups leave no gap: with basic and IPPS only, the second choice still leads to the
// third list. With fewer than two choices the box is hidden.
void PageSelectPrt::FillProtocolBox() {
  HWND box = Item(kProtocolBox);
  if (!box) return;
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  struct Offer {
    DWORD mask;
    const char16_t *key, *fallback;
    int list;
  };
  for (const Offer &o : {Offer{kBasicProtocols, u"SuppProtoBasic", u"(Basic)", kLists[0]},
                         Offer{kProtoIpp, u"SuppProtoIPP", u"(IPP)", kLists[1]},
                         Offer{kProtoIpps, u"SuppProtoIPPS", u"(IPPS)", kLists[2]}}) {
    if (!TheSetupMang().IsProtocolSupported(o.mask)) continue;
    const std::u16string text = LangTextOr(kSection, o.key, o.fallback);
    const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at < 0) continue;
    SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), o.list);
    // Only the first supported group sets the default. Later calls find default_list nonzero and
    // leave the list the user is viewing alone.
    if (default_list == 0) default_list = visible_list = o.list;
  }
  SendMessageW(box, CB_SETCURSEL, 0, 0);
  ShowWindow(box, SendMessageW(box, CB_GETCOUNT, 0, 0) > 1 ? SW_SHOW : SW_HIDE);
}

// Moves entries within the found list, which makes the indexes held by the rows stale, so callers
// must run RefillLists right after. Entries that compare equal keep their order of arrival.
void PageSelectPrt::SortFound() {
  if (found.count > 1) std::stable_sort(found.items, found.items + found.count, FoundBefore);
}

// Empties and rebuilds all three lists from the found entries, then sets the default checks in a
// second pass over the finished rows.
void PageSelectPrt::RefillLists() {
  if (!hwnd_) return;
  const StateTexts texts;
  for (size_t list = 0; list < kLists.size(); ++list) {
    HWND view = Item(kLists[list]);
    if (!view) return;
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    const std::vector<ColumnDef> columns = ShownColumns(static_cast<int>(list), offer_basic, offer_ipp, offer_ipps);
    int row = 0;
    for (int i = 0; i < found.count; ++i) {
      const PrinterEntry &e = *found.items[i];
      if (!ListShows(static_cast<int>(list), e)) continue;
      for (size_t c = 0; c < columns.size(); ++c) {
        std::u16string text = CellText(static_cast<int>(list), columns[c].column, e, texts);
        LVITEMW item{};
        item.iItem = row;
        item.iSubItem = static_cast<int>(c);
        item.pszText = text.data();
        if (c == 0) {
          item.mask = LVIF_TEXT | LVIF_PARAM;
          // Stores the index in the found list, not the row. If only entries 0 and 2 can do IPP,
          // rows 0 and 1 of the IPP list carry 0 and 2.
          item.lParam = i;
          if (SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0) return;
        } else if (!SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item))) {
          return;
        }
      }
      ++row;
    }
  }
  // Printers not yet installed are checked, when the list has any (they sort first).
  for (size_t list = 0; list < kLists.size(); ++list) {
    HWND view = Item(kLists[list]);
    const int rows = RowCount(view);
    const PrinterEntry *first = rows ? GetPrinterEntry(found, static_cast<int>(RowData(view, 0))) : nullptr;
    if (!first || InstalledFor(static_cast<int>(list), *first)) continue;
    for (int row = 0; row < rows; ++row) {
      const PrinterEntry *e = GetPrinterEntry(found, static_cast<int>(RowData(view, row)));
      if (e && !InstalledFor(static_cast<int>(list), *e)) SetRowCheck(view, row, true);
    }
  }
}

// address_entry points at an entry of the found list and must be dropped together with it. The
// rows go too, since their indexes would no longer lead anywhere.
void PageSelectPrt::ClearFound() {
  ClearPrinterEntryList(found);
  address_entry = nullptr;
  address_flag = 0;
  for (int id : kLists)
    if (HWND view = Item(id)) SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
}

// USB and network results come in separate batches, so the whole found list is sorted again after
// each one. With null entries nothing is added, but the lists are still rebuilt.
void PageSelectPrt::MergeEntries(const PrinterEntry *entries, int count) {
  for (int i = 0; entries && i < count; ++i) AddPrinterEntryCopy(found, &entries[i]);
  SortFound();
  RefillLists();
}

// Looks at the one list named by the id; a list that does not exist counts as having no checks.
bool PageSelectPrt::AnyChecked(int list_id) const {
  HWND view = Item(list_id);
  const int rows = view ? RowCount(view) : 0;
  for (int row = 0; row < rows; ++row)
    if (RowChecked(view, row)) return true;
  return false;
}

// Next belongs to the bar, a separate dialog that may have no window yet when this page updates
// its controls, hence both tests.
void PageSelectPrt::EnableNext(bool enable) {
  if (bar_page_link && bar_page_link->hwnd()) EnableWindow(bar_page_link->Item(kNext), enable ? TRUE : FALSE);
}

// Puts the step back to its starting state: no found or typed printers, ascending sort and the
// default list. When LprMissingOnNt4 reports true it starts in manual mode instead of list mode.
void PageSelectPrt::ResetSelectSetting() {
  const bool manual = LprMissingOnNt4();
  CheckDlgButton(hwnd_, kRadioManual, manual ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd_, kRadioList, manual ? BST_UNCHECKED : BST_CHECKED);
  // UpdateCtrlStates does not touch the radio buttons, so a list button disabled here stays
  // disabled.
  EnableWindow(Item(kRadioList), manual ? FALSE : TRUE);
  EnableWindow(Item(kLists[0]), manual ? FALSE : TRUE);
  SetDlgItemTextW(hwnd_, kManualField, u"");
  ClearFound();
  manual_entry.reset();
  usb_received = snmp_received = 0;
  placeholder = LangTextOr(kSection, u"SEdPrtNameComment", u"** Specify Printer Here **");
  TheDrvMang().SetSNMPSearchUC(FALSE, nullptr, nullptr);
  if (manual_page) manual_page->DiscardResult();
  if (set_addr_page) set_addr_page->ClearFields();
  for (auto &row : sort_direction) row.fill(1);
  // Zero means FillProtocolBox has not yet met a supported protocol, and there is no default to
  // return to.
  if (default_list) visible_list = default_list;
  SendDlgItemMessageW(hwnd_, kProtocolBox, CB_SETCURSEL, 0, 0);
  UpdateCtrlStates();
}

// Works out the controls afresh from the radio buttons, visible_list, address_flag and the manual
// field, so change those first and call this afterwards. It does nothing before the window exists.
void PageSelectPrt::UpdateCtrlStates() {
  if (!hwnd_) return;
  const bool list_mode = IsDlgButtonChecked(hwnd_, kRadioList) == BST_CHECKED;
  for (int id : kLists) {
    EnableWindow(Item(id), list_mode ? TRUE : FALSE);
    ShowWindow(Item(id), id == visible_list ? SW_SHOW : SW_HIDE);
  }
  for (int id : {kRefresh, kClearAll, kProtocolBox}) EnableWindow(Item(id), list_mode ? TRUE : FALSE);
  EnableWindow(Item(kSettings), list_mode && TheSetupMang().ip_mode != 6 ? TRUE : FALSE);
  EnableWindow(Item(kDeviceAddress), list_mode && address_flag ? TRUE : FALSE);
  EnableWindow(Item(kManualField), list_mode ? FALSE : TRUE);
  EnableWindow(Item(kManualDialog), list_mode ? FALSE : TRUE);
  // In list mode Next needs a check in the visible list; in manual mode it needs some text, which
  // is not examined until HandOver.
  EnableNext(list_mode ? AnyChecked(visible_list) : GetWindowTextLengthW(Item(kManualField)) > 0);
}

// Runs a new search from an empty list. Both received flags are cleared and the wait is begun
// before the threads start, because WindowProc ends the wait as soon as both flags are set. The
// busy flag spans the whole run so that a USB change in the meantime does not start another
// search.
void PageSelectPrt::Refresh() {
  SearchInProgress() = true;
  ClearFound();
  usb_received = snmp_received = 0;
  for (auto &row : sort_direction) row.fill(1);
  if (searching_page) searching_page->BeginWait();
  TheDrvMang().StartSearchThreads(hwnd_);
  NotifyMang(kRunSearch);
  EnableNext(AnyChecked(visible_list));
  SearchInProgress() = false;
}

void PageSelectPrt::OnShown() {
  UpdateCtrlStates();
  SetHeaderStepText(LangKey(kSection, u"StepTitle"));
  CPrnSetupApp &app = TheApp();
  if (app.install_chosen) {
    // Cleared before the click is posted, so coming back to this step later does not search again.
    // Posting lets the show message finish before the search begins.
    app.install_chosen = 0;
    PostMessageW(Item(kRefresh), BM_CLICK, 0, 0);
  }
}

// Sorts only the rows on screen; the found list keeps its order, and rows still reach their
// entries through their row data. Columns are limited to the seven that have a stored direction.
void PageSelectPrt::SortListByColumn(int list, int column) {
  if (list < 0 || column < 0 || column >= 7) return;
  int &stored = sort_direction[static_cast<size_t>(list)][static_cast<size_t>(column)];
  // Takes the direction before it is flipped: a stored 1 sorts ascending now and leaves -1 for the
  // next click on the same column.
  ColumnSort sort{{}, stored};
  stored = stored == 1 ? -1 : 1;
  HWND view = Item(kLists[static_cast<size_t>(list)]);
  const int rows = RowCount(view);
  for (int row = 0; row < rows; ++row) {
    // The control writes at most 2047 characters and a terminator here, and the string is then cut
    // at the terminator. Longer cells are compared by that first part.
    std::u16string text(2048, u'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = 2048;
    SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    sort.texts[RowData(view, row)] = text;
  }
  // The control finishes sorting before this call returns, so it can be given the address of a
  // local.
  SendMessageW(view, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&sort), reinterpret_cast<LPARAM>(CompareRowTexts));
}

void PageSelectPrt::OnListNotify(const NMHDR &header, LPARAM lparam) {
  const int list = ListIndex(static_cast<int>(header.idFrom));
  if (list < 0) return;
  const auto &change = *reinterpret_cast<const NMLISTVIEW *>(lparam);
  if (header.code == LVN_COLUMNCLICK) {
    SortListByColumn(list, change.iSubItem);
    return;
  }
  if (header.code != LVN_ITEMCHANGED) return;
  // Next follows the checks of the list the user sees; the hidden lists' default checks do not count.
  if ((change.uChanged & LVIF_STATE) && static_cast<int>(header.idFrom) == visible_list &&
      ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK)) {
    // 0x2000 gives 2, a ticked box, which is enough to enable Next. 0x1000 gives 1, a cleared box,
    // and then the list is scanned because other rows may still be ticked.
    const UINT image = (change.uNewState & LVIS_STATEIMAGEMASK) >> 12;
    if (image == 1 && !AnyChecked(visible_list)) EnableNext(false);
    if (image == 2) EnableNext(true);
  }
  // Worked out anew on each item change, since moving the selection sends separate notifications
  // for the row that loses it and the row that gains it.
  address_flag = 0;
  address_entry = nullptr;
  HWND view = Item(visible_list);
  const int selected = view ? static_cast<int>(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                            LVNI_SELECTED))
                            : -1;
  if (selected >= 0) {
    PrinterEntry *e = GetPrinterEntry(found, static_cast<int>(RowData(view, selected)));
    // The address button is meant for one kind of row: a printer found over the network whose
    // auto_ip is set.
    if (e && e->connection_type == kConnSnmp && e->auto_ip) {
      address_entry = e;
      address_flag = 1;
    }
  }
  EnableWindow(Item(kDeviceAddress), address_flag ? TRUE : FALSE);
}

// Passes the user's choice to the engine and returns 1 if the wizard may go on, 0 if it must stay.
// List mode sends the checked rows of the visible list; manual mode sends the entry from the
// manual dialog or looks up the typed text.
int PageSelectPrt::HandOver() {
  DrvMang &engine = TheDrvMang();
  engine.AddPrinterEntry(nullptr);
  if (IsDlgButtonChecked(hwnd_, kRadioList) == BST_CHECKED) {
    HWND view = Item(visible_list);
    const int list = ListIndex(visible_list);
    int added = 0;
    for (int row = 0; view && row < RowCount(view); ++row) {
      if (!RowChecked(view, row)) continue;
      const PrinterEntry *e = GetPrinterEntry(found, static_cast<int>(RowData(view, row)));
      if (!e) continue;
      // The found entry stays as the search gave it: a second Next builds the same addresses again.
      PrinterEntry chosen;
      CopyPrinterEntry(chosen, *e);
      if (e->connection_type == kConnSnmp || e->connection_type == kConnHttp || e->connection_type == kConnHttps) {
        WCHAR dotted[16] = {};
        // Prefers the dotted form of the numeric address and falls back to the entry's text when
        // ipv4 is zero.
        const std::u16string address = e->ipv4 ? FormatIPv4(e->ipv4, dotted) : std::u16string(TextOf(e->address));
        std::u16string text = address;
        // The list the user checked the row in decides the connection, not how the printer was
        // found: basic gives the plain address, the other two a URL. USB entries skip this block
        // and keep their own address.
        chosen.connection_type = kConnSnmp;
        if (list == 1) {
          chosen.connection_type = kConnHttp;
          text = u"http://" + UrlHost(address) + u"/ipp";
        } else if (list == 2) {
          chosen.connection_type = kConnHttps;
          text = u"https://" + UrlHost(address) + u"/ipp";
        }
        // Releases the address CopyPrinterEntry put there before the new text takes its place.
        FreeText(chosen.address);
        chosen.address = DupText(text.c_str());
      }
      if (engine.AddPrinterEntry(&chosen)) ++added;
    }
    // One accepted printer is enough to go on, even if the engine refused others.
    return added ? 1 : 0;
  }
  WCHAR text[1024] = {};
  GetDlgItemTextW(hwnd_, kManualField, text, 1024);
  // The dialog's entry is used only while the field still shows its address. Once the user edits
  // the text it no longer matches, and the text is looked up instead.
  if (manual_entry && TextOf(manual_entry->address) == TextOf(text)) {
    engine.AddPrinterEntry(manual_entry.get());
    return 1;
  }
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Starts at -1, so a lookup that fails without setting a status is reported as an invalid path;
  // any other value is reported as an invalid device.
  int status = -1;
  std::unique_ptr<PrinterEntry> resolved(ResolvePrinterHost(engine, text, &status));
  SetCursor(before);
  if (resolved) {
    engine.AddPrinterEntry(resolved.get());
    return 1;
  }
  const std::u16string message =
      LangTextOr(kSection, status == -1 ? u"MInvalidPath" : u"MInvalidDevice", u"*Printer Not Found*");
  ShowMessageBoxText(message.c_str(), MB_ICONINFORMATION);
  return 0;
}

void PageSelectPrt::OnSearchSettings() {
  // Cleared first so that a page left over from an earlier dialog is not mistaken for this one
  // being accepted.
  last_ok_page = nullptr;
  NotifyMang(kSettings);
  auto *settings = dynamic_cast<PageSrchSet *>(last_ok_page);
  if (!settings) return;
  ClearFound();
  RefillLists();
  // The results are held through pointers, while MergeEntries walks a plain array, so they are
  // passed one at a time.
  for (int i = 0; i < settings->results.count; ++i) MergeEntries(settings->results.items[i], 1);
  usb_received = snmp_received = 1;
  UpdateCtrlStates();
}

// Keeps its own entry because ResetSelectSetting tells the dialog to discard its result. The
// address shown in the field is what HandOver later compares with this entry.
void PageSelectPrt::OnManualEntry() {
  last_ok_page = nullptr;
  NotifyMang(kManualDialog);
  auto *manual = dynamic_cast<PageSrchManu *>(last_ok_page);
  if (!manual || !manual->Result()) return;
  manual_entry = std::make_unique<PrinterEntry>();
  CopyPrinterEntry(*manual_entry, *manual->Result());
  SetDlgItemTextW(hwnd_, kManualField, manual_entry->address ? manual_entry->address : u"");
}

// An accepted address change makes the found list out of date, so the search is run again.
void PageSelectPrt::OnDeviceAddress() {
  last_ok_page = nullptr;
  NotifyMang(kDeviceAddress);
  if (dynamic_cast<PageSetAddr *>(last_ok_page)) Refresh();
}

BOOL PageSelectPrt::OnCommand(WORD id, WORD code, HWND control) {
  if ((id == kRadioList || id == kRadioManual) && code == BN_CLICKED) {
    // Both buttons are set here, so one is checked and the other cleared whichever was clicked.
    CheckDlgButton(hwnd_, kRadioList, id == kRadioList ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd_, kRadioManual, id == kRadioManual ? BST_CHECKED : BST_UNCHECKED);
    UpdateCtrlStates();
    return TRUE;
  }
  if (id == kManualField && code == EN_CHANGE) return UpdateCtrlStates(), TRUE;
  if (id == kProtocolBox && code == CBN_SELCHANGE) {
    const LRESULT at = SendDlgItemMessageW(hwnd_, kProtocolBox, CB_GETCURSEL, 0, 0);
    // The item data is the control id of the list to show, stored by FillProtocolBox.
    if (at >= 0) visible_list = static_cast<int>(SendDlgItemMessageW(hwnd_, kProtocolBox, CB_GETITEMDATA, at, 0));
    UpdateCtrlStates();
    return TRUE;
  }
  if (code != BN_CLICKED) return PageCore::OnCommand(id, code, control);
  switch (id) {
    case kRefresh: return Refresh(), TRUE;
    case kSettings: return OnSearchSettings(), TRUE;
    case kManualDialog: return OnManualEntry(), TRUE;
    case kDeviceAddress: return OnDeviceAddress(), TRUE;
    case kClearAll: {
      HWND view = Item(visible_list);
      // Each cleared box comes back to OnListNotify as an item change. With three ticked rows, the
      // first two scans still find a tick and the third turns Next off.
      for (int row = 0; view && row < RowCount(view); ++row) SetRowCheck(view, row, false);
      return TRUE;
    }
    default: return PageCore::OnCommand(id, code, control);
  }
}

bool PageSelectPrt::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  TheDrvMang();  // the search messages are registered by the engine's first start
  // Registered ids are known only at run time and cannot be case labels, so these messages are
  // tested before the switch.
  const bool usb = message == DrvMangMessageId(kMsgSearchUsb), snmp = message == DrvMangMessageId(kMsgSearchSnmp);
  if (usb || snmp) {
    // wparam is the number of entries and lparam points to the first of them.
    MergeEntries(reinterpret_cast<const PrinterEntry *>(lparam), static_cast<int>(wparam));
    (usb ? usb_received : snmp_received) = 1;
    // The wait box closes only after both kinds of result are in: if USB reports first, the box
    // stays until the network result arrives.
    if (usb_received && snmp_received && searching_page) searching_page->NotifyEnd();
    *result = 1;
    return true;
  }
  if (message == SetDataMessageId()) {
    // A dialog answers a sent message through its result slot.
    SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, HandOver());
    *result = TRUE;
    return true;
  }
  switch (message) {
    case WM_DEVICECHANGE:
      // A hidden page ignores device changes, and so does one whose search is still running, as
      // that would empty the list being filled.
      if (IsWindowVisible(hwnd_) && (wparam == kDeviceArrival || wparam == kDeviceRemoveComplete) &&
          !SearchInProgress())
        Refresh();
      *result = 1;
      return true;
    case WM_SHOWWINDOW:
      if (wparam) OnShown();
      break;
    case WM_NOTIFY:
      // The list handling adds to the base page's, so the message still goes on to PageCore below.
      if (lparam) OnListNotify(*reinterpret_cast<const NMHDR *>(lparam), lparam);
      break;
    default:
      break;
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- the button bar ----

PageSelectPrtS::PageSelectPrtS() : set_data_message_(SetDataMessageId()) {}

UINT PageSelectPrtS::GetIDD() const { return IDD_SELECT_PRT_BAR; }

const CtrlTextRow *PageSelectPrtS::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kNext, kSection, u"Next"),     LangRow(kBack, kSection, u"Previous"),
      LangRow(kCancel, kSection, u"Cancel"), LangRow(kHelp, kSection, u"Hint"),
      LangRowsEnd(),
  };
  return rows.data();
}

// Starts at the left edge as the selection page does, so both have the same extent on that side.
BOOL PageSelectPrtS::CreatePage(HWND parent, const RECT &rect) {
  RECT r = rect;
  r.left = 0;
  return PageCore::CreatePage(parent, r);
}

BOOL PageSelectPrtS::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  static constexpr int kButtons[] = {kHelp, kBack, kNext, kCancel, 0};
  SubscribeButtons(kButtons);
  return focus;
}

// The send returns only after HandOver has finished, so the engine's printer list is complete when
// it is read below. A zero answer means nothing was handed over, and the user stays on the step.
void PageSelectPrtS::OnNext() {
  HWND page = partner_page ? partner_page->hwnd() : nullptr;
  if (!page || !SendMessageW(page, set_data_message_, 0, 0)) return;
  if (TheSetupMang().auto_ip) {
    const PrinterEntryList &chosen = TheDrvMang().printers;
    for (int i = 0; i < chosen.count; ++i) {
      const PrinterEntry &e = *chosen.items[i];
      // Only printers with auto_ip set whose address has not been changed call for the question.
      if (!e.auto_ip || e.address_changed) continue;
      const std::u16string text = LangTextOr(
          kSection, u"AutoIPNotChanged",
          u"** Auto IP Not Changed, You Can't Work The Device. Change Before Proceed. **");
      // Yes returns to the page so the address can be changed; No carries on. The loop stops after
      // one answer, so several such printers bring up a single question.
      if (ShowMessageBoxText(text.c_str(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES) return;
      break;
    }
  }
  NotifyMang(kNext);
}

// Back, Cancel and Help go straight to the manager under their own ids, while Next reaches it only
// through the checks in OnNext.
BOOL PageSelectPrtS::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case kNext: return OnNext(), TRUE;
      case kBack:
      case kCancel:
      case kHelp: return NotifyMang(id), TRUE;
      default: break;
    }
  }
  return PageCore::OnCommand(id, code, control);
}
