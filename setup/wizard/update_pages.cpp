/*
 * Offers the installed drivers that differ from the media's for replacement and prepares a
 * replacement that carries on after a restart. PageUpdable compares installed and media records
 * slot by slot; a row's item data ties it to one slot and one system, and its tick is written
 * through to the removal flags in that slot. PageUpdableS holds the buttons and reaches the list
 * through partner_page. OnBtnUpdate depends on its order: check everything, copy into a work
 * folder, have the page manager run the removal, and only then register the commands for the next
 * logon.
 */
#include "wizard/update_pages.h"

#include <string>
#include <vector>

#include "commctrl.h"
#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/file_utils.h"
#include "engine/ini_keys.h"
#include "engine/newest_driver.h"
#include "engine/os_type.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/shell_utils.h"
#include "engine/unf_mang.h"
#include "qv/text.h"
#include "wizard/check_list.h"
#include "setuplib/lt_printers.h"
#include "wizard/lang_key.h"
#include "wizard/page_install_set.h"
#include "wizard/page_mang.h"
#include "wizard/restart_records.h"
#include "wizard/setup_app.h"

namespace {

constexpr char16_t kUpdSection[] = u"UI.UpdatableList";
constexpr int kUpdHelp = 1172, kUpdBack = 1173, kUpdCancel = 1174;
constexpr int kUpdInstalling = 1176, kUpdFinish = 102, kUpdateEnd = 1177, kToReviewBack = 1178, kToMenuBack = 1179;
constexpr int kUpdSubDirKey = 18, kUpdRunOnceKey = 19;
// True while the list is refilled on show. Ticking a new row raises LVN_ITEMCHANGED, and the
// handler then still sets the row's flag but leaves the Update button alone until the list is
// complete.
bool g_filling_updates = false;

// The record array ends at an entry whose OSType is zero; a null array and an unknown code both
// give null.
const UnfRecord *InstalledOf(const UnfMang &s, DWORD code) {
  for (const UnfRecord *r = GetInstalledOtherUnfs(s); r && r->OSType; ++r)
    if (static_cast<DWORD>(r->OSType) == code) return r;
  return nullptr;
}

// Another DriverCode counts as an update whatever the dates say. With equal codes the installed
// date must be strictly lower: 5 against 6 on the media gives true, 6 against 6 gives false.
bool NeedsUpdate(const UnfMang &s) {
  const UnfRecord *installed = GetInstalledUnf(s);
  return IsUnfLoaded(s) && installed &&
         (installed->DriverCode != s.media.DriverCode || installed->DateNumber < s.media.DateNumber);
}

// The same comparison for another system's driver. A system found on only one side, installed or
// media, never needs an update.
bool NeedsUpdateForOs(const UnfMang &s, DWORD code) {
  if (!IsUnfLoaded(s) || !GetOtherPlatformUnfs(s) || !GetInstalledOtherUnfs(s)) return false;
  const UnfRecord *media = FindUnfInfoByCode(s, code), *installed = InstalledOf(s, code);
  return media && installed && (installed->DriverCode != media->DriverCode || installed->DateNumber < media->DateNumber);
}

// Splits the value made by UpdateRowData: 0xFFFF0002 is slot 2 for the running system, 0x00050002
// is slot 2 for system code 5. The two kinds keep their flags in different places, and a slot that
// does not exist is ignored.
void SetRowFlag(DWORD data, int value) {
  UnfMang *s = GetUnfSlot(static_cast<int>(data & 0xFFFF));
  if (!s) return;
  const DWORD code = data >> 16;
  if (code == kRunningSystemColumn)
    SetRemoveSelected(*s, value);
  else
    SetOsGroupRemoveSelected(*s, code, value);
}

DWORD RowData(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return static_cast<DWORD>(item.lParam);
}

// texts holds one entry per column and must not be empty, since the first one creates the item and
// the others become its subitems.
void AddRow(HWND list, DWORD data, const std::vector<std::u16string> &texts) {
  // LVITEMW wants a writable text pointer, so the strings are copied.
  std::vector<std::u16string> copy = texts;
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = copy[0].data();
  item.lParam = static_cast<LPARAM>(data);
  const LRESULT row = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if (row < 0) return;
  for (size_t c = 1; c < copy.size(); ++c) {
    LVITEMW sub{};
    sub.iSubItem = static_cast<int>(c);
    sub.pszText = copy[c].data();
    // Leaves before the tick, so a row with a missing text is not preselected.
    if (!SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub))) return;
  }
  LVITEMW tick{};
  tick.stateMask = LVIS_STATEIMAGEMASK;
  // State image 2 is a ticked box. Setting it notifies the page, and that is how a new row's
  // removal flag gets set; nothing here touches the slot.
  tick.state = INDEXTOSTATEIMAGEMASK(2);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&tick));
}

