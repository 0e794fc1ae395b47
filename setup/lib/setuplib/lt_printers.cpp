// Printer lists, the default printer, renaming and sharing over the spooler.
#include "setuplib/lt_printers.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <shellapi.h>

#include "engine/ansi_text.h"
#include "engine/os_type.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_text.h"

namespace {

// Reads and changes installed printers through the spooler: name and record lists, the default
// printer, renaming, sharing, preferences and test pages. List building goes through
// enum_printers, while changes go through OpenedPrinter, whose level-2 record is edited in place
// and then stored back whole. The default-printer functions choose among three routes, one for 9x,
// one for NT before version 5 and one for later systems. Lists handed to callers are zeroed arrays
// ended by a null name and go back to the matching free function. The wide functions convert their
// text and call the narrow ones, except for the lists, which are copied out as wide strings.
constexpr size_t kTextBytes = 260;

std::string ansi(LPCWSTR text) { return text ? AnsiText(text, kTextBytes) : std::string(); }

// One enumeration: false only when the buffer cannot be had or the real call fails; an empty answer is true.
bool enum_printers(DWORD flags, DWORD level, std::vector<BYTE> &buffer, DWORD &count) {
  DWORD needed = 0;
  count = 0;
  buffer.clear();
  // Any error other than a short buffer also counts as an empty answer, so one kind of enumeration
  // that is not available does not spoil a combined list.
  if (EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    count = 0;
    return true;
  }
  buffer.resize(needed);
  return EnumPrintersA(flags, nullptr, level, buffer.data(), needed, &needed, &count) != 0;
}

bool nt_family() { return (GetOsTypeA() & kOsFamilyNt) != 0; }

// A printer opened with full access and its level-2 record; closes itself.
struct OpenedPrinter {
  // The object owns this handle, and copying the object would close it twice. It can be open while
  // info is empty, when the record could not be read, so callers test record() and not the handle.
  HANDLE handle = nullptr;
  std::vector<BYTE> info;
  explicit OpenedPrinter(LPCSTR name) {
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!name || !OpenPrinterA(const_cast<LPSTR>(name), &handle, &defaults)) {
      // Reset so that the destructor does not close a handle that was never opened.
      handle = nullptr;
      return;
    }
    DWORD needed = 0;
    GetPrinterA(handle, 2, nullptr, 0, &needed);
    if (!needed) return;
    info.assign(needed, 0);
    if (!GetPrinterA(handle, 2, info.data(), needed, &needed)) info.clear();
  }
  ~OpenedPrinter() {
    if (handle) ClosePrinter(handle);
  }
  // The record's strings lie inside info as well, so the pointer and its fields are good only
  // while this object lives.
  PRINTER_INFO_2A *record() { return info.empty() ? nullptr : reinterpret_cast<PRINTER_INFO_2A *>(info.data()); }
  // Call only after record() gave a non-null result. Pointers a caller has put into the record
  // must still be valid at this moment.
  bool store() { return SetPrinterA(handle, 2, info.data(), 0) != 0; }
};

void broadcast_ini_change(const char16_t *section) {
  DWORD_PTR result = 0;
  // The timeout keeps a window that does not respond from blocking the caller; it applies to each
  // window in turn, up to 1000 ms.
  SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section), SMTO_NORMAL, 1000, &result);
}

template <typename Fn>
Fn spooler_ordinal(HMODULE spooler, WORD ordinal) {
  // The number travels in the name argument, which is how GetProcAddress takes an ordinal. The
  // result is null when the library has no such entry, so callers test it before the call.
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(spooler, MAKEINTRESOURCEA(ordinal))));
}

}  // namespace

int LTgetPrinterNames(char ***list) {
  *list = nullptr;
  std::vector<std::string> names;
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!enum_printers(PRINTER_ENUM_LOCAL, 5, buffer, count)) return 0;
  // Names are copied out at once, because the next enumeration reuses the buffer they point into.
  for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<PRINTER_INFO_5A *>(buffer.data())[i].pPrinterName);
  // Names are not compared across the passes, so a printer reported by more than one of them is
  // listed more than once. A null name is kept as an empty string.
  for (DWORD flags : {DWORD{PRINTER_ENUM_NETWORK}, DWORD{PRINTER_ENUM_CONNECTIONS}}) {
    if (!enum_printers(flags, 1, buffer, count)) return 0;
    for (DWORD i = 0; i < count; ++i) {
      const char *n = reinterpret_cast<PRINTER_INFO_1A *>(buffer.data())[i].pName;
      names.emplace_back(n ? n : "");
    }
  }
  auto **out = static_cast<char **>(std::calloc(names.size() + 1, sizeof(char *)));
  if (!out) return 0;
  // A failed copy leaves null in its slot, which is where the free function stops: a failure at i
  // = 3 releases entries 0 to 2 and the array.
  for (size_t i = 0; i < names.size(); ++i)
    if (!(out[i] = LTcopyText(names[i].c_str()))) {
      LTfreePrinterNames(out);
      return 0;
    }
  *list = out;
  return static_cast<int>(names.size());
}

