/*
 * Shares a printer and adds its driver for clients on other systems. On opening, EvaluateSystems
 * gives each system entry a status in os_status, and BuildRows folds the entries of a row into
 * row_status and a check box; the order matters, since the rows are worked out from the entries.
 * OnBtnOk first installs the drivers of the checked rows, then writes the share name and state to
 * the printer. in_change_ is raised while code changes check boxes, so that OnRowChanged does not
 * react to them.
 */
#include "wizard/page_share_set.h"

#include <algorithm>

#include "commctrl.h"
#include "engine/ansi_text.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/settings_transfer.h"
#include "engine/uninstall.h"
#include "setuplib/lt_add_printer.h"
#include "setuplib/lt_printers.h"
#include "wizard/lang_key.h"
#include "wizard/page_finish.h"
#include "wizard/setup_ids.h"

namespace {

constexpr char16_t kSection[] = u"UI.Finish";
constexpr int kDoShare = 1094, kShareLabel = 1081, kShareEdit = 1034, kOtherDrivers = 1084, kSystems = 1085;
constexpr int kOk = 1082, kCancel = 1083;

// The numbers in entries index os_status, kOtherOsGroups and the component set's other_os_drivers
// alike, so the order of the three has to agree.
struct OsRow {
  const char16_t *fixed_label;  // null: the Lang.ini key below
  const char16_t *key;
  std::vector<int> entries;
};

// The running system's rows: Vista and later show processor types, earlier systems their groups.
const std::vector<OsRow> &RowsFor(bool vista) {
  // Entries 5 and 8 stand only in the Vista rows. A row's place in its table is also its row in
  // the list, and OnBtnOk relies on these places through fixed numbers.
  static const std::vector<OsRow> kVista = {{u"x86", nullptr, {3, 4, 5, 6}}, {u"x64", nullptr, {7, 8, 9}}};
  static const std::vector<OsRow> kEarlier = {{nullptr, u"SOSGroup98Me", {0, 1}},
                                              {nullptr, u"SOSGroupNT4", {2}},
                                              {nullptr, u"SOSGroup2kXP03", {3, 4, 6}},
                                              {nullptr, u"SOSGroupXP03x64", {7, 9}}};
  return vista ? kVista : kEarlier;
}

bool Checked(HWND list, int row) { return ListView_GetCheckState(list, row) == 1; }

// Walks the list up to the entry without a name. The result is empty when the query fails or the
// printer has no driver name; an empty name later counts as not installed and matches no
// component.
std::u16string PrinterDriverName(const std::u16string &printer) {
  std::u16string driver;
  LTPrinterW *list = nullptr;
  int ok = 0;
  LTgetPrintersInfoW(&list, &ok);
  for (LTPrinterW *p = list; ok && p && p->PrinterName; ++p)
    if (printer == p->PrinterName && p->DriverName) driver = p->DriverName;
  if (list) LTfreePrintersInfoW(list);
  return driver;
}

std::vector<std::u16string> ShareNamesInUse() {
  std::vector<std::u16string> names;
  LTPrinterW *list = nullptr;
  int ok = 0;
  LTgetPrintersInfoW(&list, &ok);
  for (LTPrinterW *p = list; ok && p && p->PrinterName; ++p)
    if (p->ShareName && *p->ShareName) names.emplace_back(p->ShareName);
  if (list) LTfreePrintersInfoW(list);
  return names;
}

bool DriverInstalledFor(const std::u16string &driver, DWORD os_type) {
  return !driver.empty() && EnumPrinterDrivers(AnsiText(driver.c_str(), MAX_PATH).c_str(), os_type) == 1;
}

}  // namespace

// Earlier systems get at most 8 characters without spaces: "Office Laser 5" becomes "OfficeLa",
// and when that is taken "Offic(1)", then "Offic(2)". Vista and later keep spaces and up to 80
// characters.
std::u16string ProposeShareName(const std::u16string &printer, bool vista_or_later,
                                const std::vector<std::u16string> &taken) {
  std::u16string proposal;
  if (vista_or_later) {
    proposal = printer.substr(0, 80);
  } else {
    for (char16_t c : printer)
      if (c != u' ') proposal += c;
    proposal = proposal.substr(0, 8);
  }
  const std::u16string base = proposal;
  auto in_use = [&](const std::u16string &name) { return std::find(taken.begin(), taken.end(), name) != taken.end(); };
  for (int counter = 1; counter <= 100 && in_use(proposal); ++counter) {
    std::u16string mark;
    for (char c : "(" + std::to_string(counter) + ")") mark += static_cast<char16_t>(c);
    // A proposal no longer than its counter keeps all of itself and takes the counter after it.
    proposal = mark.size() < base.size() ? base.substr(0, base.size() - mark.size()) + mark : base + mark;
  }
  return proposal;
}

