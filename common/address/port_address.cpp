// The lookup chain. Every step reads into buffers of its own and hands back text; only the end of the chain puts
// the address into the caller's buffer, so a step that fails leaves nothing behind.
#include "port_address.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "qv/text.h"

namespace {

using Wide = std::optional<std::u16string>;

// The mutex lives inside a function so that it is built on first use, which also holds when a
// static initialiser elsewhere asks for the calls.
std::mutex &CallsLock() {
  static std::mutex m;
  return m;
}

// Binds by full path under the system folder, so the usual DLL search order has no say in which
// library is loaded. The module handles are not freed here, because the returned pointers are only
// good while the libraries stay loaded. A library or export that cannot be had leaves its pointer
// null, and the callers test for that.
AddressCalls BindSystemCalls() {
  AddressCalls calls;
  WCHAR system[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  // Zero is failure, and a value of MAX_PATH or more is the size a longer path would need. The 16
  // leaves room for the longest name added below: a folder of 243 characters plus the 13 of
  // "\WINSPOOL.DRV" and a terminator makes 257, within 260.
  if (n == 0 || n >= MAX_PATH - 16) return calls;
  std::u16string folder(system, n);
  if (HMODULE spool = LoadLibraryW((folder + u"\\WINSPOOL.DRV").c_str()))
    calls.xcvData = reinterpret_cast<XcvDataProc>(reinterpret_cast<void *>(GetProcAddress(spool, "XcvDataW")));
  if (HMODULE inet = LoadLibraryW((folder + u"\\wininet.dll").c_str()))
    calls.crackUrl = reinterpret_cast<CrackUrlProc>(reinterpret_cast<void *>(GetProcAddress(inet, "InternetCrackUrlW")));
  return calls;
}

// The flag is separate from the pointers because null pointers are a valid outcome of binding: a
// failed bind is remembered and not tried again on every lookup.
struct CallsState {
  bool bound = false;
  AddressCalls calls;
};

CallsState &State() {
  static CallsState state;
  return state;
}

struct OsVersion {
  DWORD major = 0, minor = 0;
  // The minor number counts only when the majors are equal, so against 6.2 version 6.1 fails and
  // 10.0 passes.
  bool AtLeast(DWORD maj, DWORD min) const { return major > maj || (major == maj && minor >= min); }
};

OsVersion CurrentOs() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A failed query yields version 0.0, which fails every version test and leaves the lookup with
  // the registry and the port name alone.
  if (!GetVersionExW(&info)) return {};
  return {info.dwMajorVersion, info.dwMinorVersion};
}

std::string ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  // The first call only measures. Since the length is passed explicitly, the count has no
  // terminator in it, and PutAddress adds one for it.
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

BOOL PutAddress(std::u16string_view address, char *out, DWORD size, DWORD *sizeOut) {
  std::string ansi = ToAnsi(address);
  // Text that is empty or cannot be converted counts as no address, and neither the buffer nor
  // *sizeOut is touched.
  if (ansi.empty()) return FALSE;
  DWORD needed = static_cast<DWORD>(ansi.size() + 1);
  if (sizeOut) *sizeOut = needed;
  if (!out || size < needed) {
    if (out && size) out[0] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out, ansi.c_str(), needed);
  return TRUE;
}

// A REG_SZ value of at most `capacity` bytes, cut at its first terminator; any other type does not count.
Wide ReadTextValue(HKEY key, LPCWSTR name, DWORD capacity) {
  std::vector<BYTE> buffer(capacity + sizeof(WCHAR), 0);
  DWORD type = 0, bytes = capacity;
  // A value longer than the capacity makes the query fail with ERROR_MORE_DATA, so it is skipped
  // as a whole and never used in part.
  if (RegQueryValueExW(key, name, nullptr, &type, buffer.data(), &bytes) != ERROR_SUCCESS || type != REG_SZ)
    return std::nullopt;
  // The registry does not promise a terminator, so the byte count bounds the text, and an odd last
  // byte is dropped by the division. Without a terminator find gives npos and substr keeps
  // everything.
  std::u16string text(reinterpret_cast<const char16_t *>(buffer.data()), std::min(bytes, capacity) / 2);
  text = text.substr(0, text.find(u'\0'));
  if (text.empty()) return std::nullopt;
  return text;
}

// Owns one registry handle and closes it on scope exit. Open overwrites the handle without closing
// an earlier one, so use a fresh Key for each open, as the loops below do by declaring theirs
// inside the body.
struct Key {
  HKEY handle = nullptr;
  ~Key() {
    if (handle) RegCloseKey(handle);
  }
  bool Open(HKEY parent, const std::u16string &path) {
    return RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS;
  }
};

// The device id of a web-service port, through the port's Xcv channel.
Wide XcvDeviceId(HANDLE xcv) {
  XcvDataProc xcvData = GetAddressCalls().xcvData;
  if (!xcvData) return std::nullopt;
  DWORD needed = 0, status = 0;
  // Called without a buffer just to learn the size, so its result is ignored and only needed is
  // looked at.
  xcvData(xcv, u"DeviceID", nullptr, 0, nullptr, 0, &needed, &status);
  if (needed < sizeof(WCHAR) || needed > 0x10000) return std::nullopt;
  std::vector<BYTE> buffer(needed + sizeof(WCHAR), 0);
  // Two results have to be good: the return value tells whether the request got through, status
  // what the port monitor made of it.
  if (!xcvData(xcv, u"DeviceID", nullptr, 0, buffer.data(), needed, &needed, &status) || status != ERROR_SUCCESS)
    return std::nullopt;
  std::u16string id(reinterpret_cast<const char16_t *>(buffer.data()), needed / 2);
  id = id.substr(0, id.find(u'\0'));
  // The id names a registry key: one that would reach into another key is not a device id.
  if (id.empty() || id.find(u'\\') != std::u16string::npos) return std::nullopt;
  return id;
}

BOOL HostOfLocation(const std::u16string &location, WCHAR *out, DWORD length) {
  return ExtractUrlHost(location.c_str(), out, length);
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (qv::iequals(text.substr(i, part.size()), part)) return true;
  return false;
}

// A key name has at most 255 characters, so 256 holds it with its terminator. chars goes in as
// capacity and comes back as length without the terminator. Callers must test status before the
// name, since a failure also gives an empty string.
std::u16string SubkeyName(HKEY key, DWORD index, LONG *status) {
  WCHAR name[256] = {};
  DWORD chars = 256;
  *status = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
  return *status == ERROR_SUCCESS ? std::u16string(name, chars) : std::u16string();
}

Wide XcvAddress(LPCWSTR xcvName) {
  XcvDataProc xcvData = GetAddressCalls().xcvData;
  if (!xcvName || !xcvData) return std::nullopt;
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  // Administer access is tried first, and the default access second, so a user without that right
  // still gets a handle if the spooler allows it.
  if (!OpenPrinterW(const_cast<LPWSTR>(xcvName), &xcv, &admin) &&
      !OpenPrinterW(const_cast<LPWSTR>(xcvName), &xcv, nullptr))
    return std::nullopt;
  Wide result;
  DWORD needed = 0, status = 0;
  xcvData(xcv, u"IPAddress", nullptr, 0, nullptr, 0, &needed, &status);
  // A size means the monitor knows "IPAddress", and its answer is then final: one that is too
  // large or fails to arrive gives no result, without trying the web-service path. Only a size of
  // zero leads there.
  if (needed != 0) {
    if (needed <= 0x10000) {
      std::vector<BYTE> buffer(needed + sizeof(WCHAR), 0);
      if (xcvData(xcv, u"IPAddress", nullptr, 0, buffer.data(), needed, &needed, &status) &&
          status == ERROR_SUCCESS) {
        std::u16string text(reinterpret_cast<const char16_t *>(buffer.data()), needed / 2);
        text = text.substr(0, text.find(u'\0'));
        if (!text.empty()) result = text;
      }
    }
  } else {
    WCHAR address[kWsdAddressChars] = {};
    BOOL found = CurrentOs().AtLeast(6, 2) ? GetWsdDeviceAddress(xcv, address, kWsdAddressChars)
                                           : GetWsdPortAddress(xcv, address, kWsdAddressChars);
    if (found) result = std::u16string(qv::wview(address));
  }
  // Everything after the open falls through to this line; an early return added above would leak
  // the handle.
  ClosePrinter(xcv);
  return result;
}

struct MonitorRow {
  const char16_t *key;
  const char16_t *value;
};
// The order is the priority: the first row with a usable text value wins. A key that exists but
// lacks its value does not stop the search.
constexpr MonitorRow kMonitorRows[] = {
    {u"Standard TCP/IP Port\\Ports\\", u"IPAddress"},    {u"JRW Port\\Ports\\", u"IPAddress"},
    {u"Vexel Port\\Ports\\", u"IPAddress"},              {u"LPR Port\\Ports\\", u"Server Name"},
    {u"Vexel Port+\\Ports\\", u"IPAddress"},             {u"Digital Network Port\\Ports\\", u"TCP/IP Address"},
    {u"HP Standard TCP/IP Port\\Ports\\", u"IPAddress"},
};
constexpr DWORD kMonitorValueBytes = 512;
// 520 bytes are 260 UTF-16 units, terminator included.
constexpr DWORD kStoredAddressBytes = 520;

Wide RegistryAddress(LPCWSTR portName) {
  std::u16string port(qv::wview(portName));
  // A port's key is one level under the monitor's Ports key.
  if (port.empty() || port.find(u'\\') != std::u16string::npos) return std::nullopt;
  for (const MonitorRow &row : kMonitorRows) {
    Key key;
    std::u16string path = std::u16string(u"System\\CurrentControlSet\\Control\\Print\\Monitors\\") + row.key + port;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key.handle) != ERROR_SUCCESS)
      continue;
    if (Wide value = ReadTextValue(key.handle, row.value, kMonitorValueBytes)) return value;
  }
  return std::nullopt;
}

