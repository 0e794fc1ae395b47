/*
 * Runs the uninstall steps, from ticking drivers to the clean-up afterwards. The ticks are kept in
 * the UnfMang slots, not in the pages: the list page writes them and the confirmation page reads
 * them to show the printers concerned. The confirmation bar's OK passes the step to the page
 * manager and then judges the outcome by last_ok_page and by two flags on the progress page. That
 * page follows the uninstall thread through its window messages and sets the flags before it
 * closes, so the bar must clear them before each run and read them only afterwards.
 */
#include "wizard/uninstall_pages.h"

#include <string>
#include <vector>

#include "commctrl.h"
#include "engine/drv_mang.h"
#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/uninstall.h"
#include "engine/unf_mang.h"
#include "qv/text.h"
#include "wizard/check_list.h"
#include "setuplib/lt_printers.h"
#include "wizard/lang_key.h"
#include "wizard/page_mang.h"
#include "wizard/progress_pages.h"
#include "wizard/setup_app.h"
#include "wizard/uninstall_cleanup.h"

namespace {

constexpr char16_t kListSection[] = u"UI.UninstallableList", kConfirmSection[] = u"UI.UninstPrinterConfirm";
constexpr int kDelete = 1162, kListBack = 1164, kListCancel = 1165, kListHelp = 1163;
constexpr int kOk = 1168, kConfirmBack = 1167, kConfirmCancel = 1169, kEndWizard = 1181;
constexpr DWORD kOs2000OrLater = 0x80F800;

// Row k of the list stands for the k-th slot that is loaded and has an installed record.
UnfMang *ListedSlot(int row) {
  // Rows are counted afresh on every call, so a row number holds only while the slots stay as they
  // were when the list was filled. With slots 0 and 2 usable and slot 1 not loaded, row 1 gives
  // slot 2; a row past the last match gives null, which also ends the fill loop.
  for (int i = 0, k = 0; i < UnfSlotCount() && i < kUnfSlots; ++i) {
    UnfMang *s = GetUnfSlot(i);
    if (!s || !IsUnfLoaded(*s) || !GetInstalledUnf(*s)) continue;
    if (k++ == row) return s;
  }
  return nullptr;
}

// Ticks a slot for removal: its running-system flag and every installed other-system column.
void MarkSlot(UnfMang &s, int value) {
  SetRemoveSelected(s, value);
  // The installed records end at an entry whose OSType is 0; a null pointer means there are none.
  for (const UnfRecord *r = GetInstalledOtherUnfs(s); r && r->OSType; ++r)
    SetOsGroupRemoveSelected(s, static_cast<DWORD>(r->OSType), value);
}

// Adds one row at the end, the first text as the item and the others as its subitems. The vector
// must hold at least one text, as copy[0] is read unchecked.
void InsertRow(HWND list, const std::vector<std::u16string> &texts) {
  // LVITEMW wants writable text pointers, so the row works on its own copy.
  std::vector<std::u16string> copy = texts;
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = copy[0].data();
  const LRESULT row = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // Without a row there is nothing to hang the subitems on.
  if (row < 0) return;
  for (size_t c = 1; c < copy.size(); ++c) {
    item.iSubItem = static_cast<int>(c);
    item.pszText = copy[c].data();
    if (!SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item))) return;
  }
}

// A column of the list (titles only: retitled); a title missing from Lang.ini leaves the column out.
void Column(HWND list, int position, const char16_t *section, const char16_t *key, int width, bool titles_only) {
  std::u16string title;
  if (!LangTextOf(section, key, &title)) return;
  LVCOLUMNW column{};
  // When only retitling, LVCF_WIDTH is left out, so the control ignores cx and the column keeps
  // its present width.
  column.mask = LVCF_TEXT | LVCF_FMT | (titles_only ? 0 : LVCF_WIDTH);
  column.fmt = LVCFMT_CENTER;
  column.cx = width;
  column.pszText = title.data();
  SendMessageW(list, titles_only ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, static_cast<WPARAM>(position),
               reinterpret_cast<LPARAM>(&column));
}