// An empty list and entries still at kShareUnknown end up as not supported; {0, 1, 3} gives
// kShareAvailable and {1, 2} gives kShareInstalled.
int CombineShareStatus(const std::vector<int> &statuses) {
  if (std::find(statuses.begin(), statuses.end(), kShareInstalled) != statuses.end()) return kShareInstalled;
  if (std::find(statuses.begin(), statuses.end(), kShareAvailable) != statuses.end()) return kShareAvailable;
  return kShareNotSupported;
}

UINT PageShareSet::GetIDD() const { return IDD_SHARE_SET; }

const CtrlTextRow *PageShareSet::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kCaptionRowId, kSection, u"STitle"), LangRow(kDoShare, kSection, u"SDoShare"),
      LangRow(kShareLabel, kSection, u"SShareName"), LangRow(kOtherDrivers, kSection, u"SOthOSDrv"),
      LangRow(kOk, kSection, u"SOK"),              LangRow(kCancel, kSection, u"SCancel"),
      LangRowsEnd(),
  };
  return rows.data();
}

std::vector<int> PageShareSet::RowEntries(int row) const {
  const std::vector<OsRow> &rows = RowsFor(vista_);
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].entries : std::vector<int>{};
}

// An entry is installed when EnumPrinterDrivers already knows the driver for that system.
// Otherwise a valid component with the same driver name must exist and its INF must yield driver
// data; then the status is available, or installed when the driver name found in the INF is
// already there.
void PageShareSet::EvaluateSystems(const std::u16string &driver) {
  const ComponentSet &set = TheDrvMang().GetCurrentComponentSet();
  for (int i = 0; i < kShareOsEntries; ++i) {
    const DWORD os = kOtherOsGroups[static_cast<size_t>(i)];
    int &status = os_status[static_cast<size_t>(i)];
    if (DriverInstalledFor(driver, os)) {
      status = kShareInstalled;
      continue;
    }
    // Stands for each of the early exits below: no matching component, no INF file or no driver
    // data.
    status = kShareNotSupported;
    const auto &components = set.other_os_drivers[static_cast<size_t>(i)];
    int match = -1;
    for (size_t k = 0; k < components.size() && match < 0; ++k)
      if (components[k] && components[k]->valid && !driver.empty() && components[k]->driver_name == driver)
        match = static_cast<int>(k);
    if (match < 0) continue;
    // Kept for OnBtnOk, which passes it to ReinstallDriverForUpdate.
    component_index = match;
    char inf_file[MAX_PATH] = {}, filter[MAX_PATH] = {};
    const DRVINI_COMP_INF &c = *components[static_cast<size_t>(match)];
    if (!LTGetInfFile(AnsiText(c.inf_path.c_str(), MAX_PATH).c_str(), "Printer", inf_file, filter)) continue;
    DriverData *data = nullptr;
    if (LTGetDriverData(inf_file, filter[0] ? filter : nullptr, i, 6, &data) < 0 || !data) {
      if (data) LTfreeDriverData(data);
      continue;
    }
    const char *inf_driver = data->DriverInfo6.pName;
    status = inf_driver && EnumPrinterDrivers(inf_driver, os) == 1 ? kShareInstalled : kShareAvailable;
    LTfreeDriverData(data);
  }
}

void PageShareSet::BuildRows() {
  HWND list = Item(kSystems);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Stays parallel to the list: index r belongs to list row r, and OnRowChanged and OnBtnOk look
  // the status up by row.
  row_status.clear();
  if (GetOsType() & kOsFamily9x) return;
  const std::vector<OsRow> &rows = RowsFor(vista_);
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<int> statuses;
    for (int e : rows[r].entries) statuses.push_back(os_status[static_cast<size_t>(e)]);
    const int status = CombineShareStatus(statuses);
    row_status.push_back(status);
    std::u16string label = rows[r].fixed_label ? rows[r].fixed_label
                                               : LangTextOr(kSection, rows[r].key, u"*OS GROUP NOT SPECIFIED*");
    const char16_t *status_key = status == kShareInstalled ? u"SInstalled"
                                 : status == kShareAvailable ? u"SNotInstalled"
                                                             : u"SNotSupported";
    std::u16string status_text = LangTextOr(kSection, status_key, u"*SUPPORT STATUS NOT STATUS*", 100);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(r);
    item.pszText = label.data();
    item.lParam = status;
    // Inserting a row and setting its check send LVN_ITEMCHANGED while this call is still running;
    // the flag keeps OnRowChanged out.
    in_change_ = true;
    const LRESULT at = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (at >= 0) {
      item.mask = LVIF_TEXT;
      item.iSubItem = 1;
      item.pszText = status_text.data();
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
      // Only installed rows start checked; an available one waits for the user's choice.
      ListView_SetCheckState(list, static_cast<int>(at), status == kShareInstalled);
    }
    in_change_ = false;
  }
}

