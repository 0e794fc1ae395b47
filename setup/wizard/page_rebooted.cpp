/*
 * Finishes the driver and printer work left for after a restart. PageRebooted starts
 * RestartWorker, which runs RunRestartRecords and posts kRebootedDoneMessage back; its value, 1 or
 * 2, becomes the dialog's result. RunRestartRecords renames the record file, passes its records in
 * order to RunRecord, refreshes the uninstaller when a driver was installed, and imports saved
 * printer settings. The engine's current component set is shared by the records: FollowLanguage
 * may reread it, so a driver is looked up after that.
 */
#include "wizard/page_rebooted.h"

#include <memory>

#include "engine/ansi_text.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/uninstall.h"
#include "engine/uninstaller.h"
#include "engine/unf_mang.h"
#include "win/objbase.h"
#include "setuplib/lt_add_printer.h"
#include "qv/text.h"
#include "setuplib/lt_printers.h"
#include "wizard/lang_key.h"
#include "wizard/page_mang.h"
#include "wizard/setup_app.h"

namespace {

std::u16string InFolder(const std::u16string &folder, std::u16string_view name) {
  return folder + (folder.empty() || folder.back() == u'\\' ? u"" : u"\\") + std::u16string(name);
}

// The file's bytes; false when it cannot be read.
bool ReadWhole(const std::u16string &path, std::string *out) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(f, nullptr);
  bool ok = size != INVALID_FILE_SIZE;
  if (ok) {
    out->assign(size, '\0');
    DWORD read = 0;
    ok = !size || (ReadFile(f, out->data(), size, &read, nullptr) && read == size);
  }
  CloseHandle(f);
  return ok;
}

bool WriteWhole(const std::u16string &path, const std::string &text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The flush is part of success, so true means the text has left the file cache as well.
  const bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(f);
  CloseHandle(f);
  return ok;
}

// The other-system list a column's code reads; -1 for the running system, -2 for a code no list serves.
int ListOf(DWORD os_code, DWORD running) {
  // Tested first, so on a running Windows 2000 its own code gives -1, not list 3.
  if (os_code == running) return -1;
  switch (os_code) {
    case kOsWin98A: return 0;
    case kOsNt4: return 2;
    case kOsWin2000: return 3;
    default: return -2;
  }
}

// The record's driver in the current set: its INF and folder, null when the set has no such driver.
const DRVINI_COMP_INF *FindDriver(const ComponentSet &set, const RestartRecord &r, DWORD running) {
  // Entry i of an other-system list belongs to component i of the set, so the component is checked
  // first and then swapped for its counterpart. A list may be shorter than the set. The result
  // points into the set.
  const int list = ListOf(r.os_code, running);
  if (list == -2) return nullptr;
  for (int i = 0; i < set.component_count; ++i) {
    const auto &base = set.components[static_cast<size_t>(i)];
    if (!base || !base->valid || base->kind != 0) continue;
    const DRVINI_COMPBASE *c = base.get();
    if (list >= 0) {
      const auto &others = set.other_os_drivers[static_cast<size_t>(list)];
      c = static_cast<size_t>(i) < others.size() ? others[static_cast<size_t>(i)].get() : nullptr;
    }
    if (!c || c->kind != 0) continue;
    const auto &driver = static_cast<const DRVINI_COMP_INF &>(*c);
    if (AnsiText(driver.driver_name, 0) == r.driver) return &driver;
  }
  return nullptr;
}

// The driver's components for the record's language: the set read again for another code of the
// destination, or the media's Driver.ini for another destination. A set already read for the code stays.
void FollowLanguage(DrvMang &engine, SetupMang &setup, DWORD code) {
  // The upper 16 bits of a code are the destination: 0x00020409 belongs to destination 2.
  const ComponentSet &set = engine.GetCurrentComponentSet();
  if (set.driver_code_count && set.driver_codes[static_cast<size_t>(set.selected_code_index)] == code &&
      (code >> 16) == setup.dest_code)
    return;
  if ((code >> 16) == setup.dest_code) {
    ReadComponents(engine.GetCurrentComponentSet(), code, 1);
    ReadOtherOsDrivers(engine.GetCurrentComponentSet(), code, 1);
  } else {
    // Set before the folder is asked for, and left set, so the next record is compared against it.
    setup.dest_code = code >> 16;
    engine.LoadDriverIni(setup.GetDriverDir());
  }
}

// kFailed gives up one record and the run goes on; kDriverFailed ends the run and keeps this
// record and those after it.
enum class LineResult { kDone, kFailed, kDriverFailed };