int ListWidth(HWND list) {
  RECT r{};
  GetClientRect(list, &r);
  // Room for a vertical scroll bar is held back, so that columns filling this width still fit once
  // the list grows long enough to show one.
  return r.right - r.left - GetSystemMetrics(SM_CXVSCROLL);
}

// size is the buffer length in characters. A failed call gives an empty text, which OnBtnOK takes
// as having no default printer.
std::u16string DefaultPrinter(DWORD size) {
  std::vector<WCHAR> name(size);
  DWORD n = size;
  return LTGetDefaultPrinterW(name.data(), &n) ? std::u16string(name.data()) : std::u16string();
}

std::u16string Replaced(std::u16string text, std::u16string_view what, std::u16string_view with) {
  // The search goes on behind the inserted text, so a replacement that itself contains the
  // searched text is not replaced again and cannot loop for ever. The searched text must not be
  // empty.
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

void Show(const char16_t *section, const char16_t *key, const char16_t *fallback, UINT type) {
  const std::u16string text = LangTextOr(section, key, fallback);
  ShowMessageBoxText(text.c_str(), type);
}

}  // namespace

// Returned by reference so that the starter can be exchanged before the progress page opens. A
// result of 0 means the thread did not start.
std::function<int(HWND window)> &UninstallThreadStarter() {
  static std::function<int(HWND)> starter = [](HWND window) { return StartUninstallThread(TheDrvMang(), window); };
  return starter;
}

// ---- the list of installed drivers ----

const CtrlTextRow *PageUinsable::GetCtrlTextTable() const {
  // The rows are static because the caller gets a bare pointer into them, which must outlive this
  // call.
  static const std::vector<CtrlTextRow> rows = {LangRow(1155, kListSection, u"SDesc"),
                                                LangRow(1157, kListSection, u"SAttentionHead"),
                                                LangRow(1156, kListSection, u"SAttentionBody"), LangRowsEnd()};
  return rows.data();
}

BOOL PageUinsable::CreatePage(HWND parent, const RECT &rect) {
  return CreateListPageAtLeftEdge(this, parent, rect, true);
}

void PageUinsable::Columns(bool titles_only) {
  HWND list = Item(IDC_UINS_DRIVER_LIST);
  Column(list, 0, kListSection, u"LDriverName", 260, titles_only);
  // The second column takes what the first leaves: a usable width of 483 pixels gives 483 - 260 =
  // 223.
  Column(list, 1, kListSection, u"LCurVersion", ListWidth(list) - 260, titles_only);
}

BOOL PageUinsable::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  static constexpr int kNone[] = {0};
  // The id list ends at 0, so this one subscribes to no button; the buttons sit on the bar page.
  SubscribeButtons(kNone);
  static constexpr CtrlLayoutRow kLayout[] = {{1155, 1, 2, 1, 37, 0},
                                              {1157, 1, 2.5, 2, 6, 0},
                                              {1156, 1, 8.5, 2, 31, 0},
                                              {IDC_UINS_DRIVER_LIST, 0, 3, 5, 36, 14},
                                              {0, -1, 0, 0, 0, 0}};
  ApplyCtrlLayout(kLayout);
  SendDlgItemMessageW(hwnd_, IDC_UINS_DRIVER_LIST, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  Columns(false);
  // Only with the uninstall flag does this page load the slots itself; otherwise it shows them as
  // it finds them.
  if (TheApp().uninstall) {
    const ComponentSet &set = TheDrvMang().GetCurrentComponentSet();
    for (int i = 0; i < set.component_count && i < kUnfSlots; ++i) LoadUnfForDriverList(*GetUnfSlot(i), set);
    // The count is stored uncapped and may exceed kUnfSlots, which is why the loops over the slots
    // test both limits.
    UnfSlotCount() = set.component_count;
  }
  return TRUE;
}

void PageUinsable::LoadLangTexts() { Columns(true); }