std::u16string LangName(LONG code) {
  WCHAR name[256] = {};
  LoadUnfDisplayLangName(name, static_cast<DWORD>(code));
  return name;
}

// The search resumes where the last match was cut out. An empty what would match there again and
// again, so it must have at least one character.
std::u16string Without(std::u16string text, std::u16string_view what) {
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at)) text.erase(at, what.size());
  return text;
}

std::u16string Slash(std::u16string folder) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

bool WriteRecordFile(const std::u16string &path, const std::string &text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // OPEN_ALWAYS keeps the contents of an existing file. The position is still 0, so this empties
  // it and no old tail is left behind a shorter text.
  SetEndOfFile(f);
  DWORD written = 0;
  // A short write or a failed flush counts as failure, because the caller removes drivers on the
  // strength of this file.
  const bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(f);
  CloseHandle(f);
  return ok;
}

void UpdateAbort() {
  const std::u16string text = LangTextOr(u"UI.ALL", u"Abort", u"*Failed*");
  ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
}

}  // namespace

// ---- the list ----

const CtrlTextRow *PageUpdable::GetCtrlTextTable() const {
  // Static because the caller receives a bare pointer into the table; LangRowsEnd marks where it
  // stops.
  static const std::vector<CtrlTextRow> rows = {
      LangRow(1158, kUpdSection, u"SDesc"), LangRow(1146, kUpdSection, u"SAttentionHead"),
      LangRow(1147, kUpdSection, u"SAttentionBody"), LangRow(IDC_USE_CURRENT_DRIVERS, kUpdSection, u"UseCurrDriver"),
      LangRowsEnd()};
  return rows.data();
}

// Inserts the columns at first, and later only renames them. Renaming leaves the width out of the
// mask, so widths the user has dragged survive a reload of the texts.
void PageUpdable::Columns(bool titles_only) {
  HWND list = Item(IDC_UPDATE_LIST);
  struct Col {
    const char16_t *section, *key;
    int width, format;
  };
  static constexpr Col kCols[] = {{kUpdSection, u"LDriverName", 180, LVCFMT_LEFT},
                                  {kUpdSection, u"LPrinterName", 100, LVCFMT_LEFT},
                                  {kUpdSection, u"LOldVersion", 60, LVCFMT_CENTER},
                                  {kUpdSection, u"LNewVersion", 60, LVCFMT_CENTER},
                                  {kUpdSection, u"LOSTitle", 80, LVCFMT_CENTER},
                                  {u"UI.Install", u"IDrvLang", 80, LVCFMT_CENTER}};
  int position = 0;
  for (size_t i = 0; i < std::size(kCols); ++i) {
    std::u16string title;
    // The system column (index 4) has a second source for its title. A column with no title at all
    // is skipped and uses up no position.
    if (!LangTextOf(kCols[i].section, kCols[i].key, &title) && !(i == 4 && LangTextOf(u"UI.Finish", u"SOSName", &title)))
      continue;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | (titles_only ? 0 : LVCF_WIDTH);
    column.fmt = kCols[i].format;
    column.cx = kCols[i].width;
    column.pszText = title.data();
    SendMessageW(list, titles_only ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, static_cast<WPARAM>(position++),
                 reinterpret_cast<LPARAM>(&column));
  }
}

