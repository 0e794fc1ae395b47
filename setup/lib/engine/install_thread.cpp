/*
 * Runs a printer installation on a worker thread and reports every stage to the wizard's window by
 * message. The driver step stores its results in the printer entries, and the queue step walks
 * those same slots, so the order of the steps is fixed. A failed monitor or driver step skips all
 * that follows, while a failed queue still lets the tools run. During USB set-up on the 9x family
 * a second thread hides system wizard windows; it shares a window list with the manager and is
 * joined before that list is read.
 */
#include "engine/install_thread.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/installed_check.h"
#include "engine/os_type.h"
#include "engine/printer_address.h"
#include "engine/setup_mang.h"
#include "engine/p2p_setup.h"
#include "setuplib/lt_add_port.h"
#include "setuplib/lt_add_printer.h"
#include "setuplib/lt_p2p_monitor.h"
#include "setuplib/lt_usb.h"
#include "setuplib/lt_state.h"
#include "cfgmgr32.h"
#include "winspool.h"

namespace {

constexpr int kProgressControl = 1086;

// SendMessageW returns only after the window has handled the message, so the window's thread must
// keep processing messages while the steps run. Without a window the steps run silently.
void Report(DrvMang &m, DrvMangMessage which, WPARAM value) {
  if (m.install_window) SendMessageW(m.install_window, DrvMangMessageId(which), value, 0);
}

bool Is9x() { return (GetOsType() & kOsFamily9x) != 0; }

// Gives 0 when the version cannot be read, which makes a test such as "above 5" fail.
DWORD MajorVersion() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) ? v.dwMajorVersion : 0;
}

// A set without driver codes gives 0. Otherwise selected_code_index must be a valid index into
// driver_codes, as it is used directly.
DWORD SelectedDriverCode(const ComponentSet &set) {
  return set.driver_code_count ? set.driver_codes[static_cast<size_t>(set.selected_code_index)] : 0;
}

// The brand's peer-to-peer monitor, on the 9x family only.
bool InstallMonitorP2P(DrvMang &m) {
  // Other systems count as success, so the caller goes on to the drivers.
  if (!Is9x()) return true;
  const SetupMang &setup = TheSetupMang();
  m.p2p_monitor_present = IsMonitorInstalled(WideText(setup.monitor_name).c_str());
  const std::string source = AnsiText(setup.GetPortMonDir(), 260), work = AnsiText(setup.GetP2PWorkDir(), 260);
  return installVeQuP2PMonitor_OEM(source.c_str(), setup.sys_copy_list.c_str(), setup.win_copy_list.c_str(),
                                   setup.monitor_name.c_str(), setup.monitor_file.c_str(), work.c_str(),
                                   m.p2p_monitor_present, LoadP2PSetupInfo(nullptr)) == 1;
}

// The Vexel monitor's setup program, on the 9x family and NT 4.0 only.
bool InstallMonitorVexelP2P(DrvMang &m) {
  if (!Is9x() && GetOsType() != kOsNt4) return true;
  if (IsMonitorInstalled(u"Vexel Port+")) return true;
  const SetupMang &setup = TheSetupMang();
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // The low word of the driver code is used as the language: a code of 0x00010409 gives 0x0409.
  const LANGID lang = LOWORD(SelectedDriverCode(m.GetCurrentComponentSet()));
  return installVexelP2PMonitor(setup.monitor_setup.c_str(), setup.monitor_setup_args.c_str(), temp, lang,
                                MonitorLanguageName(setup.monitor_languages, lang)) == 1;
}

// Without a network entry there is no monitor to install, and the step still reports its progress
// and succeeds.
bool InstallMonitorStep(DrvMang &m) {
  if (HasNetworkEntry(m.printers)) {
    const bool ok = TheSetupMang().p2p_type == 1 ? InstallMonitorVexelP2P(m) : InstallMonitorP2P(m);
    if (!ok) return false;
  }
  Report(m, kMsgInstall1, 90);
  return true;
}