Wide UrlAddress(LPCWSTR portName) {
  std::u16string_view port = qv::wview(portName);
  if (Wide host = ParseIppPortHost(port)) return host;
  return ParseUncServer(port);
}

// Goes from the live answer of the port monitor to its registry settings and last to the port name
// itself, stopping at the first hit. Versions below 5 skip the Xcv step.
Wide LookupAddress(LPCWSTR serverName, LPCWSTR portName) {
  if (!portName || !portName[0]) return std::nullopt;
  if (CurrentOs().major >= 5) {
    std::unique_ptr<WCHAR, decltype(&LocalFree)> xcv(BuildXcvPortName(serverName, portName), &LocalFree);
    if (!xcv) return std::nullopt;  // out of memory ends the lookup
    if (Wide found = XcvAddress(xcv.get())) return found;
  }
  if (Wide found = RegistryAddress(portName)) return found;
  return UrlAddress(portName);
}

Wide PrinterPortAddress(LPCWSTR serverName, HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return std::nullopt;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return std::nullopt;
  // The strings of the structure lie in the same buffer, so pPortName is valid only while buffer
  // lives.
  const auto *info = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
  return LookupAddress(serverName, info->pPortName);
}

Wide StoredAddress(HANDLE printer) {
  BYTE buffer[kStoredAddressBytes + sizeof(WCHAR)] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"IPAddress"), &type, buffer, kStoredAddressBytes, &needed) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  std::u16string text(reinterpret_cast<const char16_t *>(buffer), std::min(needed, kStoredAddressBytes) / 2);
  text = text.substr(0, text.find(u'\0'));
  if (text.empty()) return std::nullopt;
  return text;
}