void LTfreePrinterNames(char **list) {
  if (!list) return;
  for (char **p = list; *p; ++p) std::free(*p);
  std::free(list);
}

int LTgetPrinterNamesW(WCHAR ***list) {
  *list = nullptr;
  char **names = nullptr;
  int n = LTgetPrinterNames(&names);
  // The pointer is tested and not the count, since 0 stands for both a failure and an empty list.
  // An empty list is not null and is passed on as an empty wide list.
  if (!names) return 0;
  auto **out = static_cast<WCHAR **>(std::calloc(static_cast<size_t>(n) + 1, sizeof(WCHAR *)));
  bool ok = out != nullptr;
  for (int i = 0; ok && i < n; ++i) ok = (out[i] = LTcopyWide(names[i])) != nullptr;
  LTfreePrinterNames(names);
  if (!ok) {
    LTfreePrinterNamesW(out);
    return 0;
  }
  *list = out;
  return n;
}

void LTfreePrinterNamesW(WCHAR **list) {
  if (!list) return;
  for (WCHAR **p = list; *p; ++p) std::free(*p);
  std::free(list);
}

namespace {

template <typename Record>
void free_records(Record *list) {
  if (!list) return;
  for (Record *r = list; r->PrinterName; ++r) {
    std::free(r->PrinterName);
    std::free(r->PortName);
    std::free(r->DriverName);
    std::free(r->ShareName);
  }
  std::free(list);
}

// One body serves both record types: the copy function passed in decides whether the strings
// become narrow or wide.
template <typename Record, typename Copy>
int printers_info(Record **list, int *ok, Copy copy) {
  *list = nullptr;
  // Needed because a return of 0 is ambiguous: with no local printers the result is 0, *ok is 1
  // and the list holds just its end record.
  if (ok) *ok = 0;
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!enum_printers(PRINTER_ENUM_LOCAL, 2, buffer, count)) return 0;
  auto *out = static_cast<Record *>(std::calloc(count + 1, sizeof(Record)));
  if (!out) return 0;
  auto *info = reinterpret_cast<PRINTER_INFO_2A *>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    Record &r = out[i];
    r.PortName = copy(info[i].pPortName);
    r.DriverName = copy(info[i].pDriverName);
    r.ShareName = copy(info[i].pShareName);
    // The name goes last: the list ends at the first record without one.
    r.PrinterName = r.PortName && r.DriverName && r.ShareName ? copy(info[i].pPrinterName) : nullptr;
    if (!r.PrinterName) {
      std::free(r.PortName);
      std::free(r.DriverName);
      std::free(r.ShareName);
      // Clearing the record after freeing its strings makes it the end of the list, so
      // free_records releases only the complete records before it.
      r = Record{};
      free_records(out);
      return 0;
    }
  }
  *list = out;
  if (ok) *ok = 1;
  return static_cast<int>(count);
}

}  // namespace

int LTgetPrintersInfo(LTPrinterA **list, int *ok) { return printers_info(list, ok, LTcopyText); }
void LTfreePrintersInfo(LTPrinterA *list) { free_records(list); }
int LTgetPrintersInfoW(LTPrinterW **list, int *ok) { return printers_info(list, ok, LTcopyWide); }
void LTfreePrintersInfoW(LTPrinterW *list) { free_records(list); }

