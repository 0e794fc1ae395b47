/*
 * Runs the finish step: a list of the printers just created, a box that sets the default printer,
 * and buttons that act on the selected printer. rows_, the list and the front of the box share one
 * index, with the no-change row after the printers, and applied_index remembers the box row in
 * force. Showing the page refills all of it. The printer buttons first check that the printer
 * still exists; a vanished one is reported, unmarked in its entry and dropped by a refill. The
 * rename dialog works on the selected printer, and the review dialog lists the install summary.
 */
#include "wizard/page_finish.h"

#include <algorithm>

#include "commctrl.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/printer_entry.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_printers.h"
#include "wizard/install_summary.h"
#include "wizard/lang_key.h"
#include "wizard/page_install.h"
#include "wizard/page_mang.h"
#include "wizard/setup_ids.h"

namespace {

constexpr char16_t kSection[] = u"UI.Finish";
constexpr int kResult = 1016, kReview = 1017, kDefaultGroup = 1020, kDefaultBox = 1019, kAddedGroup = 1021;
constexpr int kPrinterList = 1022, kRename = 1023, kShare = 1024, kProperty = 1025, kPrintSetting = 1026;
constexpr int kTestPage = 1027, kHelp = 1032, kFinish = 1033;
constexpr int kRenameEdit = 1035, kRenameOk = 1079, kRenameCancel = 1080;
constexpr int kReviewList = 1096, kReviewOk = 1097;
constexpr DWORD kOs2000OrLater = 0x80F800;
enum FinishAction { kActRename = 0, kActShare = 1, kActProperty = 2, kActPrintSetting = 3, kActTestPage = 4 };

std::vector<std::u16string> SystemPrinterNames() {
  std::vector<std::u16string> names;
  WCHAR **list = nullptr;
  if (LTgetPrinterNamesW(&list) > 0 && list)
    for (WCHAR **n = list; *n; ++n) names.emplace_back(*n);
  if (list) LTfreePrinterNamesW(list);
  return names;
}

std::u16string NoSuchPrinterText(const std::u16string &name) {
  std::u16string text = LangTextOr(kSection, u"NoSuchPrinterError", u"* The Printer Not Found On This System *");
  static constexpr std::u16string_view kMark = u"%PRINTER%";
  // The search goes on behind the inserted name, so a printer whose own name contains %PRINTER% is
  // not replaced again and the loop ends.
  for (size_t at = text.find(kMark); at != std::u16string::npos; at = text.find(kMark, at + name.size()))
    text.replace(at, kMark.size(), name);
  return text;
}

bool ShellPrinterCommandAvailable() {
  if (GetOsType() != kOsNt4) return true;
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  if (!shell) return false;
  const bool found = GetProcAddress(shell, "SHInvokePrinterCommandA") != nullptr;
  FreeLibrary(shell);
  return found;
}

class WaitCursor {
 public:
  WaitCursor() : kept_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(kept_); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

 private:
  HCURSOR kept_;
};

}  // namespace

std::u16string_view ForbiddenPrinterNameChars(DWORD os_type) { return (os_type & 1) ? u"=;\\," : u"!\\,"; }

