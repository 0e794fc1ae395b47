/*
 * Exports and imports a printer's driver settings through a library installed with the driver, and
 * also registers a command to run after a restart and shows the installer's message boxes. A
 * settings call goes from the printer's name to its driver, to the matching component of the
 * current set, to the library's path and then to the named export. If the library cannot be loaded
 * into this process, a separate program makes the call. The message boxes share one host, which
 * can supply their caption and owner window.
 */
#include "engine/settings_transfer.h"

#include <cstdio>
#include <string>

#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/install_thread.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_printers.h"
#include "winspool.h"

namespace {

constexpr DWORD kCallProgramWait = 60000;

// The driver of the local printer of exactly that name; empty when there is none.
std::u16string DriverOfPrinter(const std::u16string &printer) {
  LTPrinterW *printers = nullptr;
  int ok = 0;
  LTgetPrintersInfoW(&printers, &ok);
  std::u16string driver;
  for (LTPrinterW *p = printers; p && p->PrinterName; ++p)
    if (printer == p->PrinterName) {
      driver = p->DriverName ? p->DriverName : u"";
      break;
    }
  LTfreePrintersInfoW(printers);
  return driver;
}

// The call program loads the library in a process of its own: "<SubDir>\DriverCall.exe" "lib" "export" ...
// Its exit status is the export's outcome (99 when it was stopped after the minute); -1 when it did not run.
LONG RunCallProgram(const std::string &library, LPCSTR export_name, LPCSTR printer, LPCSTR file) {
  std::string line = AnsiText(TheSetupMang().GetSubDirPath(), 260) + "\\DriverCall.exe";
  for (const char *arg : {library.c_str(), export_name, printer, file}) line += std::string(" \"") + arg + "\"";
  // A longer line is refused rather than cut, since a cut one would pass a wrong file or printer
  // name.
  if (line.size() > 259) return -1;  // the program's command line holds 260 bytes
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessA gets a writable buffer because it may modify the command line while parsing it.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  DWORD status = 99;
  // On a timeout status keeps its 99, the same value the stopped process is given as its exit
  // code.
  if (WaitForSingleObject(pi.hProcess, kCallProgramWait) != WAIT_OBJECT_0)
    TerminateProcess(pi.hProcess, 99);
  else if (!GetExitCodeProcess(pi.hProcess, &status))
    status = static_cast<DWORD>(-1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<LONG>(status);
}

bool HasQuote(LPCSTR text) { return text && std::string_view(text).find('"') != std::string_view::npos; }

}  // namespace

// Builds the path inside the spooler's driver directory for the environment, for example
// "...\spool\drivers\w32x86\3\" plus the name on an NT system after 4.0, where NT 4.0 has "2".
// Without the NT family bit the name follows the directory directly. An empty result means there
// is no usable path.
std::string SettingsLibraryPath(const std::u16string &name) {
  if (DriverIfLibraryPath(name).empty()) return {};  // a bare file name only
  const DWORD os = GetOsType(), column = OsTypeToColumn(os);
  const char16_t *environment = column <= 1 ? u"Windows 4.0" : column > 6 ? u"Windows x64" : u"Windows NT x86";
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  // The size is in bytes, as the call expects, and not in characters.
  if (!GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1, reinterpret_cast<LPBYTE>(dir),
                                  sizeof dir, &needed))
    return {};
  std::u16string path = dir;
  if (os & kOsFamilyNt) {
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += os == kOsNt4 ? u"2" : u"3";
  }
  if (path.empty() || path.back() != u'\\') path += u'\\';
  path += name;
  const std::string ansi = AnsiText(path, 0);
  // A path of 260 or more bytes gives an empty result instead of a shortened path to some other
  // file.
  return ansi.size() < 260 ? ansi : std::string();
}

