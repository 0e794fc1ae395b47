// Port enumeration and the address behind a port.
#include "setuplib/lt_ports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ansi_text.h"
#include "engine/os_type.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_text.h"

namespace {

// Lists the spooler's ports and finds the printer address behind one, reading the registry, a
// settings file or the port's monitor depending on the Windows generation. LTconnectedAddrA picks
// the route: 9x and NT 4 try the Vexel monitor's key first and then their own lookup, later
// systems ask through XcvDataW. The narrow lookups empty the caller's address buffer first and
// fill it through set_out, which relies on kTextBytes of room. Port lists are zeroed arrays that
// end at a null name, so freeing needs no count. LTgetPrinterByAddrA goes the other way, from
// address to port names to printer.
constexpr size_t kTextBytes = 260;
const char kMonitorsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";

enum class Generation { Win9x, Nt4, Win2000OrLater };

// 9x is tested as a bit mask but NT 4 by exact value; whatever matches neither counts as
// Win2000OrLater.
Generation generation() {
  DWORD os = GetOsTypeA();
  if (os & kOsFamily9x) return Generation::Win9x;
  if (os == kOsNt4) return Generation::Nt4;
  return Generation::Win2000OrLater;
}

// The output must hold kTextBytes wide characters, because the last one is written on each call. A
// text that does not fit makes the conversion fail and gives an empty string, not a cut one.
void to_wide(const char *text, LPWSTR out) {
  if (!MultiByteToWideChar(CP_ACP, 0, text, -1, out, static_cast<int>(kTextBytes))) out[0] = 0;
  out[kTextBytes - 1] = 0;
}

// Null and empty both come out empty, so a caller for whom null has its own meaning must test the
// pointer itself, as is done for settings_file.
std::string ansi(LPCWSTR text) { return text ? AnsiText(text, kTextBytes) : std::string(); }

void set_out(LPSTR out, const std::string &text) {
  // Longer text is cut to leave room for the terminator: of 300 bytes the first 259 are copied and
  // out[259] becomes 0.
  size_t n = text.size() < kTextBytes - 1 ? text.size() : kTextBytes - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// A string value of a port's key under a monitor; false when the key or value is missing.
bool port_value(const char *monitor, LPCSTR port, const char *value, std::string &out) {
  std::string key = std::string(kMonitorsKey) + monitor + "\\Ports\\" + port;
  HKEY h;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  char buffer[kTextBytes] = {};
  // One byte less than the buffer is offered, so the zeroed last byte still ends a value stored
  // without a terminator. A value too long for it fails the query and counts as missing.
  DWORD type = 0, size = sizeof buffer - 1;
  LSTATUS r = RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  out = buffer;
  return true;
}

// Both list forms end at the first record without a name.
template <typename Port>
void free_port_list(Port *list) {
  if (!list) return;
  // A null Name stops the walk, so a half-filled record without a name would leak its other
  // strings; the list builders free those themselves.
  for (Port *p = list; p->Name; ++p) {
    std::free(p->Name);
    std::free(p->Description);
    std::free(p->MonitorName);
  }
  std::free(list);
}

}  // namespace

// The answer depends on the running generation, not on the monitor alone: "LPR Port" counts on NT
// 4 only. Case is ignored.
int LTisNetworkPortMonitor(LPCSTR monitor) {
  if (!monitor) return 0;
  auto is = [&](const char *name) { return lstrcmpiA(monitor, name) == 0; };
  switch (generation()) {
    case Generation::Win9x: return is("Network Printer Redirector") || is("Vexel Port+");
    case Generation::Nt4: return is("Vexel Port+") || is("LPR Port");
    default: return is("TCPMON.DLL");
  }
}

void LTfreePortNames(LTPortA *list) { free_port_list(list); }

int LTgetPortNames(LTPortA **list) {
  *list = nullptr;
  DWORD needed = 0, count = 0;
  // The call without a buffer only asks for the size. If it succeeds there are no ports to list,
  // and the result is 0 with a null list.
  if (EnumPortsA(nullptr, 2, nullptr, 0, &needed, &count)) return 0;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &count)) return 0;
  auto *ports = reinterpret_cast<PORT_INFO_2A *>(buffer.data());
  // The extra zeroed record ends the list, and the zeroing also lets a partly built list be freed
  // at any point.
  auto *out = static_cast<LTPortA *>(std::calloc(count + 1, sizeof(LTPortA)));
  if (!out) return 0;
  for (DWORD i = 0; i < count; ++i) {
    LTPortA &p = out[i];
    p.Description = LTcopyText(ports[i].pDescription);
    p.MonitorName = LTcopyText(ports[i].pMonitorName);
    // The name goes last: the list ends at the first record without one.
    p.Name = p.Description && p.MonitorName ? LTcopyText(ports[i].pPortName) : nullptr;
    if (!p.Name) {
      std::free(p.Description);
      std::free(p.MonitorName);
      // The cleared record becomes the end of the list, so the free call releases just the records
      // before it: a failure at i = 2 frees 0 and 1 and does not touch the strings freed here.
      p = LTPortA{};
      LTfreePortNames(out);
      return 0;
    }
    p.Network = LTisNetworkPortMonitor(p.MonitorName);
  }
  *list = out;
  return static_cast<int>(count);
}