int LTGetDefaultPrinterA(LPSTR buffer, LPDWORD length) {
  if (!length) return 0;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  std::string name;
  if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    std::vector<BYTE> list;
    DWORD count = 0;
    // With no default printer set the count is 0, and the function leaves *length as it was.
    if (!enum_printers(PRINTER_ENUM_DEFAULT, 2, list, count) || !count) return 0;
    name = reinterpret_cast<PRINTER_INFO_2A *>(list.data())->pPrinterName;
  } else if (version.dwMajorVersion < 5) {
    char device[251] = {};
    GetProfileStringA("windows", "device", ",,,", device, 250);
    // The entry has the form "name,driver,port", so "Laser,winspool,LPT1:" gives "Laser". A
    // missing entry reads as ",,," and gives an empty name.
    name = std::string(device).substr(0, std::string(device).find(','));
  } else {
    HMODULE spooler = LoadLibraryA("winspool.drv");
    if (!spooler) return 0;
    auto get = spooler_ordinal<BOOL(WINAPI *)(LPSTR, LPDWORD)>(spooler, 201);
    char found[1024] = {};
    DWORD chars = sizeof found;
    BOOL got = get && get(found, &chars);
    FreeLibrary(spooler);
    if (!got) return 0;
    name = found;
  }
  // The strict comparison reserves the terminator: a 9-character name fits a length of 10, while a
  // length of 9 gives 0 and sets *length to 10.
  bool fits = buffer && name.size() < *length;
  *length = static_cast<DWORD>(name.size() + 1);
  if (!fits) return 0;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 1;
}

int LTGetDefaultPrinterW(LPWSTR buffer, LPDWORD size) {
  if (!size) return 0;
  // The extra element keeps the vector from being empty when *size is 0 or 1, so data() is a
  // usable buffer.
  std::vector<char> narrow(*size / 2 + 1, 0);
  DWORD length = *size / 2;
  int r = LTGetDefaultPrinterA(narrow.data(), &length);
  if (r && *size >= length && buffer) MultiByteToWideChar(CP_ACP, 0, narrow.data(), -1, buffer, static_cast<int>(*size));
  *size = length * 2;
  return r;
}

int LTSetDefaultPrinterA(LPCSTR name) {
  if (!name || !*name) return 0;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    OpenedPrinter p(name);
    if (!p.record()) return 0;
    // On 9x the default is an attribute of the printer itself, so it is set in the record and
    // stored back.
    p.record()->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
    if (!p.store()) return 0;
    broadcast_ini_change(u"windows");
    return 1;
  }
  if (version.dwMajorVersion < 5) {
    OpenedPrinter p(name);
    PRINTER_INFO_2A *r = p.record();
    // Opening the printer proves that it exists, and its record supplies the driver and port for
    // the fallback below.
    if (!r || !r->pDriverName || !r->pPortName) return 0;
    char entry[260] = {};
    GetProfileStringA("Devices", name, "", entry, sizeof entry);
    // An entry "winspool,Ne00:" for "Laser" gives "Laser,winspool,Ne00:". An entry without a
    // comma, or none at all, is replaced by the driver and port from the record.
    std::string device = std::string(name) + "," +
                         (std::strchr(entry, ',') ? std::string(entry) : std::string(r->pDriverName) + "," + r->pPortName);
    if (!WriteProfileStringA("windows", "device", device.c_str())) return 0;
  } else {
    HMODULE spooler = LoadLibraryA("winspool.drv");
    if (!spooler) return 0;
    auto set = spooler_ordinal<BOOL(WINAPI *)(LPCSTR)>(spooler, 202);
    BOOL done = set && set(name);
    FreeLibrary(spooler);
    if (!done) return 0;
  }
  // Serves both NT routes; the 9x branch has sent its own notice and returned by now.
  broadcast_ini_change(nullptr);
  return 1;
}

int LTSetDefaultPrinterW(LPCWSTR name) { return name ? LTSetDefaultPrinterA(ansi(name).c_str()) : 0; }

int LTRenamePrinterA(HWND, LPCSTR name, LPCSTR new_name) {
  // An empty name is refused before the printer is opened. The wide form turns a null name into an
  // empty one, so it ends here too.
  if (!new_name || !*new_name) return 0;
  OpenedPrinter p(name);
  if (!p.record()) return 0;
  // The record only borrows the caller's string, which has to last until store() returns.
  p.record()->pPrinterName = const_cast<LPSTR>(new_name);
  return p.store() ? 1 : 0;
}

int LTRenamePrinterW(HWND owner, LPCWSTR name, LPCWSTR new_name) {
  return LTRenamePrinterA(owner, ansi(name).c_str(), ansi(new_name).c_str());
}