// Cuts blanks from both ends only: " Lab 1 " becomes "Lab 1". A text of nothing but blanks becomes
// empty, and PageRenPrt::OnBtnOk does not try to rename to that.
std::u16string TrimBlanks(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

bool PrinterNameExists(const std::u16string &name) {
  const std::vector<std::u16string> names = SystemPrinterNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// ---- the finish page ----

UINT PageFinish::GetIDD() const { return IDD_FINISH; }

const CtrlTextRow *PageFinish::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kResult, kSection, u"Installed"),
      LangRow(kReview, kSection, u"Review"),
      LangRow(kDefaultGroup, kSection, u"DefPrinter"),
      LangRow(kAddedGroup, kSection, u"AddPrinters"),
      LangRow(kRename, kSection, u"Rename", u"TTRename"),
      LangRow(kProperty, kSection, u"Property", u"TTProperty"),
      LangRow(kPrintSetting, kSection, u"PrintSetting", u"TTPrintSetting"),
      LangRow(kTestPage, kSection, u"TestPage"),
      LangRow(kShare, kSection, u"Share", u"TTShare"),
      LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageFinish::CreatePage(HWND parent, const RECT &rect) {
  RECT r = rect;
  r.left = 0;
  if (!PageCore::CreatePage(parent, r)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {
      {kResult, 1, 2, 1, 23, 0},          {kReview, 1, 27.5, 1, 7, 0},         {kDefaultGroup, 0, 2, 3, 38, 4},
      {kDefaultBox, 1, 4, 4.5, 23, 0},    {kAddedGroup, 0, 2, 8, 38, 13},      {kPrinterList, 1, 4, 10, 23, 0},
      {kRename, 1, 27.5, 10, 11.5, 0},    {kProperty, 1, 27.5, 12, 11.5, 0},   {kPrintSetting, 1, 27.5, 14, 11.5, 0},
      {kTestPage, 1, 27.5, 16, 11.5, 0},  {kShare, 1, 27.5, 18, 11.5, 0},      {0, -1, 0, 0, 0, 0},
  };
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

BOOL PageFinish::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  static constexpr int kButtons[] = {kReview, kRename, kShare, kProperty, kPrintSetting, kTestPage, 0};
  SubscribeButtons(kButtons);
  UpdateCtrlStates();
  return TRUE;
}

// The name is read from the entry at each call, so a new name stored by FindNewPrinterName shows
// at once. A row out of range, such as the -1 of a list without a selection, gives an empty name.
std::u16string PageFinish::RowPrinter(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  const Row &r = rows_[static_cast<size_t>(row)];
  const WCHAR *name = r.entry ? r.entry->queue_names[r.slot] : nullptr;
  return name ? name : u"";
}

void PageFinish::FillPrinterLists() {
  HWND box = Item(kDefaultBox), list = Item(kPrinterList);
  rows_.clear();
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const PrinterEntryList &printers = TheDrvMang().printers;
  for (int i = 0; i < printers.count; ++i) {
    PrinterEntry *e = printers.items[i];
    if (!e) continue;
    for (int slot = 0; slot < kMaxEntryDrivers; ++slot) {
      // The one filter for rows_, box and list together: a slot is in all three or in none. Their
      // indexes match only while both controls keep the order of insertion, so neither may sort.
      if (!e->queue_created[slot] || !e->queue_names[slot]) continue;
      rows_.push_back({e, slot});
      const std::u16string name = e->queue_names[slot];
      const std::u16string shown = name + u" (" + (e->address ? e->address : u"") + u")";
      SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
  }
  std::u16string no_change;
  if (LangTextOf(kSection, u"NoChgDef", &no_change))
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(no_change.c_str()));
  // Emptying the box cleared its selection, so the row in force is selected again. Code that loses
  // a printer therefore has to correct applied_index before the refill.
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(applied_index), 0);
  if (default_lost) SendMessageW(box, CB_RESETCONTENT, 0, 0);
}

void PageFinish::OnShown() {
  FillPrinterLists();
  // Read before the first new printer is made the default below; otherwise the no-change row could
  // not bring the former default back.
  saved_default = SavedDefaultPrinter().substr(0, 1023);
  applied_index = -1;
  HWND box = Item(kDefaultBox);
  if (SendMessageW(box, CB_GETCOUNT, 0, 0) > 1 && !rows_.empty() && LTSetDefaultPrinterW(RowPrinter(0).c_str())) {
    SendMessageW(box, CB_SETCURSEL, 0, 0);
    applied_index = 0;
  }
  // Still -1 means that no new printer became the default. The saved one is set again and the last
  // row selected: with two printers and the no-change row the count is 3, so applied_index becomes
  // 2.
  if (applied_index == -1) {
    LTSetDefaultPrinterW(saved_default.c_str());
    applied_index = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0)) - 1;
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(applied_index), 0);
  }
  SelectListRow(0);
  UpdateCtrlStates();
  SetHeaderStepText(LangKey(kSection, u"StepTitle"));
}