// The full chain for an open printer: the port's address, then (when asked) the stored copy.
Wide FindPortAddress(HANDLE printer, bool useStored) {
  if (!printer) return std::nullopt;
  DWORD needed = 0;
  GetPrinterW(printer, 4, nullptr, 0, &needed);
  // Level 4 is read for the server name, which directs the Xcv open to the right machine. If it
  // fails, the port is not looked up at all, but the stored copy can still answer.
  if (needed >= sizeof(PRINTER_INFO_4W)) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(printer, 4, buffer.data(), needed, &needed)) {
      const auto *info = reinterpret_cast<const PRINTER_INFO_4W *>(buffer.data());
      if (Wide found = PrinterPortAddress(info->pServerName, printer)) return found;
    }
  }
  if (useStored) return StoredAddress(printer);
  return std::nullopt;
}

}  // namespace

const AddressCalls &GetAddressCalls() {
  std::lock_guard lock(CallsLock());
  CallsState &state = State();
  if (!state.bound) {
    state.calls = BindSystemCalls();
    state.bound = true;
  }
  // The reference is read after the lock is released, so calls must not be replaced or reset while
  // a lookup is running in another thread.
  return state.calls;
}

void SetAddressCalls(const AddressCalls &calls) {
  std::lock_guard lock(CallsLock());
  State().calls = calls;
  // Marking the state bound keeps a null pointer passed in here null; otherwise the next lookup
  // would bind the system's call over it.
  State().bound = true;
}