void LTfreePortNamesW(LTPortW *list) { free_port_list(list); }

int LTgetPortNamesW(LTPortW **list) {
  *list = nullptr;
  LTPortA *ansi_list = nullptr;
  int n = LTgetPortNames(&ansi_list);
  if (n <= 0) return 0;
  auto *out = static_cast<LTPortW *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(LTPortW)));
  // Without memory the loop is skipped, and the free call further down accepts the null list.
  bool ok = out != nullptr;
  for (int i = 0; ok && i < n; ++i) {
    LTPortW &p = out[i];
    p.Description = LTcopyWide(ansi_list[i].Description);
    p.MonitorName = LTcopyWide(ansi_list[i].MonitorName);
    p.Name = p.Description && p.MonitorName ? LTcopyWide(ansi_list[i].Name) : nullptr;
    p.Network = ansi_list[i].Network;
    if (!p.Name) {
      std::free(p.Description);
      std::free(p.MonitorName);
      p = LTPortW{};
      ok = false;
    }
  }
  // The wide strings are separate copies, so the narrow list goes on success and failure alike.
  LTfreePortNames(ansi_list);
  if (!ok) {
    LTfreePortNamesW(out);
    return 0;
  }
  *list = out;
  return n;
}

int LTconnectedAddrVexel(LPCSTR port, LPSTR address) {
  address[0] = 0;
  if (generation() == Generation::Win2000OrLater) return 0;
  std::string value;
  if (!port_value("Vexel Port+", port, "IPAddress", value)) return 0;
  set_out(address, value);
  return 1;
}

int LTreadP2PPortAddress(LPCSTR path, LPCSTR port, LPSTR address) {
  address[0] = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The file is gathered whole before it is split, so a line that straddles two 4096-byte reads is
  // still matched in one piece.
  std::string content;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) content.append(chunk, got);
  CloseHandle(file);
  const std::string pattern = std::string("IP  $") + port + " ";
  std::string taken;
  bool found = false;
  size_t at = 0;
  // There is no early exit: a later match replaces an earlier one, while a later line without a
  // usable colon leaves it in place.
  while (at < content.size()) {
    size_t end = content.find('\n', at);
    std::string line = content.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? content.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1023) line.resize(1023);
    if (line.compare(0, pattern.size(), pattern) != 0) continue;
    // Port names are "<address>:<monitor's suffix>": the address is what comes before the line's first colon.
    const size_t start = sizeof "IP  $" - 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon <= start) continue;
    taken = line.substr(start, colon - start);
    found = true;
  }
  set_out(address, taken);
  return found ? 1 : 0;
}

int LTconnectedAddr98(LPCSTR settings_file, LPCSTR port, LPSTR address) {
  address[0] = 0;
  if (generation() != Generation::Win9x) return 0;
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  std::string path = std::string(windows) + "\\" + (settings_file ? settings_file : "vqp-p2p.ini");
  return LTreadP2PPortAddress(path.c_str(), port, address);
}

int LTconnectedAddrNT4(LPCSTR port, LPSTR address) {
  address[0] = 0;
  if (generation() != Generation::Nt4) return 0;
  std::string value;
  if (!port_value("LPR Port", port, "Server Name", value)) return 0;
  set_out(address, value);
  return 1;
}