int PageFinish::SelectedListRow() const {
  return static_cast<int>(SendMessageW(Item(kPrinterList), LB_GETCURSEL, 0, 0));
}

void PageFinish::SelectListRow(int row) { SendMessageW(Item(kPrinterList), LB_SETCURSEL, static_cast<WPARAM>(row), 0); }

// Reports the first created queue of this name and clears its mark, which keeps it out of the
// refilled lists; the name itself stays in the entry. rows_ is rebuilt here, so a row number taken
// before the call may stand for another printer after it.
void PageFinish::DropVanished(const std::u16string &name) {
  const PrinterEntryList &printers = TheDrvMang().printers;
  for (int i = 0; i < printers.count; ++i) {
    PrinterEntry *e = printers.items[i];
    for (int slot = 0; e && slot < kMaxEntryDrivers; ++slot) {
      if (!e->queue_created[slot] || !e->queue_names[slot] || name != e->queue_names[slot]) continue;
      ShowMessageBoxText(NoSuchPrinterText(name).c_str(), MB_ICONEXCLAMATION);
      e->queue_created[slot] = false;
      FillPrinterLists();
      UpdateCtrlStates();
      return;
    }
  }
}

// Gives the selected name if the system still has it. The code is 0 for found, 1 for no selection
// and 2 for a printer that has vanished; without a code pointer the empty name is the only sign of
// failure.
std::u16string PageFinish::GetSelectedPrinter(int *code) {
  const int selected = SelectedListRow();
  const std::u16string name = RowPrinter(selected);
  if (code && name.empty()) {
    *code = 1;
    return {};
  }
  if (!name.empty() && PrinterNameExists(name)) {
    if (code) *code = 0;
    return name;
  }
  // Done before DropVanished, whose refill selects applied_index. If A of A, B, C vanishes while C
  // at row 2 is the default, the index drops to 1, where C stands after the refill. Losing the
  // default's own row sets default_lost, which empties and disables the box.
  if (selected == applied_index) {
    default_lost = 1;
  } else if (!default_lost && selected >= 0 && selected < applied_index) {
    --applied_index;
  }
  DropVanished(name);
  if (code) *code = 2;
  return {};
}

int PageFinish::CheckSelectedPrinter() {
  int code = 0;
  GetSelectedPrinter(&code);
  if (code == 0) return 1;
  std::u16string text;
  // Code 2 needs no text here because DropVanished has already told the user.
  if (code == 1 && LangTextOf(kSection, u"NoSelectAlert", &text)) ShowMessageBoxText(text.c_str(), MB_ICONINFORMATION);
  return 0;
}

// Serves the default box, where the printer asked about need not be the one selected in the list.
// With two printers and the no-change row applied at 2, losing one printer moves applied_index to
// 1.
int PageFinish::CheckPrinterExists(const std::u16string &name) {
  if (PrinterNameExists(name)) return 1;
  // The box's rows past the printers shift up by one when the printer goes.
  if (applied_index > 0 && applied_index >= static_cast<int>(rows_.size())) --applied_index;
  DropVanished(name);
  return 0;
}

// Must run before a dialog that can rename a printer: FindNewPrinterName takes a name absent from
// this list for the new one.
void PageFinish::TakeSnapshot() { snapshot = SystemPrinterNames(); }

// Returns 1 when the lists need a refill: a new name was stored, or the system reports no
// printers. With A and B in the snapshot and B and C now, A's row finds its name gone, passes over
// B as known and takes C.
int PageFinish::FindNewPrinterName(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return 0;
  const std::vector<std::u16string> names = SystemPrinterNames();
  if (names.empty()) return 1;
  // A printer still under its name kept it, wherever it stands in the list: another printer's new name met
  // first is not this one's.
  const std::u16string current = RowPrinter(row);
  if (std::find(names.begin(), names.end(), current) != names.end()) return 0;
  for (const std::u16string &n : names) {
    if (std::find(snapshot.begin(), snapshot.end(), n) != snapshot.end()) continue;
    Row &r = rows_[static_cast<size_t>(row)];
    FreeText(r.entry->queue_names[r.slot]);
    r.entry->queue_names[r.slot] = DupText(n.c_str());
    return 1;
  }
  return 0;
}