// Rebuilds the list each time the page is shown. The k-th row must belong to ListedSlot(k), since
// the change notification finds its slot by row number alone.
void PageUinsable::FillUninstallableList() {
  SetHeaderStepText(LangKey(kListSection, u"StepTitle"));
  HWND list = Item(IDC_UINS_DRIVER_LIST);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (int k = 0; UnfMang *s = ListedSlot(k); ++k) {
    // The ticks live in the slots: coming back to the step shows the drivers still marked as ticked.
    const int ticked = IsRemoveSelected(*s);
    // Inserting into a check-box list can itself send LVN_ITEMCHANGED for an unticked row, and the
    // handler would then clear the slot's mark. That is why ticked was read beforehand and is
    // written back by MarkSlot below.
    InsertRow(list, {std::u16string(qv::wview(GetUnfDriverName(*s))), std::u16string(qv::wview(s->installed_version))});
    LVITEMW tick{};
    tick.stateMask = LVIS_STATEIMAGEMASK;
    // State image 1 is the empty box and 2 the ticked one.
    tick.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&tick));
    MarkSlot(*s, ticked);
  }
  // The bar may not have its window yet when the list is filled.
  if (bar_ && bar_->hwnd()) EnableWindow(bar_->Item(kDelete), AnyListRowTicked(list));
}

bool PageUinsable::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == WM_SHOWWINDOW && wparam) FillUninstallableList();
  if (message == WM_NOTIFY && lparam) {
    const auto &header = *reinterpret_cast<const NMHDR *>(lparam);
    if (header.idFrom == IDC_UINS_DRIVER_LIST && header.code == LVN_ITEMCHANGED) {
      const auto &change = *reinterpret_cast<const NMLISTVIEW *>(lparam);
      // Changes of selection or focus arrive here too; they carry no check-box image and must
      // leave the marks alone, so only images 1 and 2 count.
      const int image = ListStateImage(change.uNewState);
      UnfMang *slot = (change.uChanged & LVIF_STATE) ? ListedSlot(change.iItem) : nullptr;
      if (slot && (image == 1 || image == 2)) {
        MarkSlot(*slot, image == 2);
        // A row just ticked is enough to enable the button; after unticking, the other rows have
        // to be looked at.
        if (bar_ && bar_->hwnd()) EnableWindow(bar_->Item(kDelete), image == 2 || AnyListRowTicked(header.hwndFrom));
      }
      // A dialog procedure hands back a notification's result through DWLP_MSGRESULT, while its
      // own TRUE only says the message was handled.
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      *result = TRUE;
      return true;
    }
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- its bar ----

const CtrlTextRow *PageUinsableS::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kDelete, kListSection, u"Next"), LangRow(kListBack, kListSection, u"Previous"),
      LangRow(kListCancel, kListSection, u"Cancel"), LangRow(kListHelp, kListSection, u"Help"), LangRowsEnd()};
  return rows.data();
}

BOOL PageUinsableS::CreatePage(HWND parent, const RECT &rect) {
  if (!CreateListPageAtLeftEdge(this, parent, rect, false)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {{kListHelp, 1, 2, 1, 7, 0},    {kListBack, 1, 18, 1, 7, 0},
                                              {kDelete, 1, 25, 1, 7, 0},     {kListCancel, 1, 33, 1, 7, 0},
                                              {0, -1, 0, 0, 0, 0}};
  // The layout moves existing controls, so it has to follow the creation of the page.
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

BOOL PageUinsableS::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  static constexpr int kButtons[] = {kDelete, kListBack, kListCancel, kListHelp, 0};
  SubscribeButtons(kButtons);
  if (TheApp().uninstall) {
    // Disabled as well as hidden, because a hidden button that is still enabled can be reached by
    // its keyboard shortcut.
    EnableWindow(Item(kListBack), FALSE);
    ShowWindow(Item(kListBack), SW_HIDE);
  }
  UpdateCtrlStates();
  return focus;
}

// The clicks only go on to the manager; nothing is removed here, and the ticks already sit in the
// slots.
BOOL PageUinsableS::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && (id == kDelete || id == kListBack || id == kListCancel || id == kListHelp))
    return NotifyMang(id), TRUE;
  return PageCore::OnCommand(id, code, control);
}

// ---- the printers that go ----