int LTconnectedAddr2KOVER(LPCSTR port, LPSTR address) {
  address[0] = 0;
  if (generation() != Generation::Win2000OrLater) return 0;
  HMODULE spooler = LoadLibraryA("WINSPOOL.DRV");
  if (!spooler) return 0;
  using XcvDataFn = BOOL(WINAPI *)(HANDLE, PCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD, PDWORD);
  // Looked up at run time, since a direct import would keep the program from loading on Windows
  // versions whose spooler lacks the function.
  auto xcv = reinterpret_cast<XcvDataFn>(reinterpret_cast<void *>(GetProcAddress(spooler, "XcvDataW")));
  int found = 0;
  if (xcv) {
    // This name form opens the port through its monitor instead of a printer. It asks for
    // administer access, so a user without that right gets 0.
    std::string name = std::string(",XcvPort ") + port;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE h = nullptr;
    if (OpenPrinterA(const_cast<LPSTR>(name.c_str()), &h, &defaults)) {
      WCHAR answer[260] = {};
      // Status starts as an error, so a call that returns without setting it is not taken for an
      // answer.
      DWORD needed = 0, status = ERROR_GEN_FAILURE;
      // The status word tells a monitor that does not know the command; an empty address is none.
      if (xcv(h, u"IPAddress", nullptr, 0, reinterpret_cast<PBYTE>(answer), sizeof answer - sizeof(WCHAR), &needed,
              &status) &&
          status == ERROR_SUCCESS && answer[0]) {
        set_out(address, AnsiText(answer, kTextBytes));
        found = address[0] != 0;
      }
      ClosePrinter(h);
    }
  }
  FreeLibrary(spooler);
  return found;
}

int LTconnectedAddrA(LPCSTR port, LPSTR address, LPCSTR settings_file) {
  address[0] = 0;
  if (!port) return 0;
  Generation g = generation();
  // The Vexel value wins over the generation's own lookup, which runs only when that key or value
  // is missing.
  if (g != Generation::Win2000OrLater && LTconnectedAddrVexel(port, address)) return 1;
  switch (g) {
    case Generation::Win9x: return LTconnectedAddr98(settings_file, port, address);
    case Generation::Nt4: return LTconnectedAddrNT4(port, address);
    default: return LTconnectedAddr2KOVER(port, address);
  }
}

// Unlike the narrow form, this leaves the caller's buffer untouched when nothing is found.
int LTconnectedAddrW(LPCWSTR port, LPWSTR address, LPCWSTR settings_file) {
  char found[kTextBytes] = {};
  std::string p = ansi(port), f = ansi(settings_file);
  if (!LTconnectedAddrA(p.c_str(), found, settings_file ? f.c_str() : nullptr)) return 0;
  to_wide(found, address);
  return 1;
}

int LTisConnectedToA(LPCSTR port, LPCSTR address, LPCSTR settings_file) {
  char found[kTextBytes] = {};
  return address && LTconnectedAddrA(port, found, settings_file) && std::strcmp(found, address) == 0 ? 1 : 0;
}

int LTisConnectedToW(LPCWSTR port, LPCWSTR address, LPCWSTR settings_file) {
  std::string p = ansi(port), a = ansi(address), f = ansi(settings_file);
  return LTisConnectedToA(p.c_str(), a.c_str(), settings_file ? f.c_str() : nullptr);
}

int LTgetPrinterByAddrA(LPCSTR address, LPSTR port_names, LPSTR printer) {
  if (generation() == Generation::Nt4) return 0;
  port_names[0] = 0;
  LTPortA *ports = nullptr;
  int n = LTgetPortNames(&ports);
  std::string names;
  for (int i = 0; i < n; ++i) {
    std::string value;
    if (std::strcmp(ports[i].MonitorName, "Standard TCP/IP Port") != 0) continue;
    if (!port_value("Standard TCP/IP Port", ports[i].Name, "IPAddress", value) || value != address) continue;
    names += (names.empty() ? "" : "\n") + std::string(ports[i].Name);
  }
  LTfreePortNames(ports);
  if (names.empty()) return 0;
  // The port names are handed over before the printer search, so they stay filled even when that
  // search ends in 0.
  set_out(port_names, names);
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  if (!needed) return 0;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buffer.data(), needed, &needed, &count)) return 0;
  auto *list = reinterpret_cast<PRINTER_INFO_5A *>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (list[i].pPortName && names == list[i].pPortName) {
      set_out(printer, list[i].pPrinterName ? list[i].pPrinterName : "");
      return 1;
    }
  return 0;
}

int LTgetPrinterByAddrW(LPCWSTR address, LPWSTR port_names, LPWSTR printer) {
  char ports[kTextBytes] = {}, name[kTextBytes] = {};
  std::string a = ansi(address);
  if (!LTgetPrinterByAddrA(a.c_str(), ports, name)) return 0;
  to_wide(ports, port_names);
  to_wide(name, printer);
  return 1;
}