void PageFinish::OnBtnRename() {
  if (!CheckSelectedPrinter()) return;
  const int row = SelectedListRow();
  if (row < 0) return;
  TakeSnapshot();
  // Cleared first, so that a page left here by an earlier dialog does not count as this one's OK.
  last_ok_page = nullptr;
  NotifyMang(kRename);
  if (last_ok_page && FindNewPrinterName(row)) {
    FillPrinterLists();
    SelectListRow(row);
  }
}

void PageFinish::OnBtnProperty() {
  if (!CheckSelectedPrinter()) return;
  const int row = SelectedListRow();
  const std::u16string name = RowPrinter(row);
  if (name.empty()) return;
  TakeSnapshot();
  LTPrinterCmdW(hwnd_, name.c_str());
  if (FindNewPrinterName(row)) {
    FillPrinterLists();
    SelectListRow(row);
  }
}

void PageFinish::OnBtnPrintSetting() {
  if (!CheckSelectedPrinter()) return;
  LTPrinterPropertiesW(hwnd_, RowPrinter(SelectedListRow()).c_str());
}

void PageFinish::OnBtnTestPage() {
  if (!CheckSelectedPrinter()) return;
  LTPrintTestPageW(hwnd_, RowPrinter(SelectedListRow()).c_str());
  if (GetOsType() & kOs2000OrLater) {
    const std::u16string text =
        LangTextOr(kSection, u"SSentTestPrintData", u"* Sent Test Page Data to The Printer *");
    ShowMessageBoxText(text.c_str(), MB_ICONINFORMATION);
  }
}

// Rows below rows_.size() are printers; a later one is the no-change row, which brings
// saved_default back. applied_index takes the chosen row only when the system accepted the change.
// When the wanted printer is gone, the one in force is checked as well.
void PageFinish::OnDefaultChanged() {
  WaitCursor wait;
  HWND box = Item(kDefaultBox);
  const int chosen = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
  if (chosen < 0) return;
  const bool printer_row = chosen < static_cast<int>(rows_.size());
  auto check_applied = [&] {
    if (applied_index >= 0 && applied_index < static_cast<int>(rows_.size())) CheckPrinterExists(RowPrinter(applied_index));
  };
  if (printer_row) {
    const std::u16string name = RowPrinter(chosen);
    if (CheckPrinterExists(name)) {
      if (LTSetDefaultPrinterW(name.c_str())) applied_index = chosen;
    } else {
      check_applied();
    }
  } else if (!saved_default.empty() && PrinterNameExists(saved_default)) {
    if (LTSetDefaultPrinterW(saved_default.c_str())) applied_index = chosen;
  } else {
    check_applied();
  }
  // Shows the row in force, which takes back the user's choice in the box when it could not be
  // applied.
  SendMessageW(Item(kDefaultBox), CB_SETCURSEL, static_cast<WPARAM>(applied_index), 0);
}

// Without a listed printer all these controls are disabled. finish_actions is indexed by
// FinishAction, so an action needs both a printer and its flag. Property and Test Page also need
// the shell's printer command, and Share is hidden whenever it is disabled.
void PageFinish::UpdateCtrlStates() {
  if (!hwnd_) return;
  const std::array<BYTE, 5> &allowed = TheSetupMang().finish_actions;
  const bool shell = ShellPrinterCommandAvailable();
  const bool any = SendMessageW(Item(kPrinterList), LB_GETCOUNT, 0, 0) > 0;
  auto enable = [&](int id, bool on) { EnableWindow(Item(id), on ? TRUE : FALSE); };
  for (int id : {kReview, kDefaultGroup, kAddedGroup, kPrinterList}) enable(id, any);
  enable(kDefaultBox, any && !default_lost);
  enable(kRename, any && allowed[kActRename]);
  const bool share = any && !(GetOsType() & kOsFamily9x) && allowed[kActShare];
  enable(kShare, share);
  ShowWindow(Item(kShare), share ? SW_SHOW : SW_HIDE);
  enable(kProperty, any && allowed[kActProperty] && shell);
  enable(kPrintSetting, any && allowed[kActPrintSetting]);
  enable(kTestPage, any && allowed[kActTestPage] && shell);
}