int LTgetPrinterInfo2A(LPCSTR name, LPSTR share, DWORD share_size, int *shared) {
  if (!nt_family() || !share || !share_size) return 0;
  OpenedPrinter p(name);
  PRINTER_INFO_2A *r = p.record();
  if (!r) return 0;
  std::string text = r->pShareName ? r->pShareName : "";
  // Cut to fit with the terminator: a share_size of 8 keeps 7 bytes.
  if (text.size() > share_size - 1) text.resize(share_size - 1);
  std::memcpy(share, text.c_str(), text.size() + 1);
  if (shared) *shared = (r->Attributes & PRINTER_ATTRIBUTE_SHARED) ? 1 : 0;
  return 1;
}

int LTgetPrinterInfo2W(LPCWSTR name, LPWSTR share, DWORD share_chars, int *shared) {
  // Half the capacity goes to the narrow call, so a single character would leave it nothing. With
  // share_chars of 80 the narrow buffer is 40 bytes, room for 39 and the terminator.
  if (!share || share_chars < 2) return 0;
  std::vector<char> narrow(share_chars / 2 + 1, 0);
  if (!LTgetPrinterInfo2A(ansi(name).c_str(), narrow.data(), share_chars / 2, shared)) return 0;
  if (!MultiByteToWideChar(CP_ACP, 0, narrow.data(), -1, share, static_cast<int>(share_chars))) share[0] = 0;
  return 1;
}

int LTsetPrinterInfo2A(LPCSTR name, LPCSTR share, int shared) {
  if (!nt_family()) return 0;
  OpenedPrinter p(name);
  PRINTER_INFO_2A *r = p.record();
  if (!r) return 0;
  r->pSecurityDescriptor = nullptr;  // the printer's security stays as it is
  if (shared) {
    r->pShareName = const_cast<LPSTR>(share ? share : "");
    r->Attributes |= PRINTER_ATTRIBUTE_SHARED;
  } else {
    // Only the bit is cleared; the share name in the record is stored back as it was read.
    r->Attributes &= ~DWORD{PRINTER_ATTRIBUTE_SHARED};
  }
  return p.store() ? 1 : 0;
}

int LTsetPrinterInfo2W(LPCWSTR name, LPCWSTR share, int shared) {
  std::string s = ansi(share);
  return LTsetPrinterInfo2A(ansi(name).c_str(), share ? s.c_str() : nullptr, shared);
}