// Makes the 9x family rebuild its driver index, so that INF files just copied are found.
void DeleteDriverInfDatabase() {
  if (!Is9x()) return;
  char windows[520] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  for (const char *file : {"drvdata.bin", "drvidx.bin"}) {
    // The longest result fits: 519 characters of folder, 16 of "\Inf\drvdata.bin" and the
    // terminator make 536 bytes.
    char path[600];
    std::snprintf(path, sizeof path, "%s\\Inf\\%s", windows, file);
    DeleteFileA(path);
  }
}

void RescanDevices() {
  DEVINST root = 0;
  // A null device id names the root of the device tree, so the whole tree is enumerated again.
  if (CM_Locate_DevNodeA(&root, nullptr, 0) == CR_SUCCESS) CM_Reenumerate_DevNode(root, 0);
}

// The USB class driver the 9x family needs before a USB printer's driver: false when its INF is missing or
// it fails.
bool InstallUsbClassDriver(DrvMang &m, const std::string &inf_path, const std::string &source, DWORD column) {
  std::string folder = inf_path;
  // A semicolon means several files are listed, and the text up to the last backslash is kept as
  // their folder: "D:\Drv\a.inf;b.inf" becomes "D:\Drv".
  if (folder.find(';') != std::string::npos) {
    const size_t slash = folder.rfind('\\');
    if (slash != std::string::npos) folder.resize(slash);
  }
  char inf_file[MAX_PATH] = {}, filter[MAX_PATH] = {};
  if (!LTGetInfFile(folder.c_str(), "USB", inf_file, filter)) return false;
  if (LTInstallPrinterDriver(source.c_str(), inf_file, filter[0] ? filter : nullptr, static_cast<LONG>(column), 0,
                             nullptr, nullptr, nullptr, 0) != 0)
    return false;
  // The order matters here: the window hider must run before the rescan brings up wizards, and the
  // index must be gone before it so that the new INF is found. The wait's outcome is not checked,
  // so running out of time still counts as success.
  m.StartWizardMonitor();
  DeleteDriverInfDatabase();
  RescanDevices();
  waitUSBinstallation(m);
  return true;
}

// Compares letter by letter without regard to case. A shorter text fails at its terminator before
// anything beyond it is read, and null gives false.
bool StartsWithLpt(const WCHAR *address) {
  return address && (address[0] == u'l' || address[0] == u'L') && (address[1] == u'p' || address[1] == u'P') &&
         (address[2] == u't' || address[2] == u'T');
}