LineResult RunRecord(DrvMang &engine, SetupMang &setup, const RestartRecord &r, DWORD running, int *installed) {
  const DWORD column = OsTypeToColumn(r.os_code);
  FollowLanguage(engine, setup, r.lang_code);
  const DRVINI_COMP_INF *driver = FindDriver(engine.GetCurrentComponentSet(), r, running);
  if (!driver) return LineResult::kFailed;
  char inf_file[MAX_PATH] = {}, filter[MAX_PATH] = {};
  const std::string inf = AnsiText(driver->inf_path, MAX_PATH), source = AnsiText(driver->source_dir, MAX_PATH);
  // Filled by LTGetDriverData or LTInstallPrinterDriver; each return from here on releases it
  // first.
  DriverData *data = nullptr;
  // A driver already present just has its data read; otherwise it is installed, and counted for
  // the uninstaller update.
  if (EnumPrinterDrivers(r.driver.c_str(), r.os_code)) {
    if (!LTGetInfFile(inf.c_str(), "Printer", inf_file, filter) ||
        LTGetDriverData(inf_file, filter[0] ? filter : nullptr, static_cast<LONG>(column), 0, &data) < 0) {
      LTfreeDriverData(data);
      return LineResult::kFailed;
    }
  } else {
    if (!LTGetInfFile(inf.c_str(), "Printer", inf_file, filter) ||
        LTInstallPrinterDriver(source.c_str(), inf_file, filter[0] ? filter : nullptr, static_cast<LONG>(column), 0,
                               nullptr, &data, nullptr, 0) != 0) {
      LTfreeDriverData(data);
      return LineResult::kDriverFailed;
    }
    ++*installed;
  }
  LineResult result = LineResult::kDone;
  if (r.printer) {
    // name receives the name the printer was added under, and that one is made the default rather
    // than the record's.
    char name[MAX_PATH] = {}, port[MAX_PATH] = {};
    int suffix = 0;
    if (!data || LTAddPrinter(nullptr, data, r.printer_name.c_str(), r.port.c_str(), 0, 1,
                              r.location.empty() ? nullptr : r.location.c_str(), 0, 0, nullptr, name, &suffix, nullptr,
                              nullptr, nullptr, 0, port) != 0)
      result = LineResult::kFailed;
    else if (r.make_default)
      LTSetDefaultPrinterA(name);
  }
  LTfreeDriverData(data);
  return result;
}

void ImportSavedPrinterSettings(const std::u16string &program_dir) {
  const std::string list = AnsiText(InFolder(program_dir, qv::to_utf16(kUpdateSettingsList)), MAX_PATH);
  if (!list.empty()) ImportAllPrinterSettings(list.c_str());
}

DWORD WINAPI RestartWorker(LPVOID page) {
  const bool ok = RunRestartRecords(TheApp().program_dir);
  HWND window = static_cast<HWND>(page);
  // The page is hidden while the message box is up, and the end is posted after the user closes
  // it.
  if (!ok) {
    ShowWindow(window, SW_HIDE);
    const std::u16string text = LangTextOr(u"UI.ALL", u"Abort", u"*Failed to Upgrade*");
    ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
  }
  PostMessageW(window, kRebootedDoneMessage, ok ? 1 : 2, 0);
  return 0;
}

}  // namespace

bool RunRestartRecords(const std::u16string &program_dir) {
  const HRESULT com = CoInitialize(nullptr);
  const std::u16string file = InFolder(program_dir, u"Restart.dat"), run = InFolder(program_dir, kRestartRunName);
  std::string text;
  // Renamed, not deleted: until every record went through, what is not done can still be read.
  DeleteFileW(run.c_str());
  // MoveFileW does not replace an existing file, hence the delete. A failed move or read leaves ok
  // false, so no record runs, though the settings import below still does.
  bool ok = MoveFileW(file.c_str(), run.c_str()) && ReadWhole(run, &text);
  const DWORD running = GetOsType();
  const RestartFile records = ParseRestartText(text, running);
  ok = ok && !records.empty_first_line;
  DrvMang &engine = TheDrvMang();
  SetupMang &setup = TheSetupMang();
  int errors = 0, installed = 0;
  std::string not_done;
  for (size_t i = 0; ok && i < records.records.size(); ++i) {
    const RestartRecord &r = records.records[i];
    const LineResult result = RunRecord(engine, setup, r, running, &installed);
    if (result == LineResult::kDriverFailed) {
      ++errors;
      // If the third of five records fails this way, the third to fifth are kept and the first two
      // are not listed again.
      for (size_t k = i; k < records.records.size(); ++k) not_done += FormatRestartRecord(records.records[k]);
      break;
    }
    // A record without a printer that fails here is passed over and does not spoil the result.
    if (result == LineResult::kFailed && r.printer) ++errors;
  }
  // Needed only when a driver was newly installed. The lists are loaded from the component set as
  // the last record run left it.
  if (installed > 0) {
    const ComponentSet &set = engine.GetCurrentComponentSet();
    for (int i = 0; i < set.component_count && i < kUnfSlots; ++i) LoadUnfForDriverList(*GetUnfSlot(i), set);
    UnfSlotCount() = set.component_count;
    if (!installUninstaller(engine, true)) ++errors;
  }
  ok = ok && errors == 0;
  ImportSavedPrinterSettings(program_dir);
  // Three ends: open records replace the file's text, full success deletes it, and another failure
  // leaves it as it was read.
  if (!not_done.empty())
    WriteWhole(run, not_done);
  else if (ok)
    DeleteFileW(run.c_str());
  // S_FALSE, for a thread already initialised, counts as success too and needs its matching call.
  if (SUCCEEDED(com)) CoUninitialize();
  return ok;
}

const CtrlTextRow *PageRebooted::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {{kCaptionRowId, 302, 302, 0}, LangRow(1170, u"UI.Rebooted", u"MExecUpdate"),
                                                LangRowsEnd()};
  return rows.data();
}

BOOL PageRebooted::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  HANDLE worker = CreateThread(nullptr, 0, RestartWorker, hwnd_, 0, nullptr);
  // Without a worker nothing would end the page, so the failure result is posted in its place.
  if (!worker) {
    PostMessageW(hwnd_, kRebootedDoneMessage, 2, 0);
    return TRUE;
  }
  CloseHandle(worker);
  return TRUE;
}

bool PageRebooted::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == kRebootedDoneMessage) {
    EndDialog(static_cast<INT_PTR>(wparam));
    *result = 0;
    return true;
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

PageRebooted &TheRebootedPage() {
  static PageRebooted page;
  return page;
}

// Step 30 is the modal row that InitPages runs after a restart; it takes no bar page.
void AttachRebootedPage(PageMang &manager) { manager.SetPages(30, &TheRebootedPage(), nullptr); }