BOOL PageFinish::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kDefaultBox && code == CBN_SELCHANGE) return OnDefaultChanged(), TRUE;
  if (code == BN_CLICKED) {
    switch (id) {
      case kReview: return NotifyMang(kReview), TRUE;
      case kRename: return OnBtnRename(), TRUE;
      case kShare:
        if (CheckSelectedPrinter()) NotifyMang(kShare);
        return TRUE;
      case kProperty: return OnBtnProperty(), TRUE;
      case kPrintSetting: return OnBtnPrintSetting(), TRUE;
      case kTestPage: return OnBtnTestPage(), TRUE;
      default: break;
    }
  }
  return PageCore::OnCommand(id, code, control);
}

bool PageFinish::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  // wparam is nonzero when the window is being shown, so each return to the page refills the lists
  // and tries to make the first printer the default again.
  if (message == WM_SHOWWINDOW && wparam) OnShown();
  // The rows point into the engine's entries and are of no use once the page's controls are gone.
  if (message == WM_DESTROY) rows_.clear();
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- the button bar ----

UINT PageFinishS::GetIDD() const { return IDD_FINISH_BAR; }

const CtrlTextRow *PageFinishS::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {LangRow(kFinish, kSection, u"Finish"), LangRow(kHelp, kSection, u"Help"),
                                                LangRowsEnd()};
  return rows.data();
}

BOOL PageFinishS::CreatePage(HWND parent, const RECT &rect) {
  if (!PageCore::CreatePage(parent, rect)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {{kHelp, 1, 2, 1, 7, 0}, {kFinish, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

BOOL PageFinishS::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  static constexpr int kButtons[] = {kFinish, kHelp, 0};
  SubscribeButtons(kButtons);
  return focus;
}

BOOL PageFinishS::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && (id == kFinish || id == kHelp)) return NotifyMang(id), TRUE;
  return PageCore::OnCommand(id, code, control);
}

// ---- the rename dialog ----

UINT PageRenPrt::GetIDD() const { return IDD_REN_PRT; }

const CtrlTextRow *PageRenPrt::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kCaptionRowId, kSection, u"RTitle"), LangRow(1077, kSection, u"RComment"),
      LangRow(1078, kSection, u"RPrnName"),        LangRow(kRenameOk, kSection, u"ROK"),
      LangRow(kRenameCancel, kSection, u"RCancel"), LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageRenPrt::OnInitDialog() {
  PageCore::OnInitDialog();
  old_name = source_ ? source_->GetSelectedPrinter().substr(0, 511) : std::u16string();
  new_name = old_name;
  // GetSelectedPrinter may already have reported and dropped a vanished printer; with no name to
  // work on the dialog ends with IDCANCEL.
  if (old_name.empty()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  const DWORD os = GetOsType();
  SendMessageW(Item(kRenameEdit), EM_LIMITTEXT, (os == kOsVista || os == kOsVistaX64) ? 128 : 219, 0);
  SetDlgItemTextW(hwnd_, kRenameEdit, new_name.c_str());
  UpdateCtrlStates();
  return TRUE;
}

void PageRenPrt::OnBtnOk() {
  HWND edit = Item(kRenameEdit);
  const int length = GetWindowTextLengthW(edit);
  std::u16string typed(static_cast<size_t>(length) + 1, u'\0');
  GetWindowTextW(edit, typed.data(), length + 1);
  typed.resize(std::char_traits<char16_t>::length(typed.c_str()));
  new_name = TrimBlanks(typed);
  // An unchanged name counts as OK without a rename; FindNewPrinterName then finds the old name
  // still in place and changes nothing.
  if (new_name == old_name) {
    EndDialog(IDOK);
    return;
  }
  const DWORD os = GetOsType();
  const bool forbidden = new_name.find_first_of(ForbiddenPrinterNameChars(os)) != std::u16string::npos;
  // A forbidden character empties the name to apply, so the rename is skipped and the error texts
  // follow. A name that was blank from the start goes the same way.
  const std::u16string apply = forbidden ? std::u16string() : new_name.substr(0, 511);
  if (!apply.empty() && LTRenamePrinterW(hwnd_, old_name.c_str(), apply.c_str())) {
    EndDialog(IDOK);
    return;
  }
  const bool win9x = (os & kOsFamily9x) != 0;
  // The reason is worked out only after the failure: a forbidden character first, then a name
  // already in use, else the general text. The dialog stays open for another try.
  const char16_t *key = forbidden ? (win9x ? u"RInvalidCharError98" : u"RInvalidCharError")
                        : PrinterNameExists(new_name) ? u"RRenExistError"
                                                      : u"RRenOtherError";
  std::u16string text;
  if (!LangTextOf(kSection, key, &text) &&
      !(forbidden && win9x && LangTextOf(kSection, u"RRenOtherError", &text)))
    return;
  ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
}

BOOL PageRenPrt::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && id == kRenameOk) return OnBtnOk(), TRUE;
  if (code == BN_CLICKED && id == kRenameCancel) return EndDialog(kRenameCancel), TRUE;
  return PageCore::OnCommand(id, code, control);
}