const CtrlTextRow *PageUinsPrtCfm::GetCtrlTextTable() const {
  // The row names no Lang.ini key because the text depends on the number of printers;
  // FillAffectedPrinters sets it at each showing.
  static const std::vector<CtrlTextRow> rows = {{IDC_UINS_PRINTER_TEXT, kLangIniNoText, kLangIniNoText, 1},
                                                LangRowsEnd()};
  return rows.data();
}

BOOL PageUinsPrtCfm::CreatePage(HWND parent, const RECT &rect) {
  return CreateListPageAtLeftEdge(this, parent, rect, true);
}

BOOL PageUinsPrtCfm::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  static constexpr int kNone[] = {0};
  SubscribeButtons(kNone);
  static constexpr CtrlLayoutRow kLayout[] = {
      {IDC_UINS_PRINTER_TEXT, 1, 2, 1, 37, 0}, {IDC_UINS_PRINTER_LIST, 0, 3, 5, 36, 14}, {0, -1, 0, 0, 0, 0}};
  ApplyCtrlLayout(kLayout);
  HWND list = Item(IDC_UINS_PRINTER_LIST);
  Column(list, 0, kConfirmSection, u"LPrinterName", ListWidth(list), false);
  return TRUE;
}

void PageUinsPrtCfm::LoadLangTexts() {
  // The width of 0 has no effect, as retitling leaves widths alone.
  Column(Item(IDC_UINS_PRINTER_LIST), 0, kConfirmSection, u"LPrinterName", 0, true);
}

// Collects the printers of every slot marked for removal. It runs at each showing, so going back
// and changing the ticks gives a fresh list.
void PageUinsPrtCfm::FillAffectedPrinters() {
  SetHeaderStepText(LangKey(kConfirmSection, u"StepTitle"));
  HWND list = Item(IDC_UINS_PRINTER_LIST);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  int rows = 0;
  for (int i = 0; i < UnfSlotCount() && i < kUnfSlots; ++i) {
    const UnfMang *s = GetUnfSlot(i);
    if (!s || !IsRemoveSelected(*s)) continue;
    for (int p = 0; p < GetPrinterCount(*s); ++p, ++rows) InsertRow(list, {std::u16string(qv::wview(GetPrinterName(*s, p)))});
  }
  // No printers is a normal case with its own sentence: the driver can be installed without being
  // used.
  const std::u16string text =
      rows ? LangTextOr(kConfirmSection, u"SDesc", u"The driver you are uninstalling is used by the following printers.")
           : LangTextOr(kConfirmSection, u"SDescNone", u"There are no printers which use this driver.");
  SetDlgItemTextW(hwnd_, IDC_UINS_PRINTER_TEXT, text.c_str());
}

bool PageUinsPrtCfm::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == WM_SHOWWINDOW && wparam) FillAffectedPrinters();
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- its bar: the removal and the clean-up ----

const CtrlTextRow *PageUinsPrtCfmS::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {LangRow(kOk, kConfirmSection, u"Next"),
                                                LangRow(kConfirmBack, kConfirmSection, u"Previous"),
                                                LangRow(kConfirmCancel, kConfirmSection, u"Cancel"), LangRowsEnd()};
  return rows.data();
}