// Returns -1 when the printer, its driver, the component, the library or the export cannot be
// reached; otherwise the export's own value. That value comes from the library or, through
// RunCallProgram, from an exit status.
LONG CallDriverSettingsLibrary(LPCSTR printer, LPCSTR file, LPCSTR export_name) {
  if (!printer || !file || !export_name) return -1;
  const std::u16string driver = DriverOfPrinter(WideText(printer).substr(0, 259));
  if (driver.empty()) return -1;
  const ComponentSet &set = TheDrvMang().GetCurrentComponentSet();
  const DRVINI_COMP_INF *component = nullptr;
  for (int c = 0; c < set.component_count && !component; ++c) {
    const DRVINI_COMPBASE *base = set.components[c].get();
    if (base && base->kind == 0 && static_cast<const DRVINI_COMP_INF &>(*base).driver_name == driver)
      component = static_cast<const DRVINI_COMP_INF *>(base);
  }
  if (!component) return -1;
  // A component that names no library has no settings to transfer, which counts as success and not
  // as an error.
  if (component->driver_if_path.empty()) return 0;
  const std::string library = SettingsLibraryPath(component->driver_if_path);
  if (library.empty()) return -1;
  // This fails, for one, when the library was built for another bitness than this process, and a
  // program of the matching kind can still load it.
  HMODULE module = LoadLibraryA(library.c_str());
  if (!module) {
    // A value with a double quote would change what the program's command line says: it does not run.
    if (HasQuote(printer) || HasQuote(file)) return -1;
    return RunCallProgram(library, export_name, printer, file);
  }
  using SettingFn = DWORD(WINAPI *)(LPCSTR, LPCSTR);
  auto fn = reinterpret_cast<SettingFn>(reinterpret_cast<void *>(GetProcAddress(module, export_name)));
  // The library must stay loaded until the export has returned, so it is freed only after this
  // call. A missing export gives -1 and does not fall back to the call program.
  LONG result = fn ? static_cast<LONG>(fn(printer, file)) : -1;
  FreeLibrary(module);
  return result;
}

LONG CallSettingExport(LPCSTR printer, LPCSTR file) {
  return CallDriverSettingsLibrary(printer, file, "SPRINST_SettingExport");
}

LONG CallSettingImport(LPCSTR printer, LPCSTR file) {
  return CallDriverSettingsLibrary(printer, file, "SPRINST_SettingImport");
}

// Takes the first free number from 0001 to 0999. With 0001 and 0002 present, both are opened, seen
// to exist and closed untouched, and 0003 is created for the command. Returns 0 when a key cannot
// be opened or created, when the value cannot be written or when all the numbers are taken.
int LTSetRunOnce(LPCSTR command) {
  if (!command) return 0;
  for (int i = 1; i <= 999; ++i) {
    char key_name[80];
    std::snprintf(key_name, sizeof key_name, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\%04d", i);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
      return 0;
    if (disposition != REG_CREATED_NEW_KEY) {
      RegCloseKey(key);
      continue;
    }
    // The size of a REG_SZ value includes the terminating null, hence the 1 added to the length.
    const LONG r = RegSetValueExA(key, "RunAfterReboot", 0, REG_SZ, reinterpret_cast<const BYTE *>(command),
                                  static_cast<DWORD>(std::string_view(command).size() + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? 1 : 0;
  }
  return 0;
}

namespace {

constexpr UINT kAppTitleString = 0xE000;

std::u16string InstallerTitle() {
  WCHAR title[256] = {};
  if (LoadStringW(GetModuleHandleW(nullptr), kAppTitleString, title, 256) > 0) return title;
  std::u16string name = SetupMang::GetProgramFileName();
  // Only the last extension goes: "my.setup.exe" becomes "my.setup", and a name without a dot is
  // used whole.
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

MessageBoxHost g_box_host;

}  // namespace

void SetMessageBoxHost(const MessageBoxHost &host) { g_box_host = host; }

// The caption and the owner fall back separately, so a host may supply just one of them. A null
// text is shown as an empty box.
int ShowMessageBoxText(LPCWSTR text, UINT type, UINT /*help_id*/) {
  const std::u16string caption = g_box_host.caption ? std::u16string(g_box_host.caption()) : InstallerTitle();
  HWND owner = g_box_host.owner ? g_box_host.owner() : GetActiveWindow();
  return MessageBoxW(owner, text ? text : u"", caption.c_str(),
                     type | (TheSetupMang().IsRtlLanguage() ? MB_RTLREADING : 0));
}

int ShowMessageBoxId(UINT string_id, UINT type, UINT help_id) {
  // Zeroed so that a string id that cannot be loaded gives an empty text. A string longer than
  // 1023 characters is cut.
  WCHAR text[1024] = {};
  LoadStringW(GetModuleHandleW(nullptr), string_id, text, 1024);
  return ShowMessageBoxText(text, type, help_id);
}