// Fills each entry's driver_data and components for the queue step. Success needs at least one
// driver and no failure. One failed driver does not stop the others, but an unknown connection
// type or a failed USB class driver ends the step at once.
bool InstallDriverStep(DrvMang &m) {
  const DWORD os = GetOsType(), column = OsTypeToColumn(os);
  const ComponentSet &set = m.GetCurrentComponentSet();
  bool any = false, failed = false;
  for (int i = 0; i < m.printers.count; ++i) {
    PrinterEntry &e = *m.printers.items[i];
    int port_type = ConnectionPortType(e.connection_type, column);
    if (port_type < 0) return false;
    for (int c = 0; c < set.component_count; ++c) {
      const DRVINI_COMPBASE *base = set.components[c].get();
      // Kind 0 marks the components that may be cast to DRVINI_COMP_INF below, so this test has to
      // come first.
      if (!base || base->kind != 0 || !IsComponentSelected(set, c)) continue;
      // The entry's arrays are full: the rest is left out and noted in drivers_cut, without
      // counting as a failure.
      if (e.driver_count == kMaxEntryDrivers) {
        e.drivers_cut = true;
        continue;
      }
      const auto &comp = static_cast<const DRVINI_COMP_INF &>(*base);
      std::string inf = AnsiText(comp.inf_path, 260), source = AnsiText(comp.source_dir, 260),
                  name = AnsiText(comp.driver_name, 260);
      bool rescan = false;
      // On the 9x family the USB class driver must come before the printer's own driver.
      // Installing it also forces another rescan once the printer driver is in place.
      if (port_type == 0 && Is9x() && !EnumMonitorsByDLL("USBMON.DLL")) {
        if (!InstallUsbClassDriver(m, inf, source, column)) return false;
        rescan = true;
      }
      char inf_file[MAX_PATH] = {}, filter[MAX_PATH] = {};
      DriverData *data = nullptr;
      bool ok = false;
      if (LTGetInfFile(inf.c_str(), "Printer", inf_file, filter)) {
        // A driver that is already installed is not installed again; only its data is read from
        // the INF. The two calls signal success differently: 0 for the installation, 0 or more for
        // the reading.
        if (!EnumPrinterDrivers(name.c_str(), os)) {
          ok = LTInstallPrinterDriver(source.c_str(), inf_file, filter[0] ? filter : nullptr, static_cast<LONG>(column),
                                      port_type, nullptr, &data, m.install_window,
                                      DrvMangMessageId(kMsgInstall2)) == 0;
          if (ok && os != kOsNt4 && StartsWithLpt(e.address)) rescan = true;
        } else {
          ok = LTGetDriverData(inf_file, filter[0] ? filter : nullptr, static_cast<LONG>(column), port_type, &data) >= 0;
        }
      }
      // Data that does not reach the entry is released here. The loop goes on, but the step will
      // return false.
      if (!ok || !data) {
        LTfreeDriverData(data);
        failed = true;
        continue;
      }
      // The two arrays run in parallel, and the count rises only after both slots are filled. The
      // component pointer refers into the current set, which must stay unchanged until the queues
      // are made.
      e.driver_data[e.driver_count] = data;
      e.components[e.driver_count] = &comp;
      ++e.driver_count;
      if (rescan) {
        DeleteDriverInfDatabase();
        RescanDevices();
      }
      if (port_type == 0 && column >= 3) UsbResetPrintConfig(set);
      if (port_type == 1 && column >= 3 && data->HardwareId && *data->HardwareId) {
        const char *id = data->HardwareId;
        // The enumerator prefix is dropped whatever its case: "USBPRINT\ABC12" is passed on as
        // "ABC12".
        if (!_strnicmp(id, "USBPRINT\\", 9)) id += 9;
        UsbResetLptPrintConfig(id);
      }
      if (e.shared_info) data->SharedPrinterInfo = e.shared_info;
      any = true;
    }
  }
  return any && !failed;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, or the loop would never end.
std::string ReplaceAll(std::string text, const std::string &what, const std::string &with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Creates the queue for driver slot n, which must be below the entry's driver_count, and then
// tells the settings libraries about it.
bool AddOnePrinter(DrvMang &m, PrinterEntry &e, int n, const std::string &printer, const std::string &port,
                   const std::string &location) {
  const SetupMang &setup = TheSetupMang();
  const ComponentSet &set = m.GetCurrentComponentSet();
  std::string lpr = ReplaceAll(setup.nt4_lpr_port, "%IPADDR%", port).substr(0, 1023);
  std::string community = AnsiText(set.snmp_community, 33);
  char final_name[MAX_PATH] = {};
  int suffix = 0;
  int r = LTAddPrinter(m.install_window, e.driver_data[n], printer.c_str(), port.c_str(), e.existing_port ? 0 : 1,
                       setup.use_existing_port, location.c_str(), set.snmp_status, set.snmp_device_index,
                       community.c_str(), final_name, &suffix, lpr.c_str(), setup.port_info_file.c_str(),
                       setup.port_prefix.c_str(), 0, nullptr);
  if (r != 0) return false;
  // The entry keeps the name handed back in final_name, not the requested one, and the slot's
  // former text is freed first.
  FreeText(e.queue_names[n]);
  e.queue_names[n] = DupText(WideText(final_name).c_str());
  WCHAR dotted[16] = {};
  std::string address;
  // Only these two connection types carry an IPv4 address. For the others null is passed, and
  // SendUpdateRequests then leaves out the device request.
  if (e.connection_type == kConnSnmp || e.connection_type == kConnAddress) address = AnsiText(FormatIPv4(e.ipv4, dotted));
  SendUpdateRequests(set, final_name, address.empty() ? nullptr : address.c_str());
  return true;
}

bool InstallPrinterStep(DrvMang &m) {
  int planned = 0, done = 0;
  bool failed = false;
  // Counted beforehand to scale the progress: with three queues the reports are 33, 66 and 100. A
  // total of zero is never divided by, because the inner loop then does not run.
  for (int i = 0; i < m.printers.count; ++i) planned += m.printers.items[i]->driver_count;
  const SetupMang &setup = TheSetupMang();
  for (int i = 0; i < m.printers.count; ++i) {
    PrinterEntry &e = *m.printers.items[i];
    for (int n = 0; n < e.driver_count; ++n) {
      const DRVINI_COMP_INF &c = *e.components[n];
      bool network = e.connection_type == kConnSnmp || e.connection_type == kConnAddress ||
                     e.connection_type == kConnHttp || e.connection_type == kConnHttps;
      std::string location = network && e.location ? AnsiText(e.location, 260) : std::string();
      std::string port = AnsiText(e.address ? e.address : u"", 260);
      std::u16string name;
      // A name given in the entry wins; otherwise the component's own name is used, shortened with
      // a limit of 31.
      if (e.printer_name && *e.printer_name) {
        name = e.printer_name;
      } else {
        WCHAR *cut = TruncateDbcsName(c.printer_add_name.c_str(), 31);
        name = cut ? cut : u"";
        FreeText(cut);
      }
      // The suffix is added after the shortening, so the limit does not cover it.
      if ((e.device_name && *e.device_name) || (e.description && *e.description && setup.use_sys_desc))
        name += c.printer_add_suffix_name;
      // A failed queue still counts as done in the progress, and the remaining queues are tried.
      if (AddOnePrinter(m, e, n, AnsiText(name, 260), port, location))
        e.queue_created[n] = true;
      else
        failed = true;
      ++done;
      Report(m, kMsgInstall3, static_cast<WPARAM>(done * 100 / planned));
    }
  }
  return !failed;
}

// The program's folder of a command line: its first word (quoted or not) cut at the last backslash.
std::string CommandFolder(const std::string &command) {
  std::string program;
  // A quoted program may contain spaces, an unquoted one ends at the first: "C:\My Tools\a.exe" in
  // quotes gives C:\My Tools. A missing closing quote takes the whole rest. A program without a
  // backslash gives an empty folder, which the caller turns into null.
  if (!command.empty() && command[0] == '"') {
    size_t end = command.find('"', 1);
    program = command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    program = command.substr(0, command.find(' '));
  }
  size_t slash = program.rfind('\\');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// Runs the selected tools of every set in the linked list one after another. Their exit codes are
// not looked at, so a failing tool does not change the installation's result.
void InstallToolsStep(DrvMang &m) {
  HWND control = m.install_window ? GetDlgItem(m.install_window, kProgressControl) : nullptr;
  DWORD code = SelectedDriverCode(m.GetCurrentComponentSet());
  for (ComponentSet *set = m.tool_list; set; set = set->next) {
    for (int c = 0; c < set->component_count; ++c) {
      const DRVINI_COMPBASE *base = set->components[c].get();
      if (!base || base->kind != 1 || !IsComponentSelected(*set, c)) continue;
      std::string command = AnsiText(static_cast<const DRVINI_COMP_TOOL &>(*base).command_line, 1024);
      command = ExpandToolCommand(command, code, control);
      std::string folder = CommandFolder(command);
      silenExec(command.c_str(), folder.empty() ? nullptr : folder.c_str());
    }
  }
}

}  // namespace

// Only a plain file name passes, which keeps the result inside the driver directory. Any ".." is
// refused, even within a name such as "a..b.dll". An empty result also covers a failed directory
// query.
std::u16string DriverIfLibraryPath(const std::u16string &name) {
  if (name.empty() || name == u"." || name.find(u"..") != std::u16string::npos ||
      name.find_first_of(u"\\/:") != std::u16string::npos)
    return {};
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed)) return {};
  return std::u16string(dir) + u"\\" + name;
}