int LTShellPrinterCmdA(HWND owner, UINT action, LPCSTR printer, LPCSTR second, BOOL modal) {
  using Invoke = BOOL(WINAPI *)(HWND, UINT, LPCSTR, LPCSTR, BOOL);
  HMODULE shell = LoadLibraryA("shell32.dll");
  if (!shell) return 0;
  if (auto invoke = reinterpret_cast<Invoke>(reinterpret_cast<void *>(GetProcAddress(shell, "SHInvokePrinterCommandA")))) {
    int r = invoke(owner, action, printer, second, modal);
    // The library stays loaded until the command has returned, since the function lives in it.
    FreeLibrary(shell);
    return r;
  }
  FreeLibrary(shell);
  // Older shells lack the entry: the program's own folder brings a library that has it.
  char program[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
  // A result equal to the buffer size means the path was cut, and its folder could not be relied
  // on.
  if (!n || n >= MAX_PATH) return 0;
  std::string folder(program);
  // The backslash is kept: "C:\Setup\setup.exe" gives "C:\Setup\", ready for the file name.
  folder = folder.substr(0, folder.find_last_of('\\') + 1);
  HMODULE own = LoadLibraryA((folder + "sh471.dll").c_str());
  if (!own) return 0;
  auto invoke = reinterpret_cast<Invoke>(reinterpret_cast<void *>(GetProcAddress(own, "SHInvokePrinterCommandA")));
  int r = invoke ? invoke(owner, action, printer, second, modal) : 0;
  FreeLibrary(own);
  return r;
}

int LTPrinterCmdA(HWND owner, LPCSTR printer) {
  return LTShellPrinterCmdA(owner, PRINTACTION_PROPERTIES, printer, nullptr, TRUE) ? 1 : 0;
}

int LTPrinterCmdW(HWND owner, LPCWSTR printer) { return printer ? LTPrinterCmdA(owner, ansi(printer).c_str()) : 0; }

int LTPrinterPropertiesA(HWND owner, LPCSTR printer) {
  OpenedPrinter p(printer);
  PRINTER_INFO_2A *r = p.record();
  if (!r) return -1;
  LPSTR name = const_cast<LPSTR>(printer);
  // Mode 0 asks only for the size. It covers the driver's private data after the public DEVMODE,
  // which is why the buffer is not sized by the structure.
  LONG size = DocumentPropertiesA(owner, p.handle, name, nullptr, nullptr, 0);
  if (size <= 0) return -1;
  std::vector<BYTE> mode(static_cast<size_t>(size), 0);
  auto *dm = reinterpret_cast<DEVMODEA *>(mode.data());
  LONG answer = DocumentPropertiesA(owner, p.handle, name, dm, nullptr, DM_OUT_BUFFER | DM_IN_PROMPT);
  if (answer != IDOK) return answer;
  // The confirmed settings pass through the driver once more, with the same buffer as input and
  // output, so that it can merge them into a valid DEVMODE before they are stored.
  if (DocumentPropertiesA(owner, p.handle, name, dm, dm, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) return -1;
  // Points into the vector above, which therefore has to outlive store().
  r->pDevMode = dm;
  return p.store() ? 1 : -1;
}

int LTPrinterPropertiesW(HWND owner, LPCWSTR printer) {
  return printer ? LTPrinterPropertiesA(owner, ansi(printer).c_str()) : -1;
}

int LTPrintTestPageA(HWND owner, LPCSTR printer) {
  DWORD os = GetOsTypeA();
  // The mask test below comes second because NT 4 is recognized by its exact value.
  if (os == kOsNt4 || !printer) return 0;
  if (os & kOsFamily9x) return LTShellPrinterCmdA(owner, PRINTACTION_TESTPAGE, printer, nullptr, TRUE) ? 1 : 0;
  using Entry = DWORD(WINAPI *)(HWND, HINSTANCE, LPCWSTR, int);
  HMODULE printui = LoadLibraryA("PrintUI.dll");
  if (!printui) return 0;
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<void *>(GetProcAddress(printui, "PrintUIEntryW")));
  if (!entry) {
    FreeLibrary(printui);
    return 0;
  }
  // Zeroed, so a name that cannot be converted is left as an empty string or a terminated one.
  WCHAR name[1024] = {};
  MultiByteToWideChar(CP_ACP, 0, printer, -1, name, 1024);
  name[1023] = 0;
  // The quotes hold a name with spaces together as one argument: "Office Laser" gives /n "Office
  // Laser" /k.
  std::u16string command = u"/n \"" + std::u16string(name) + u"\" /k";
  entry(owner, nullptr, command.c_str(), 1);  // the wizard tells the user itself; the outcome is not looked at
  FreeLibrary(printui);
  return 1;
}

int LTPrintTestPageW(HWND owner, LPCWSTR printer) { return printer ? LTPrintTestPageA(owner, ansi(printer).c_str()) : 0; }

int LTgetSharedPrinterInfoA(LPCSTR unc_name, PRINTER_INFO_2A **record, BYTE **buffer) {
  if (record) *record = nullptr;
  if (buffer) *buffer = nullptr;
  if (!unc_name || !record || !buffer) return 0;
  HANDLE h = nullptr;
  // Opened only to learn whether the printer can be reached. After this succeeds the function
  // returns 1 whatever follows, so callers must look at *record to see whether the details were
  // found.
  if (!OpenPrinterA(const_cast<LPSTR>(unc_name), &h, nullptr)) return 0;
  ClosePrinter(h);
  std::string name = unc_name;
  // "\\srv\laser" splits at index 5 into the server "\\srv" and the share "laser".
  size_t slash = name.find_last_of('\\');
  std::string server = name.substr(0, slash), share = name.substr(slash + 1);
  const DWORD flags = PRINTER_ENUM_NAME | PRINTER_ENUM_SHARED;
  DWORD needed = 0, count = 0;
  if (EnumPrintersA(flags, server.data(), 2, nullptr, 0, &needed, &count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return 1;
  // Taken with malloc because the caller receives it. The record and its strings lie inside this
  // block, so it must be kept as long as they are used.
  auto *list = static_cast<BYTE *>(std::malloc(needed));
  if (!list) return 1;
  if (EnumPrintersA(flags, server.data(), 2, list, needed, &needed, &count)) {
    auto *printers = reinterpret_cast<PRINTER_INFO_2A *>(list);
    // The share name is compared exactly, so a difference in case alone is no match.
    for (DWORD i = 0; i < count; ++i)
      if (printers[i].pShareName && share == printers[i].pShareName) {
        *record = &printers[i];
        *buffer = list;
        return 1;
      }
  }
  // Without a match the block is released here, and both output pointers are still null.
  std::free(list);
  return 1;
}