void ResetAddressCalls() {
  std::lock_guard lock(CallsLock());
  // Only the flag is cleared; the old pointers stay until the next GetAddressCalls replaces them.
  State().bound = false;
}

WCHAR *BuildXcvPortName(LPCWSTR serverName, LPCWSTR portName) {
  std::u16string name;
  if (serverName && serverName[0]) name = std::u16string(qv::wview(serverName)) + u"\\";
  name += u",XcvPort ";
  name += qv::wview(portName);
  auto *out = static_cast<WCHAR *>(LocalAlloc(LMEM_FIXED, (name.size() + 1) * sizeof(WCHAR)));
  if (out) std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return out;
}

BOOL GetWsdDeviceAddress(HANDLE xcv, WCHAR *out, DWORD length) {
  if (!out || length == 0 || !CurrentOs().AtLeast(6, 2)) return FALSE;
  out[0] = 0;
  Wide id = XcvDeviceId(xcv);
  if (!id) return FALSE;
  Key device;
  // On these versions the device id is itself the key name under the provider, so one open
  // replaces the enumeration that GetWsdPortAddress needs.
  if (!device.Open(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider\\" + *id)) return FALSE;
  Wide location = ReadTextValue(device.handle, u"LocationInformation", 1024);
  return location && HostOfLocation(*location, out, length);
}

BOOL GetWsdPortAddress(HANDLE xcv, WCHAR *out, DWORD length) {
  if (!out || length == 0 || CurrentOs().major < 6) return FALSE;
  out[0] = 0;
  Wide id = XcvDeviceId(xcv);
  if (!id) return FALSE;
  Key devices;
  if (!devices.Open(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum\\" + *id + u"\\UMB")) return FALSE;
  LONG status = ERROR_SUCCESS;
  for (DWORD i = 0;; ++i) {
    std::u16string name = SubkeyName(devices.handle, i, &status);
    if (status != ERROR_SUCCESS) break;
    if (name.empty()) continue;
    Key sub;
    if (!sub.Open(devices.handle, name)) continue;
    Wide kind = ReadTextValue(sub.handle, u"Class", 512);
    Wide location = ReadTextValue(sub.handle, u"LocationInformation", 1024);
    // The id can have several subkeys, so only one of the print device class with a location that
    // yields a host is accepted; the others are passed over.
    if (kind && location && qv::iequals(*kind, u"WSDPrintDevice") && HostOfLocation(*location, out, length))
      return TRUE;
  }
  Key bus;
  if (!bus.Open(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum\\IPBusEnumRoot\\UMB")) return FALSE;
  for (DWORD i = 0;; ++i) {
    std::u16string name = SubkeyName(bus.handle, i, &status);
    if (status != ERROR_SUCCESS) break;
    // Here the id is only a part of the key name, hence the search within it. A matching key that
    // cannot be opened or has no location ends the search, while one whose location yields no host
    // lets it go on.
    if (!ContainsNoCase(name, *id)) continue;
    Key sub;
    if (!sub.Open(bus.handle, name)) return FALSE;
    Wide location = ReadTextValue(sub.handle, u"LocationInformation", 1024);
    if (!location) return FALSE;
    if (HostOfLocation(*location, out, length)) return TRUE;
  }
  out[0] = 0;
  return FALSE;
}

BOOL XcvQueryPortAddress(LPCWSTR xcvName, char *out, DWORD size, DWORD *sizeOut) {
  Wide found = XcvAddress(xcvName);
  return found && PutAddress(*found, out, size, sizeOut);
}

BOOL RegistryPortAddress(LPCWSTR, LPCWSTR portName, char *out, DWORD size, DWORD *sizeOut) {
  Wide found = RegistryAddress(portName);
  return found && PutAddress(*found, out, size, sizeOut);
}

BOOL UrlPortAddress(LPCWSTR, LPCWSTR portName, char *out, DWORD size, DWORD *sizeOut) {
  Wide found = UrlAddress(portName);
  return found && PutAddress(*found, out, size, sizeOut);
}

BOOL UncServerName(LPCWSTR portName, char *out, DWORD size, DWORD *sizeOut) {
  Wide found = ParseUncServer(qv::wview(portName));
  return found && PutAddress(*found, out, size, sizeOut);
}

BOOL LookupPortAddress(LPCWSTR, LPCWSTR serverName, LPCWSTR portName, char *out, DWORD size, DWORD *sizeOut) {
  Wide found = LookupAddress(serverName, portName);
  return found && PutAddress(*found, out, size, sizeOut);
}

BOOL GetPortAddressOfPrinter(LPCWSTR, LPCWSTR serverName, char *out, DWORD size, DWORD *sizeOut, HANDLE printer) {
  Wide found = PrinterPortAddress(serverName, printer);
  return found && PutAddress(*found, out, size, sizeOut);
}

BOOL GetPortAddress(HANDLE printer, BOOL useStored, LPCWSTR, char *out, DWORD size, DWORD *sizeOut) {
  // Emptied up front because PutAddress is not reached when nothing is found, and the caller
  // should not read old text.
  if (out && size) out[0] = '\0';
  Wide found = FindPortAddress(printer, useStored != FALSE);
  return found && PutAddress(*found, out, size, sizeOut);
}

// The buffer must hold 64 bytes, so 63 characters fit. The handle is closed and set to null
// whether or not an address was found, so the caller must not close it again.
BOOL GetPrinterAddressAndClose(LPCWSTR printerName, char *out64, DWORD *sizeOut, HANDLE *printer) {
  if (!printer) return FALSE;
  BOOL found = GetPortAddress(*printer, TRUE, printerName, out64, 64, sizeOut);
  if (*printer) ClosePrinter(*printer);
  *printer = nullptr;
  return found;
}

// Refreshes the copy that StoredAddress reads. Full access is asked for because the same handle
// writes the printer data, and TRUE means that the write succeeded, not merely that an address was
// found.
BOOL GetPrinterAddressByName(LPCWSTR printerName) {
  if (!printerName) return FALSE;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &all)) return FALSE;
  // The stored copy is left out here, or an outdated address would be found and written back as if
  // it were new.
  Wide found = FindPortAddress(printer, false);
  BOOL stored = FALSE;
  if (found && ToAnsi(*found).size() + 1 <= MAX_PATH)
    stored = SetPrinterDataW(printer, const_cast<LPWSTR>(u"IPAddress"), REG_SZ,
                             reinterpret_cast<LPBYTE>(found->data()),
                             static_cast<DWORD>((found->size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
  ClosePrinter(printer);
  return stored;
}