// Visits the INF components whether selected or not. A missing library or export is passed over,
// so nothing here can fail the queue.
void SendUpdateRequests(const ComponentSet &set, LPCSTR queue, LPCSTR address) {
  using DeviceFn = void(WINAPI *)(LPCSTR, LPCSTR);
  using PrintFn = void(WINAPI *)(LPCSTR, const DWORD *);
  for (int c = 0; c < set.component_count; ++c) {
    const DRVINI_COMPBASE *base = set.components[c].get();
    if (!base || base->kind != 0) continue;
    const auto &comp = static_cast<const DRVINI_COMP_INF &>(*base);
    if (comp.driver_if_path.empty()) continue;
    std::u16string path = DriverIfLibraryPath(comp.driver_if_path);
    if (path.empty()) continue;
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library) continue;
    if (address)
      if (auto device = reinterpret_cast<DeviceFn>(reinterpret_cast<void *>(GetProcAddress(library, "UpdateRequest_DeviceSetting"))))
        device(queue, address);
    static const DWORD kPresets[2] = {1, 1};
    if (auto print = reinterpret_cast<PrintFn>(reinterpret_cast<void *>(GetProcAddress(library, "UpdateRequest_PrintSetting"))))
      print(queue, kPresets);
    // Both function pointers lead into the library, so it may be released only after the calls.
    FreeLibrary(library);
  }
}