BOOL PageUpdable::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  static constexpr int kNone[] = {0};
  SubscribeButtons(kNone);
  static constexpr CtrlLayoutRow kLayout[] = {{1158, 1, 2, 1, 37, 0},
                                              {1146, 1, 2.5, 2, 6, 0},
                                              {1147, 1, 8.5, 2, 31, 0},
                                              {IDC_UPDATE_LIST, 0, 3, 5, 36, 14},
                                              {IDC_USE_CURRENT_DRIVERS, 1, 3, 20, 36, 0},
                                              {0, -1, 0, 0, 0, 0}};
  ApplyCtrlLayout(kLayout);
  SendDlgItemMessageW(hwnd_, IDC_UPDATE_LIST, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  Columns(false);
  UpdateCtrlStates();
  return TRUE;
}

void PageUpdable::LoadLangTexts() { Columns(true); }

BOOL PageUpdable::CreatePage(HWND parent, const RECT &rect) { return CreateListPageAtLeftEdge(this, parent, rect); }

// Rebuilds the list from nothing, with the new rows ticked, so earlier choices of the user are not
// kept.
void PageUpdable::FillUpdatableList() {
  HWND list = Item(IDC_UPDATE_LIST);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  DrvMang &engine = TheDrvMang();
  const ComponentSet &set = engine.GetCurrentComponentSet();
  const bool install_mode = TheSetupMang().setup_mode == 0;
  // In setup_mode 0 the rows come from the selected components of the current set, whose slots
  // must be loaded first; in other modes the slots are used as they stand.
  if (install_mode)
    for (int i = 0; i < set.component_count && i < kUnfSlots; ++i) LoadUnfForDriverList(*GetUnfSlot(i), set);
  for (int i = 0; i < UnfSlotCount() && i < kUnfSlots; ++i) {
    if (install_mode && !IsComponentSelected(set, i)) continue;
    const UnfMang &s = *GetUnfSlot(i);
    const std::u16string driver(qv::wview(GetUnfDriverName(s)));
    // A true answer also means that GetInstalledUnf is not null, which the row below relies on.
    if (NeedsUpdate(s)) {
      std::u16string printers;
      // Two printers A and B are shown as "A, B"; a driver without printers gets "-".
      for (int p = 0; p < GetPrinterCount(s); ++p)
        printers += (p ? u", " : u"") + std::u16string(qv::wview(GetPrinterName(s, p)));
      AddRow(list, UpdateRowData(i, kRunningSystemColumn),
             {driver, printers.empty() ? u"-" : printers, std::u16string(qv::wview(s.installed_version)),
              std::u16string(qv::wview(s.media_version)),
              std::u16string(qv::wview(LoadUnfDisplayOsName(static_cast<DWORD>(GetInstalledUnf(s)->OSType)))),
              LangName(GetInstalledUnf(s)->DriverCode)});
    }
    for (const UnfRecord *r = GetInstalledOtherUnfs(s); r && r->OSType; ++r) {
      const DWORD code = static_cast<DWORD>(r->OSType);
      // Passing this test proves that the media has a record for the code, so the result of
      // FindUnfInfoByCode can be dereferenced below.
      if (!NeedsUpdateForOs(s, code)) continue;
      AddRow(list, UpdateRowData(i, code),
             {driver, u"-", qv::to_utf16(r->VersionText), qv::to_utf16(FindUnfInfoByCode(s, code)->VersionText),
              std::u16string(qv::wview(LoadUnfDisplayOsName(code))), LangName(r->DriverCode)});
    }
  }
  EnableUpdate();
}

// The ticks stay on screen; only the flags in the slots change.
void PageUpdable::ClearListedFlags() {
  HWND list = Item(IDC_UPDATE_LIST);
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < rows; ++i) SetRowFlag(RowData(list, i), 0);
}

