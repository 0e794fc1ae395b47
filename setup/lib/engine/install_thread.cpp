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
#include "setuplib/lt_add_printer.h"
#include "winspool.h"

namespace {

constexpr int kProgressControl = 1086;

void Report(DrvMang &m, DrvMangMessage which, WPARAM value) {
  if (m.install_window) SendMessageW(m.install_window, DrvMangMessageId(which), value, 0);
}

bool Is9x() { return (GetOsType() & kOsFamily9x) != 0; }

bool InstallMonitorStep(DrvMang &m) {
  if (HasNetworkEntry(m.printers) && (Is9x() || GetOsType() == kOsNt4)) {
    // The peer-to-peer monitors serve the 9x family and NT 4.0 only; their installation is not available here.
    return false;
  }
  Report(m, kMsgInstall1, 90);
  return true;
}

DWORD SelectedDriverCode(const ComponentSet &set) {
  return set.driver_code_count ? set.driver_codes[static_cast<size_t>(set.selected_code_index)] : 0;
}

bool InstallDriverStep(DrvMang &m) {
  const DWORD column = OsTypeToColumn(GetOsType());
  const ComponentSet &set = m.GetCurrentComponentSet();
  bool any = false, failed = false;
  for (int i = 0; i < m.printers.count; ++i) {
    PrinterEntry &e = *m.printers.items[i];
    int port_type = ConnectionPortType(e.connection_type, column);
    if (port_type < 0) return false;
    for (int c = 0; c < set.component_count; ++c) {
      const DRVINI_COMPBASE *base = set.components[c].get();
      if (!base || base->kind != 0 || !IsComponentSelected(set, c)) continue;
      if (e.driver_count == kMaxEntryDrivers) {
        e.drivers_cut = true;
        continue;
      }
      const auto &comp = static_cast<const DRVINI_COMP_INF &>(*base);
      std::string inf = AnsiText(comp.inf_path, 260), source = AnsiText(comp.source_dir, 260),
                  name = AnsiText(comp.driver_name, 260);
      char inf_file[MAX_PATH] = {}, filter[MAX_PATH] = {};
      DriverData *data = nullptr;
      bool ok = false;
      if (LTGetInfFile(inf.c_str(), "Printer", inf_file, filter)) {
        if (!EnumPrinterDrivers(name.c_str(), GetOsType())) {
          ok = LTInstallPrinterDriver(source.c_str(), inf_file, filter[0] ? filter : nullptr, static_cast<LONG>(column),
                                      port_type, nullptr, &data, m.install_window,
                                      DrvMangMessageId(kMsgInstall2)) == 0;
        } else {
          ok = LTGetDriverData(inf_file, filter[0] ? filter : nullptr, static_cast<LONG>(column), port_type, &data) >= 0;
        }
      }
      if (!ok || !data) {
        LTfreeDriverData(data);
        failed = true;
        continue;
      }
      if (e.shared_info) data->SharedPrinterInfo = e.shared_info;
      e.driver_data[e.driver_count] = data;
      e.components[e.driver_count] = &comp;
      ++e.driver_count;
      any = true;
    }
  }
  return any && !failed;
}

std::string ReplaceAll(std::string text, const std::string &what, const std::string &with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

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
  FreeText(e.queue_names[n]);
  e.queue_names[n] = DupText(WideText(final_name).c_str());
  WCHAR dotted[16] = {};
  std::string address;
  if (e.connection_type == kConnSnmp || e.connection_type == kConnAddress) address = AnsiText(FormatIPv4(e.ipv4, dotted));
  SendUpdateRequests(set, final_name, address.empty() ? nullptr : address.c_str());
  return true;
}

bool InstallPrinterStep(DrvMang &m) {
  int planned = 0, done = 0;
  bool failed = false;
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
      if (e.printer_name && *e.printer_name) {
        name = e.printer_name;
      } else {
        WCHAR *cut = TruncateDbcsName(c.printer_add_name.c_str(), 31);
        name = cut ? cut : u"";
        FreeText(cut);
      }
      if ((e.device_name && *e.device_name) || (e.description && *e.description && setup.use_sys_desc))
        name += c.printer_add_suffix_name;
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
  if (!command.empty() && command[0] == '"') {
    size_t end = command.find('"', 1);
    program = command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    program = command.substr(0, command.find(' '));
  }
  size_t slash = program.rfind('\\');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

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

std::u16string DriverIfLibraryPath(const std::u16string &name) {
  if (name.empty() || name == u"." || name.find(u"..") != std::u16string::npos ||
      name.find_first_of(u"\\/:") != std::u16string::npos)
    return {};
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed)) return {};
  return std::u16string(dir) + u"\\" + name;
}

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
    FreeLibrary(library);
  }
}

std::string ExpandToolCommand(const std::string &command, DWORD driver_code, HWND control) {
  char code[16], handle[16];
  std::snprintf(code, sizeof code, "%04x", static_cast<unsigned>(driver_code));
  std::snprintf(handle, sizeof handle, "%08x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(control) & 0xFFFFFFFF));
  std::string out = command;
  for (size_t i = 0; i + 1 < out.size();) {
    if (out[i] == '%' && (out[i + 1] == 'L' || out[i + 1] == 'W')) {
      const char *with = out[i + 1] == 'L' ? code : handle;
      out.replace(i, 2, with);
      i += std::strlen(with);
    } else {
      ++i;
    }
  }
  return out;
}

int silenExec(LPCSTR command, LPCSTR folder) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  std::string line = command ? command : "";
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi)) return -1;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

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
      Sleep(3000);  // lets the spooler settle after new drivers
      Report(m, kMsgInstall3, 0);
      if (!InstallPrinterStep(m)) {
        Report(m, kMsgInstall3, static_cast<WPARAM>(-1));
        result = 2;
      }
      Report(m, kMsgInstall4, 0);
      InstallToolsStep(m);
      Report(m, kMsgInstall4, static_cast<WPARAM>(-1));
    }
  }
  Report(m, kMsgInstallF, result);
  m.install_window = nullptr;
  return 0;
}

int DrvMang::StartInstallThread(HWND window) {
  if (install_thread) {
    WaitForSingleObject(install_thread, INFINITE);
    CloseHandle(install_thread);
    install_thread = nullptr;
  }
  install_window = window;
  install_thread = CreateThread(nullptr, 0, threadInstallPrinters, this, 0, nullptr);
  if (!install_thread) {
    install_window = nullptr;
    return 0;
  }
  return 1;
}