// With code 0x409 and no control, "tool.exe %L %W" becomes "tool.exe 0409 00000000". The letters
// must be capitals, and other percent signs stay as they are.
std::string ExpandToolCommand(const std::string &command, DWORD driver_code, HWND control) {
  char code[16], handle[16];
  std::snprintf(code, sizeof code, "%04x", static_cast<unsigned>(driver_code));
  std::snprintf(handle, sizeof handle, "%08x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(control) & 0xFFFFFFFF));
  std::string out = command;
  for (size_t i = 0; i + 1 < out.size();) {
    if (out[i] == '%' && (out[i + 1] == 'L' || out[i + 1] == 'W')) {
      const char *with = out[i + 1] == 'L' ? code : handle;
      out.replace(i, 2, with);
      // Steps over the inserted text so that it is not scanned again.
      i += std::strlen(with);
    } else {
      ++i;
    }
  }
  return out;
}

// Waits without limit until the program ends, then returns its exit code. A program that could not
// be started gives -1.
int silenExec(LPCSTR command, LPCSTR folder) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a writable command line, hence the copy.
  std::string line = command ? command : "";
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi)) return -1;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// Each step reports 0 or its progress, and -1 when it fails. The closing message carries 0 for
// success or 2 for a failure.
DWORD WINAPI threadInstallPrinters(LPVOID arg) {
  auto &m = *static_cast<DrvMang *>(arg);
  WPARAM result = 0;
  if (!InstallMonitorStep(m)) {
    Report(m, kMsgInstall1, static_cast<WPARAM>(-1));
    result = 2;
  } else {
    Report(m, kMsgInstall2, 0);
    if (!InstallDriverStep(m)) {
      Report(m, kMsgInstall2, static_cast<WPARAM>(-1));
      result = 2;
    } else {
      LTWait(3000);  // lets the spooler settle after new drivers
      Report(m, kMsgInstall3, 0);
      if (!InstallPrinterStep(m)) {
        Report(m, kMsgInstall3, static_cast<WPARAM>(-1));
        result = 2;
      }
      // Also runs after a failed queue, as do the tools.
      if ((GetOsType() & kOsFamilyNt) && MajorVersion() > 5) UsbSetPrintDriver(m.GetCurrentComponentSet());
      Report(m, kMsgInstall4, 0);
      InstallToolsStep(m);
      // Here -1 marks the end of the tools, not a failure; the result stays as it was.
      Report(m, kMsgInstall4, static_cast<WPARAM>(-1));
    }
  }
  Report(m, kMsgInstallF, result);
  m.install_window = nullptr;
  return 0;
}

// Only one installation runs at a time: an earlier thread is waited for and its handle closed
// first. Returns 1 when the new thread was created, else 0.
int DrvMang::StartInstallThread(HWND window) {
  if (install_thread) {
    WaitForSingleObject(install_thread, INFINITE);
    CloseHandle(install_thread);
    install_thread = nullptr;
  }
  // Set before the thread exists, because the thread reads it from its first step on.
  install_window = window;
  install_thread = CreateThread(nullptr, 0, threadInstallPrinters, this, 0, nullptr);
  if (!install_thread) {
    install_window = nullptr;
    return 0;
  }
  return 1;
}