BOOL PageUinsPrtCfmS::CreatePage(HWND parent, const RECT &rect) {
  if (!CreateListPageAtLeftEdge(this, parent, rect, false)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {
      {kConfirmBack, 1, 18, 1, 7, 0}, {kOk, 1, 25, 1, 7, 0}, {kConfirmCancel, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

BOOL PageUinsPrtCfmS::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  static constexpr int kButtons[] = {kOk, kConfirmBack, kConfirmCancel, 0};
  SubscribeButtons(kButtons);
  UpdateCtrlStates();
  return focus;
}

BOOL PageUinsPrtCfmS::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED) {
    if (id == kOk) return OnBtnOK(), TRUE;
    if (id == kConfirmBack || id == kConfirmCancel) return NotifyMang(id), TRUE;
  }
  return PageCore::OnCommand(id, code, control);
}

// Runs the removal step and then tidies up, in a fixed order: default printer, exit code, install
// folder, closing message or reboot. Every path ends by sending kEndWizard to the manager.
void PageUinsPrtCfmS::OnBtnOK() {
  // Must be read before the removal, which may take the default printer away; it is compared with
  // the new one below.
  const std::u16string old_default = DefaultPrinter(2048);
  // Cleared so that a value left from an earlier pass cannot pass for success: after NotifyMang, a
  // page that is still null means the step failed.
  if (partner_page) partner_page->last_ok_page = nullptr;
  // The progress page object outlives a single run, so its flags would otherwise carry over.
  progress_->reboot_needed = progress_->all_removed = 0;
  NotifyMang(kOk);
  if (!partner_page || !partner_page->last_ok_page) {
    Show(u"UI.ALL", u"Abort", u"*Error Occured*", MB_ICONEXCLAMATION);
    NotifyMang(kEndWizard);
    return;
  }
  std::u16string new_default = DefaultPrinter(2048);
  // With no default left, the first remaining printer is made the default. If there is none or the
  // call fails, new_default stays empty and the warning below appears.
  if (new_default.empty()) {
    WCHAR **names = nullptr;
    if (LTgetPrinterNamesW(&names) > 0 && names && names[0] && LTSetDefaultPrinterW(names[0])) new_default = names[0];
    LTfreePrinterNamesW(names);
  }
  // The user is told only of a change: an empty name brings the warning, another name than before
  // the notice, and the same name nothing.
  if (new_default.empty()) {
    Show(kConfirmSection, u"MNoPrtLeftWarning", u"*Error Occured*", MB_ICONEXCLAMATION);
  } else if (new_default != old_default) {
    const std::u16string text =
        Replaced(LangTextOr(kConfirmSection, u"MRemoveDefPrinter", u"*Error Occured*"), u"%PRINTER%", new_default);
    ShowMessageBoxText(text.c_str(), MB_ICONINFORMATION);
  }
  if (TheApp().uninstall && progress_->all_removed) TheApp().exit_code = 16;
  // all_removed is set only once no driver of the package was found and its uninstall entries were
  // cleared, so a partial uninstall keeps the folder.
  if (progress_->all_removed) RemoveInstallFolder(TheSetupMang().GetInstallDirName());
  // Outside the kOs2000OrLater systems the reboot question comes even when reboot_needed is 0.
  if ((GetOsType() & kOs2000OrLater) && !progress_->reboot_needed) {
    Show(kConfirmSection, u"MRmoveComplete", u"*Succeeded*", MB_ICONINFORMATION);
  } else if (ShowMessageBoxText(LangTextOr(kConfirmSection, u"MRebootWarning", u"*Need reboot*").c_str(),
                                MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
    // When started from the uninstaller, the program does not reboot by itself but leaves an empty
    // file named UinsReboot in the temporary folder as a sign.
    if (TheApp().from_uninstaller) {
      WCHAR temp[MAX_PATH] = {};
      if (GetTempPathW(MAX_PATH, temp)) {
        // The backslash is added only where it is missing, so "C:\Temp" and "C:\Temp\" both give
        // "C:\Temp\UinsReboot".
        const std::u16string marker = std::u16string(temp) + (temp[0] && qv::wview(temp).back() == u'\\' ? u"" : u"\\") +
                                      u"UinsReboot";
        // OPEN_ALWAYS accepts a marker that already exists; only its presence matters, as nothing
        // is written to it.
        HANDLE f = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
      }
    } else {
      RebootSystem();
    }
  }
  NotifyMang(kEndWizard);
}

// ---- the progress page ----

const CtrlTextRow *PageUninstalling::GetCtrlTextTable() const {
  // The two tables differ only in the caption. updating_ starts true and is only ever cleared, in
  // OnInitDialog, so a page that has once served an uninstall keeps that caption.
  static const std::vector<CtrlTextRow> updating = {LangRow(kCaptionRowId, u"UI.Updating", u"Title"),
                                                    LangRow(1152, u"UI.Updating", u"Printer"),
                                                    LangRow(1153, u"UI.Updating", u"Driver"), LangRowsEnd()};
  static const std::vector<CtrlTextRow> uninstalling = {LangRow(kCaptionRowId, u"UI.Uninstalling", u"Title"),
                                                        LangRow(1152, u"UI.Updating", u"Printer"),
                                                        LangRow(1153, u"UI.Updating", u"Driver"), LangRowsEnd()};
  return updating_ ? updating.data() : uninstalling.data();
}

BOOL PageUninstalling::OnInitDialog() {
  // Without the update's work folder this is an uninstall, and the caption says so from now on.
  if (TheDrvMang().settings_backup_dir.empty()) updating_ = false;
  if (!PageCore::OnInitDialog()) return FALSE;
  SendDlgItemMessageW(hwnd_, IDC_UNINSTALL_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendDlgItemMessageW(hwnd_, IDC_UNINSTALL_PROGRESS, PBM_SETPOS, 0, 0);
  // A thread that did not start will send no end message, so the page posts one to itself with 2,
  // the failure value. Posting lets the initialisation finish before the dialog closes.
  if (!UninstallThreadStarter()(hwnd_)) PostMessageW(hwnd_, DrvMangMessageId(kMsgInstallF), 2, 0);
  UpdateCtrlStates();
  return TRUE;
}

// Turns the thread's three messages into icons, bar position and the dialog's result. wparam is
// the position for the two stage messages and the outcome for the end message.
bool PageUninstalling::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  const bool printers = message == DrvMangMessageId(kMsgInstall1), drivers = message == DrvMangMessageId(kMsgInstall2),
             end = message == DrvMangMessageId(kMsgInstallF);
  if (printers || drivers || end) {
    HINSTANCE module = wiz::ResourceModule();
    auto icon = [&](int control, int id) {
      // Shared icons belong to the system and must not be destroyed here. If one cannot be loaded,
      // the control keeps its present icon.
      if (HICON i = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_SHARED)))
        SendDlgItemMessageW(hwnd_, control, STM_SETICON, reinterpret_cast<WPARAM>(i), 0);
    };
    if (printers) {
      icon(IDC_UNINSTALL_PRINTER_ICON, IDI_STAGE_BUSY);
    } else if (drivers && wparam != 100) {
      // The first driver message also marks the printer stage as done, as that stage has no
      // finishing message of its own; the driver stage is done at 100.
      icon(IDC_UNINSTALL_DRIVER_ICON, IDI_STAGE_BUSY);
      icon(IDC_UNINSTALL_PRINTER_ICON, IDI_STAGE_DONE);
    } else if (drivers) {
      icon(IDC_UNINSTALL_DRIVER_ICON, IDI_STAGE_DONE);
    } else {
      INT_PTR r = IDCANCEL;
      // For the end message 2 means failure and keeps IDCANCEL, 1182 means success with a reboot
      // due, and other values mean plain success.
      if (wparam != 2) {
        if (wparam == 1182) reboot_needed = 1;
        r = IDOK;
        // The registration goes only when the last driver is gone. If a name it needs is missing,
        // the dialog ends with IDCANCEL and all_removed stays 0, so the install folder is kept
        // too.
        if (CountInstalledDrivers(TheDrvMang().GetCurrentComponentSet()) <= 0) {
          if (RemoveUninstallEntries())
            all_removed = 1;
          else
            r = IDCANCEL;
        }
      }
      // Both flags must be set by now, since OnBtnOK reads them once the dialog has returned.
      EndDialog(r);
    }
    // This also runs after EndDialog, which only marks the dialog for closing, so the window still
    // takes the message. An outcome such as 1182 lies above the range and is shown as 100.
    SendDlgItemMessageW(hwnd_, IDC_UNINSTALL_PROGRESS, PBM_SETPOS, wparam, 0);
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// Built at the first call and kept until the program ends, so the pages and their flags survive
// from one step to the next.
UninstallPages &TheUninstallPages() {
  static UninstallPages pages;
  return pages;
}

void AttachUninstallPages(PageMang &manager, UninstallPages &pages) {
  manager.SetPages(24, &pages.list, &pages.list_bar);
  manager.SetPages(25, &pages.confirm, &pages.confirm_bar);
  // The progress page has no bar, and its DoCancel does nothing, so the running thread is not
  // interrupted from here.
  manager.SetPages(26, &pages.progress, nullptr);
}