BOOL PageShareSet::OnInitDialog() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Vista is version 6.0. The row table and the proposed name depend on this, so it is settled
  // first; a failed query counts as an earlier system.
  vista_ = GetVersionExW(&version) && version.dwMajorVersion > 5;
  PageCore::OnInitDialog();
  HWND list = Item(kSystems);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  RECT client{};
  GetClientRect(list, &client);
  const int width = client.right - client.left;
  int position = 0;
  for (const char16_t *key : {u"SOSName", u"SDrvInst"}) {
    std::u16string title;
    if (!LangTextOf(kSection, key, &title)) continue;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    // The first column takes the odd pixel: a width of 301 gives 151 and 150.
    column.cx = width / 2 + (position == 0 ? width % 2 : 0);
    column.pszText = title.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(position++), reinterpret_cast<LPARAM>(&column));
  }
  const DWORD os = GetOsType();
  const std::u16string printer = source_ ? source_->GetSelectedPrinter() : std::u16string();
  os_status.fill(kShareUnknown);
  if (os & kOsFamilyNt) {
    EvaluateSystems(PrinterDriverName(printer));
    BuildRows();
  }
  if (printer.empty()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  WCHAR share[512] = {};
  int shared = 0;
  if (!LTgetPrinterInfo2W(printer.c_str(), share, 512, &shared)) {
    std::u16string text;
    if (LangTextOf(kSection, u"SGetSettingError", &text)) ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  share_name = share;
  // A name the printer already has is kept, even when it is not shared now; only an empty one is
  // replaced by a proposal.
  if (share_name.empty()) share_name = ProposeShareName(printer, vista_, ShareNamesInUse());
  SendMessageW(Item(kShareEdit), EM_LIMITTEXT, (os & kOsFamily9x) ? 12 : 80, 0);
  SetDlgItemTextW(hwnd_, kShareEdit, share_name.c_str());
  CheckDlgButton(hwnd_, kDoShare, shared ? BST_CHECKED : BST_UNCHECKED);
  UpdateCtrlStates();
  return TRUE;
}

// The controls depend on each other in steps: sharing enables the name and the driver box, and the
// driver box enables the list. On NT 4.0 the last two stay disabled.
void PageShareSet::UpdateCtrlStates() {
  if (!hwnd_) return;
  const bool sharing = IsDlgButtonChecked(hwnd_, kDoShare) == BST_CHECKED;
  const bool others = IsDlgButtonChecked(hwnd_, kOtherDrivers) == BST_CHECKED;
  const DWORD os = GetOsType();
  EnableWindow(Item(kShareEdit), sharing);
  if (os == kOsNt4) {
    EnableWindow(Item(kOtherDrivers), FALSE);
    EnableWindow(Item(kSystems), FALSE);
  } else {
    EnableWindow(Item(kOtherDrivers), sharing);
    EnableWindow(Item(kSystems), sharing && others && (os & kOsFamilyNt));
  }
}

// Puts back a change the row's status does not permit: an installed driver stays checked and an
// unsupported one unchecked, which leaves the available rows to the user. Setting the check sends
// the notification again, and in_change_ stops that second round.
void PageShareSet::OnRowChanged(int row) {
  if (in_change_ || row < 0 || row >= static_cast<int>(row_status.size())) return;
  HWND list = Item(kSystems);
  const int status = row_status[static_cast<size_t>(row)];
  const bool on = Checked(list, row);
  in_change_ = true;
  if (!on && status == kShareInstalled) ListView_SetCheckState(list, row, true);
  if (on && status == kShareNotSupported) ListView_SetCheckState(list, row, false);
  in_change_ = false;
}

void PageShareSet::OnBtnOk() {
  const int length = GetWindowTextLengthW(Item(kShareEdit));
  std::u16string typed(static_cast<size_t>(length) + 1, u'\0');
  GetDlgItemTextW(hwnd_, kShareEdit, typed.data(), length + 1);
  typed.resize(std::char_traits<char16_t>::length(typed.c_str()));
  share_name = typed;
  const bool sharing = IsDlgButtonChecked(hwnd_, kDoShare) == BST_CHECKED;
  const std::u16string printer = source_ ? source_->GetSelectedPrinter() : std::u16string();
  if (IsDlgButtonChecked(hwnd_, kOtherDrivers) == BST_CHECKED) {
    HCURSOR kept = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const DWORD os = GetOsType();
    HWND list = Item(kSystems);
    // Installed rows are checked too, but only an available one has a driver to install.
    auto wanted = [&](int row) {
      return row >= 0 && row < static_cast<int>(row_status.size()) && Checked(list, row) &&
             row_status[static_cast<size_t>(row)] == kShareAvailable;
    };
    // Rows of the earlier systems' list: 0 98/Me, 1 NT 4.0, 2 2000/XP/2003, 3 x64; Vista's: 0 x86, 1 x64.
    std::vector<int> chosen;
    if (vista_) {
      // Only the other processor type is considered: an x64 system takes row 0, an x86 system row
      // 1.
      chosen.push_back((os & kOsFamilyX64) ? 0 : 1);
    } else if (os == kOsNt4) {
      chosen = {0, 2, 3};
    } else {
      chosen = {0, 1, 3};
      // A 32-bit system of this branch belongs to row 2 itself, so that row counts only on x64.
      if (os & kOsFamilyX64) chosen.push_back(2);
    }
    // Takes the first available entry: with os_status[3] = 2 and os_status[4] = 1 it is the group
    // of entry 4. For the x86 row, the fallback is reached when only entry 6 made the row
    // available.
    auto first_available = [&](std::initializer_list<int> entries, DWORD otherwise) {
      for (int e : entries)
        if (os_status[static_cast<size_t>(e)] == kShareAvailable) return kOtherOsGroups[static_cast<size_t>(e)];
      return otherwise;
    };
    for (int row : chosen) {
      if (!wanted(row)) continue;
      DWORD code = 0;
      // The same systems sit at different row numbers in the two tables, so the row is translated
      // before its code is picked.
      const bool x64_row = vista_ ? row == 1 : row == 3;
      const bool x86_row = vista_ ? row == 0 : row == 2;
      if (x64_row)
        code = kOsWinXPx64;
      else if (x86_row)
        code = first_available({3, 4, 5}, kOsVista);
      else if (row == 0)
        code = os_status[0] == kShareAvailable ? kOsWin98 : kOsWinMe;
      else
        code = kOsNt4;
      ReinstallDriverForUpdate(hwnd_, 0, TheDrvMang(), code, component_index);
    }
    SetCursor(kept);
  }
  const std::u16string trimmed = TrimBlanks(share_name);
  const bool forbidden = trimmed.find_first_of(u"/\\,") != std::u16string::npos;
  // "Front/Desk" leaves this empty. With sharing on, nothing is written to the printer and
  // SInvalidCharError is shown; with sharing off, the printer is set to unshared with an empty
  // name.
  const std::u16string apply = forbidden ? std::u16string() : trimmed;
  // Sharing needs a name: a queue shared under none is unreachable (Windows' spooler refuses it, this one not).
  if (!printer.empty() && !(sharing && apply.empty()) &&
      LTsetPrinterInfo2W(printer.c_str(), apply.c_str(), sharing ? 1 : 0)) {
    EndDialog(IDOK);
    return;
  }
  std::u16string text;
  if (LangTextOf(kSection, forbidden ? u"SInvalidCharError" : u"SSetSettingError", &text))
    ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
}

BOOL PageShareSet::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case kDoShare:
      case kOtherDrivers: return UpdateCtrlStates(), TRUE;
      case kOk: return OnBtnOk(), TRUE;
      case kCancel: return EndDialog(kCancel), TRUE;
      default: break;
    }
  }
  return PageCore::OnCommand(id, code, control);
}

bool PageShareSet::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == WM_NOTIFY) {
    const auto *n = reinterpret_cast<const NMLISTVIEW *>(lparam);
    // Selection and focus changes raise the same notification, so the state image bits are
    // compared. Unchecked is 0x1000 and checked 0x2000, whose difference 0x3000 lies in the mask;
    // selecting a row changes only 0x0002, which does not.
    if (n && n->hdr.idFrom == kSystems && n->hdr.code == LVN_ITEMCHANGED && (n->uChanged & LVIF_STATE) &&
        ((n->uNewState ^ n->uOldState) & LVIS_STATEIMAGEMASK))
      OnRowChanged(n->iItem);
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}