// A hidden box does not count, so a tick left in it has no effect in a mode that hides it.
// IsWindowVisible also needs the parent windows to be visible.
bool PageUpdable::UseCurrentDrivers() const {
  return IsWindowVisible(Item(IDC_USE_CURRENT_DRIVERS)) &&
         SendDlgItemMessageW(hwnd_, IDC_USE_CURRENT_DRIVERS, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The button sits on the bar page, which may not have a window yet. It is enabled by one ticked
// row, or by the choice to keep the current drivers, when it simply leads on.
void PageUpdable::EnableUpdate() {
  if (!bar_ || !bar_->hwnd()) return;
  EnableWindow(bar_->Item(IDC_UPDATE), UseCurrentDrivers() || AnyListRowTicked(Item(IDC_UPDATE_LIST)));
}

BOOL PageUpdable::OnCommand(WORD id, WORD code, HWND control) {
  if (id == IDC_USE_CURRENT_DRIVERS && code == BN_CLICKED) {
    EnableWindow(Item(IDC_UPDATE_LIST), !UseCurrentDrivers());
    EnableUpdate();
    return TRUE;
  }
  return PageCore::OnCommand(id, code, control);
}

bool PageUpdable::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == WM_SHOWWINDOW && wparam) {
    SetHeaderStepText(LangKey(kUpdSection, u"StepTitle"));
    g_filling_updates = true;
    FillUpdatableList();
    g_filling_updates = false;
    EnableWindow(Item(IDC_USE_CURRENT_DRIVERS), !TheDrvMang().newer_driver);
    ShowWindow(Item(IDC_USE_CURRENT_DRIVERS), TheSetupMang().setup_mode == 1 ? SW_HIDE : SW_SHOW);
    EnableWindow(Item(IDC_UPDATE_LIST), !UseCurrentDrivers());
    EnableUpdate();
  }
  if (message == WM_NOTIFY && lparam) {
    const auto &header = *reinterpret_cast<const NMHDR *>(lparam);
    if (header.idFrom == IDC_UPDATE_LIST && header.code == LVN_ITEMCHANGED) {
      const auto &change = *reinterpret_cast<const NMLISTVIEW *>(lparam);
      const int image = ListStateImage(change.uNewState);
      // Image 1 is an empty box and 2 a ticked one; changes that carry neither, such as a new
      // selection, must not alter the flags.
      if ((change.uChanged & LVIF_STATE) && (image == 1 || image == 2)) {
        SetRowFlag(static_cast<DWORD>(change.lParam), image == 2);
        if (!g_filling_updates) EnableUpdate();
      }
      // A dialog passes its answer to a notification through DWLP_MSGRESULT; TRUE only says that
      // the message was handled.
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      *result = TRUE;
      return true;
    }
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- the bar and the update ----

const CtrlTextRow *PageUpdableS::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {LangRow(IDC_UPDATE, kUpdSection, u"Next"), LangRow(kUpdBack, kUpdSection, u"Previous"),
                                                LangRow(kUpdCancel, kUpdSection, u"Cancel"), LangRow(kUpdHelp, kUpdSection, u"Help"),
                                                LangRowsEnd()};
  return rows.data();
}

BOOL PageUpdableS::CreatePage(HWND parent, const RECT &rect) {
  if (!CreateListPageAtLeftEdge(this, parent, rect, false)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {{kUpdHelp, 1, 2, 1, 7, 0},       {kUpdBack, 1, 18, 1, 7, 0},
                                              {IDC_UPDATE, 1, 25, 1, 7, 0}, {kUpdCancel, 1, 33, 1, 7, 0},
                                              {0, -1, 0, 0, 0, 0}};
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

BOOL PageUpdableS::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  static constexpr int kButtons[] = {IDC_UPDATE, kUpdBack, kUpdCancel, kUpdHelp, 0};
  SubscribeButtons(kButtons);
  UpdateCtrlStates();
  return focus;
}

BOOL PageUpdableS::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_UPDATE: return OnBtnUpdate(), TRUE;
      case kUpdBack: return NotifyMang(TheSetupMang().setup_mode == 0 ? kToReviewBack : kToMenuBack), TRUE;
      case kUpdHelp:
      case kUpdCancel: return NotifyMang(id), TRUE;
      default: break;
    }
  }
  return PageCore::OnCommand(id, code, control);
}