// ---- the review dialog ----

UINT PageReview::GetIDD() const { return IDD_REVIEW; }

const CtrlTextRow *PageReview::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {LangRow(kCaptionRowId, kSection, u"RevTitle"),
                                                LangRow(1095, kSection, u"RevOutline"),
                                                LangRow(kReviewOk, kSection, u"RevOK"), LangRowsEnd()};
  return rows.data();
}

BOOL PageReview::OnInitDialog() {
  PageCore::OnInitDialog();
  HWND list = Item(kReviewList);
  RECT client{};
  GetClientRect(list, &client);
  int scroll = GetSystemMetrics(SM_CXVSCROLL);
  if (scroll <= 0) scroll = 16;
  // The second column takes what is left beside a vertical scroll bar and one spare pixel, so that
  // the two fit without scrolling sideways: a client width of 500 with a 17-pixel bar gives 500 -
  // 17 - 1 - 170 = 312.
  const int widths[] = {170, client.right - client.left - scroll - 1 - 170};
  int position = 0;
  for (int i = 0; i < 2; ++i) {
    std::u16string title;
    if (!LangTextOf(kSection, i == 0 ? u"RevItem" : u"RevContent", &title, 500)) continue;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.cx = widths[i];
    column.pszText = title.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(position++), reinterpret_cast<LPARAM>(&column));
  }
  for (const SummaryRow &row : InstallSummaryRows(kSection, u"Rev", true)) AddSummaryRow(list, row);
  UpdateCtrlStates();
  return TRUE;
}

BOOL PageReview::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && id == kReviewOk) return EndDialog(1079), TRUE;
  return PageCore::OnCommand(id, code, control);
}

FinishPages &TheFinishPages() {
  static FinishPages *pages = new FinishPages;
  return *pages;
}

void AttachFinishPages(PageMang &manager, FinishPages &pages) {
  // The finish page goes in as a pair with its button bar; the rename, share and review dialogs
  // have no bar and pass null. The manager is given pointers, so `pages` must outlive its use of
  // them.
  manager.SetPages(3, &pages.finish, &pages.finish_bar);
  manager.SetPages(10, &pages.rename, nullptr);
  manager.SetPages(11, &pages.share, nullptr);
  manager.SetPages(13, &pages.review, nullptr);
}