// For 0x0C09 and the rows 0x0409 and 0x0809, both share the primary language and the later row
// wins. The result points into the table, or is null when nothing matches.
LPCSTR MonitorLanguageName(const std::vector<MonitorLanguage> &table, LANGID lang) {
  for (const MonitorLanguage &row : table)
    if (row.lang == lang) return row.name.c_str();
  LPCSTR by_primary = nullptr;
  for (const MonitorLanguage &row : table)
    if (PRIMARYLANGID(row.lang) == PRIMARYLANGID(lang)) by_primary = row.name.c_str();
  return by_primary;
}

bool UsbDevicesConfigured(const ComponentSet &set, int polls, DWORD interval_ms) {
  for (int poll = 0; poll < polls; ++poll) {
    if (poll) Sleep(interval_ms);
    UsbPrintDevice *devices = nullptr;
    const int n = UsbEnumPrintDevices(&devices);
    if (n < 0) return false;  // no USB library: nothing will ever be reported
    bool all = n > 0;  // no list yet: the devices are still being set up
    // Devices the set does not accept are ignored, and the first accepted one without a model ends
    // this look.
    for (int i = 0; i < n && all; ++i)
      if (MatchUsbId(set, devices[i].VendorId, devices[i].ProductId, devices[i].Model)) all = devices[i].HasModel != 0;
    UsbFreePrintDevices(devices);
    if (all) return true;
  }
  return false;
}

// Thirty looks have 29 pauses of two seconds between them, so the pauses add up to 58 seconds at
// most.
void waitUSBinstallation(DrvMang &m) {
  // A device that never finishes its set-up (or is not connected) must not hold the installation for good.
  UsbDevicesConfigured(m.GetCurrentComponentSet(), 30, 2000);
}

namespace {

struct WizardScan {
  DWORD process;
  std::vector<HWND> *hidden;
};

// Hides the top-level windows of the watched process that have a Cancel button, since that button
// is what StopWizardMonitor presses later. Hidden windows are enumerated too, so one window can be
// listed more than once.
BOOL CALLBACK wizardMonitor(HWND window, LPARAM arg) {
  auto &scan = *reinterpret_cast<WizardScan *>(arg);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == scan.process && GetDlgItem(window, IDCANCEL)) {
    ShowWindow(window, SW_HIDE);
    scan.hidden->push_back(window);
  }
  return TRUE;
}

DWORD WINAPI threadMonitorWizard(LPVOID arg) {
  auto &m = *static_cast<DrvMang *>(arg);
  // The process owning this window is the one whose wizards are hidden. Without it there is
  // nothing to watch and the thread ends.
  HWND server = FindWindowW(u"Windows 32-bit VxD Message Server", nullptr);
  if (!server) return 0;
  WizardScan scan{0, &m.hidden_wizard_windows};
  GetWindowThreadProcessId(server, &scan.process);
  // The flag is looked at about once a second, so StopWizardMonitor may wait that long.
  while (!m.monitor_stop) {
    EnumWindows(wizardMonitor, reinterpret_cast<LPARAM>(&scan));
    Sleep(1000);
  }
  return 0;
}

}  // namespace

// Does nothing while a handle is held, even if that thread has already ended; StopWizardMonitor
// must be called before another start.
void DrvMang::StartWizardMonitor() {
  if (monitor_thread) return;
  monitor_stop = 0;
  monitor_thread = CreateThread(nullptr, 0, threadMonitorWizard, this, 0, nullptr);
}

// The window list has no lock, so the thread is joined before the list is read. Each window that
// still exists is then sent a press of its Cancel button.
void DrvMang::StopWizardMonitor() {
  if (!monitor_thread) return;
  monitor_stop = 1;
  WaitForSingleObject(monitor_thread, INFINITE);
  CloseHandle(monitor_thread);
  monitor_thread = nullptr;
  for (HWND window : hidden_wizard_windows)
    if (IsWindow(window)) SendMessageW(window, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
  hidden_wizard_windows.clear();
}