void PageUpdableS::OnBtnUpdate() {
  DrvMang &engine = TheDrvMang();
  SetupMang &setup = TheSetupMang();
  // The cast is unchecked: partner_page must be the PageUpdable of this step. It may be null,
  // hence the tests of list below.
  auto *list = static_cast<PageUpdable *>(partner_page);
  for (int i = 0; i < UnfSlotCount() && i < kUnfSlots; ++i) {
    const UnfMang &s = *GetUnfSlot(i);
    if (!IsUnfLoaded(s)) continue;
    for (int p = 0; p < GetPrinterCount(s); ++p) {
      LPCWSTR name = GetPrinterName(s, p);
      // A name such as \\server\printer belongs to a connection. One of them in any loaded slot,
      // ticked or not, stops the whole update.
      if (name && name[0] == u'\\' && name[1] == u'\\') {
        const std::u16string text = LangTextOr(kUpdSection, u"MCannotUpdateConnPrt",
                                               u"*Drivers used by connection printers are not to be updated*");
        ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
        return;
      }
    }
  }
  // The page shows the same text with its <B> mark, which a message box would print literally.
  const std::u16string warning =
      Without(LangTextOr(kUpdSection, u"SAttentionBody", u"*Driver configurations will be all reset*"), u"<B>");
  if (setup.setup_mode == 0 && list && list->UseCurrentDrivers()) {
    // Rows start ticked, so their flags must be cleared before the manager goes on, or the drivers
    // would still be marked for removal.
    list->ClearListedFlags();
    NotifyMang(kUpdInstalling);
    NotifyMang(kUpdFinish);
    return;
  }
  if (ShowMessageBoxText(warning.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
  if (engine.newer_driver && !CheckNewestDriver(engine, GetUnfSlot(0))) return;
  // Read now, because the removal may take away the default printer; empty when there is none.
  WCHAR printer[1024] = {};
  DWORD size = 1024;
  const std::u16string default_printer = LTGetDefaultPrinterW(printer, &size) ? printer : u"";

  // Everything the records and commands need is checked before anything is removed.
  const std::u16string program_dir = SetupMang::GetProgramDir(), program_files = getProgramFilesDir();
  const std::u16string temp_name = setup.GetUpdateTempDirName();
  WCHAR sub_dir[MAX_PATH] = {}, run_once[MAX_PATH] = {};
  GetSetupIniValue(setup.GetSetupIniPath(), kUpdSubDirKey, sub_dir, MAX_PATH, u"");
  GetSetupIniValue(setup.GetSetupIniPath(), kUpdRunOnceKey, run_once, MAX_PATH, u"UinsExec.exe");
  const std::u16string driver_place =
      DriverRelativeDir(false, setup.GetDriverDir(), program_dir, setup.GetDriverDir(), setup.work_dir);
  std::string records;
  std::vector<std::u16string> driver_folders;
  RestartWriteContext context{GetOsType(), DriverLanguageChanged(), default_printer};
  std::vector<std::u16string> places;
  // The two names become parts of paths, and the folder made from temp_name may later be deleted
  // as a tree, so both must be plain names. BuildRestartFile comes last and must report at least
  // one record.
  bool ok = !program_files.empty() && IsPlainFolderName(temp_name) && IsPlainFolderName(run_once) &&
            !driver_place.empty() && BuildRestartFile(engine.GetCurrentComponentSet(), context, &records, &driver_folders) > 0;
  for (const std::u16string &folder : driver_folders) {
    // places[i] is the target, relative to the work folder, for driver_folders[i]; the copy loop
    // relies on this pairing.
    places.push_back(DriverRelativeDir(engine.newer_driver, folder, program_dir, setup.GetDriverDir(), setup.work_dir));
    ok = ok && !places.back().empty();
  }
  if (!ok) {
    UpdateAbort();
    return;
  }
  const std::u16string update_dir = Slash(program_files) + temp_name;
  CreatePath(update_dir.c_str());
  int created = 0;
  std::u16string work = CreateWorkDir(update_dir.c_str(), &created);
  // Without a new folder of its own the work goes straight into update_dir. The closing backslash
  // matters, since relative names are appended to work directly.
  if (!created) work = Slash(update_dir);
  const std::u16string uninstaller = update_dir + u"\\" + run_once;
  const std::vector<std::string> commands = RestartCommands(
      {uninstaller, work, SetupMang::GetProgramFileName(), setup.GetCurrentLangId(),
       TheApp().cmd.ini_seen ? TheApp().cmd.setup_ini : std::u16string(), update_dir, run_once});

  // The copies and the records come first: a failure here has removed nothing.
  const ComponentSet &set = engine.GetCurrentComponentSet();
  ok = !commands.empty() && CpyDirsOnly(program_dir.c_str(), work.c_str());
  if (ok && engine.newer_driver)
    ok = CpyDirsOnly(std::u16string(GetDirOfPath(set.ini_path.c_str())).c_str(), (work + driver_place).c_str());
  if (ok) ok = CopyFileW(set.ini_path.c_str(), (work + driver_place + u"\\Driver.ini").c_str(), FALSE);
  // The driver place is left out because the loop below copies just the driver folders that
  // BuildRestartFile returned.
  if (ok) ok = CpyFilesInDirExcept(program_dir.c_str(), work.c_str(), driver_place.c_str(), FALSE);
  for (size_t i = 0; ok && i < driver_folders.size(); ++i) {
    CreatePath((work + places[i]).c_str());
    ok = CpyFilesInDir(driver_folders[i].c_str(), (work + places[i]).c_str(), FALSE);
  }
  // Written last, so the records exist only beside a complete set of copies.
  if (ok) ok = WriteRecordFile(work + qv::to_utf16(kRestartFileName), records);
  if (!ok) {
    UpdateAbort();
    NotifyMang(kUpdateEnd);
    // Nothing has been removed from the system yet, so the whole folder can go.
    DeleteDirTree(update_dir.c_str(), TRUE);
    return;
  }

  engine.settings_backup_dir = work;
  // Serves as the success signal: it is cleared here and must be set again by the time NotifyMang
  // returns. The backup folder is likewise set only for the length of that call.
  if (list) list->last_ok_page = nullptr;
  NotifyMang(IDC_UPDATE);
  engine.settings_backup_dir.clear();
  if (!list || !list->last_ok_page) {
    // What the uninstall removed is only in the work folder now (UPIINFO.DAT): it stays.
    UpdateAbort();
    NotifyMang(kUpdateEnd);
    return;
  }
  std::u16string source = Slash(program_dir);
  if (sub_dir[0]) source += Slash(sub_dir);
  source += run_once;
  // The program goes into update_dir, not the work folder, because that is the path the commands
  // were built with.
  ok = CopyFileW(source.c_str(), uninstaller.c_str(), FALSE);
  for (size_t i = 0; ok && i < commands.size(); ++i) ok = LTSetRunOnce(commands[i].c_str()) == 1;
  // The removal is done by now, so the folder with the saved settings is kept here too.
  if (!ok) {
    UpdateAbort();
    NotifyMang(kUpdateEnd);
    return;
  }
  const std::u16string reboot = Without(LangTextOr(u"UI.Updating", u"MRebootWarning", u"*Need reboot*"), u"<B>");
  // Cancel only puts off the restart; the commands stay registered.
  if (ShowMessageBoxText(reboot.c_str(), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) RebootSystem();
  NotifyMang(kUpdateEnd);
}

UpdatePages &TheUpdatePages() {
  static UpdatePages pages;
  return pages;
}

void AttachUpdatePages(PageMang &manager, UpdatePages &pages) { manager.SetPages(23, &pages.list, &pages.bar); }
