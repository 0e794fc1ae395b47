// Port creation by port type, the peer-to-peer settings file's clean-up and the monitor and port queries.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "setuplib/lt_add_port.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/os_type.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_ports.h"
#include "setuplib/lt_printers.h"
#include "setuplib/lt_state.h"

namespace {

// Creates, looks up and removes printer ports through the Windows spooler, with one route for each
// kind of port monitor: a direct monitor call, a registry hand-off, a line in a settings file, or
// a dialog filled in from a second thread. The LTmake functions do the work and return a name plus
// a flag that is true when the port was made by that call; most LTaddPort functions wrap them and
// return just the name. Names live in static buffers, so a later call of the same function
// overwrites them. Clean-up removes ports from the spooler and lines from the settings file.
constexpr DWORD kErrorDupName = 52;
const char kP2PSettings[] = "vqp-p2p.ini";
// Used both to write port lines and to recognise them, so the two blanks and the '$' have to stay
// in step with files already on disk. The array's size includes the terminator, hence the sizeof
// minus 1 (5 characters) in the comparisons.
const char kP2PLine[] = "IP  $";

bool nt_family() { return (GetOsTypeA() & kOsFamilyNt) != 0; }
bool family_9x() { return (GetOsTypeA() & kOsFamily9x) != 0; }

using XcvDataFn = BOOL(WINAPI *)(HANDLE, PCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD, PDWORD);

// The spooler bound by name for XcvDataW, with a monitor's transceive handle; releases both.
struct Transceiver {
  HMODULE spooler = nullptr;
  XcvDataFn xcv = nullptr;
  HANDLE handle = nullptr;
  // Either failure leaves handle null, so ready() covers both a missing XcvDataW and a printer
  // name that would not open. The name is of the ",XcvMonitor ..." form, which addresses a monitor
  // instead of a printer, and adding ports through it needs the administer access asked for here.
  explicit Transceiver(const char *printer) {
    spooler = LoadLibraryA("WINSPOOL.DRV");
    if (spooler) xcv = reinterpret_cast<XcvDataFn>(reinterpret_cast<void *>(GetProcAddress(spooler, "XcvDataW")));
    if (!xcv) {
      LTlog(2, "GetProcAddress(XcvData) fail (%d)", static_cast<int>(GetLastError()));
      return;
    }
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(const_cast<LPSTR>(printer), &handle, &defaults)) {
      LTlog(2, "OpenPrinter() fail(%d)", static_cast<int>(GetLastError()));
      handle = nullptr;
    }
  }
  ~Transceiver() {
    if (handle) ClosePrinter(handle);
    if (spooler) FreeLibrary(spooler);
  }
  bool ready() const { return handle != nullptr; }
  // false when the call itself fails; the monitor's answer is in status.
  bool send(const char16_t *command, const void *in, DWORD in_size, DWORD &status) {
    // Needs ready() to have been true, since xcv is called without a check. There are two layers
    // of failure: the return value says whether the request got through, status says what the
    // monitor made of it. Callers have to test both.
    DWORD needed = 0;
    // Preset to a failure so that a call that ends without filling in the status can't be read as
    // success.
    status = ERROR_GEN_FAILURE;
    return xcv(handle, command, static_cast<PBYTE>(const_cast<void *>(in)), in_size, nullptr, 0, &needed, &status);
  }
};

std::u16string wide(const char *text) {
  // With a length of -1 the count includes the terminator: "abc" gives 4, the string is filled
  // with 4 units and then cut to 3. A count of 1 is empty text and 0 is a failed conversion; both
  // come back as an empty string.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

std::string narrow(const std::u16string &text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Copies into a fixed wide field; false when the text does not fit with its terminator.
template <size_t N>
bool set_field(WCHAR (&field)[N], const std::u16string &text) {
  // The comparison is >= because the terminator needs a place too: a field of 64 takes at most 63
  // characters.
  if (text.size() >= N) return false;
  std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return true;
}

bool is_numeric_address(const char *address) {
  BYTE buffer[16];
  return inet_pton(AF_INET, address, buffer) == 1 || inet_pton(AF_INET6, address, buffer) == 1;
}

std::vector<std::string> port_names() {
  // The names are copied out before the spooler list is freed, so the result stays valid on its
  // own. Two callers use this function just for the listing itself and drop the result.
  std::vector<std::string> names;
  LTPortA *ports = nullptr;
  int n = LTgetPortNames(&ports);
  for (int i = 0; i < n; ++i) names.emplace_back(ports[i].Name);
  LTfreePortNames(ports);
  return names;
}

bool has_port(const std::vector<std::string> &names, const std::string &name, bool ignore_case) {
  for (const auto &n : names)
    if (ignore_case ? lstrcmpiA(n.c_str(), name.c_str()) == 0 : n == name) return true;
  return false;
}

// The name a port function hands out lives in its own buffer until its next call.
LPCSTR keep(std::string &buffer, const LTPortMade &made) {
  // The copy matters where two wrappers share one LTmake function, as the LPR and local port ones
  // do: without it, a call to one would change the name the other had returned. A failed call
  // gives null and leaves the buffer as it was.
  if (!made.Name) return nullptr;
  buffer = made.Name;
  return buffer.c_str();
}

std::string windows_path(const char *file) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\" + file;
}

// No value means the file could not be opened or read to its end; an empty file gives an empty
// string. Callers that write the file back depend on the difference, because a partly read file
// would lose its remaining lines.
std::optional<std::string> read_file(const std::string &path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char chunk[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, chunk, sizeof chunk, &got, nullptr) != 0) && got) content.append(chunk, got);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return content;
}

// Replaces the file whole: the new text goes to a file beside it first, so a failed write leaves the old one.
bool replace_file(const std::string &path, const std::string &content) {
  std::string temp = path + ".new";
  HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty content needs no write, as the newly created file is already empty. Otherwise a short
  // write counts as a failure, just like a refused one.
  bool ok = content.empty() ||
            (WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) && written == content.size());
  CloseHandle(h);
  if (ok) ok = MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

// The settings file's lines with their line ends, a last line without one included.
std::vector<std::string> split_lines(const std::string &content) {
  // Joining the pieces gives the content back byte for byte, which lets callers drop single lines
  // and write the rest unchanged. "a\nb" becomes "a\n" and "b"; a carriage return stays with its
  // line.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < content.size()) {
    size_t end = content.find('\n', at);
    end = end == std::string::npos ? content.size() : end + 1;
    lines.push_back(content.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The port a settings-file port line names: the text between its first '$' and the blank before the second.
std::optional<std::string> line_port(const std::string &line) {
  if (line.compare(0, sizeof kP2PLine - 1, kP2PLine) != 0) return std::nullopt;
  size_t first = line.find('$');
  size_t second = line.find('$', first + 1);
  if (second == std::string::npos) return std::nullopt;
  size_t end = second;
  while (end > first + 1 && line[end - 1] == ' ') --end;
  return line.substr(first + 1, end - first - 1);
}

// The dotted IPv4 address for a peer-to-peer port: the text itself, else the host's first address.
std::string p2p_address(const char *address) {
  ULONG a = inet_addr(address);
  // inet_addr returns INADDR_NONE for text that is no address, and 0 is no address a printer can
  // have, so both go on to the name lookup.
  if (a != 0 && a != INADDR_NONE) return address;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return {};
  std::string out;
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast of ai_addr to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo *found = nullptr;
  if (getaddrinfo(address, nullptr, &hints, &found) == 0 && found) {
    char text[INET_ADDRSTRLEN] = {};
    auto *in = reinterpret_cast<sockaddr_in *>(found->ai_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out = text;
    freeaddrinfo(found);
  }
  WSACleanup();
  return out;
}

}  // namespace

// --- monitor and port queries ---

namespace {

template <typename Record, typename Match>
int any_monitor(DWORD level, Match match) {
  // Record has to be the structure that belongs to level (MONITOR_INFO_1A for 1, MONITOR_INFO_2A
  // for 2), because the buffer is cast to it unchecked. The first call is expected to fail and
  // just report the size needed; if it succeeds there is nothing to list. A failed listing and no
  // match both give 0.
  DWORD needed = 0, count = 0;
  if (EnumMonitorsA(nullptr, level, nullptr, 0, &needed, &count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
  std::vector<BYTE> buffer(needed);
  if (!EnumMonitorsA(nullptr, level, buffer.data(), needed, &needed, &count)) return 0;
  auto *list = reinterpret_cast<Record *>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (match(list[i])) return 1;
  return 0;
}

}  // namespace

int EnumMonitors(LPCSTR monitor) {
  if (!monitor) return 0;
  return any_monitor<MONITOR_INFO_1A>(1, [&](const MONITOR_INFO_1A &m) { return m.pName && !std::strcmp(m.pName, monitor); });
}

int EnumMonitorsByDLL(LPCSTR dll) {
  if (!dll) return 0;
  return any_monitor<MONITOR_INFO_2A>(2, [&](const MONITOR_INFO_2A &m) { return m.pDLLName && !lstrcmpiA(m.pDLLName, dll); });
}

// The caller owns the returned block and frees it with delete[]. The strings in the records point
// into that same block, so it has to outlive any use of them. On null the count is 0, so a loop
// over the count does not touch the missing list.
BYTE *EnumPorts(DWORD *count, DWORD level) {
  DWORD needed = 0, n = 0;
  if (count) *count = 0;
  if (EnumPortsA(nullptr, level, nullptr, 0, &needed, &n) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return nullptr;
  auto *buffer = new (std::nothrow) BYTE[needed];
  if (!buffer) return nullptr;
  if (!EnumPortsA(nullptr, level, buffer, needed, &needed, &n)) {
    delete[] buffer;
    return nullptr;
  }
  if (count) *count = n;
  return buffer;
}

int delPort(LPCSTR monitor, LPCSTR port) {
  if (!port) return 0;
  DWORD count = 0;
  std::unique_ptr<BYTE[]> buffer(EnumPorts(&count, 2));
  auto *list = reinterpret_cast<PORT_INFO_2A *>(buffer.get());
  for (DWORD i = 0; i < count; ++i) {
    if (!list[i].pPortName || std::strcmp(list[i].pPortName, port) != 0) continue;
    // The first port with the name decides. Its monitor has to match exactly, so a port that
    // another monitor owns under the same name is left alone, and a null monitor deletes nothing.
    if (!monitor || !list[i].pMonitorName || std::strcmp(list[i].pMonitorName, monitor) != 0) return 0;
    if (DeletePortA(nullptr, LTgetOwnerWindow(), const_cast<LPSTR>(port))) return 1;
    LTsetLastError(GetLastError());
    return 0;
  }
  return 0;
}

// --- USB ---

LPCSTR LTaddPort_USB(LPCSTR port) {
  static std::string kept = "USB001";
  // A specific name is remembered across calls, while null or plain "USB" returns the one
  // remembered last: after a call with "USB003", a call with null gives "USB003" too. Before any
  // specific name it is "USB001".
  if (port && std::strcmp(port, "USB") != 0) kept = port;
  if (!EnumMonitorsByDLL("USBMON.DLL")) {
    MONITOR_INFO_2A monitor{const_cast<LPSTR>("USBMON.DLL"), const_cast<LPSTR>("Windows 4.0"),
                            const_cast<LPSTR>("USBMON.DLL")};
    if (!AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)))
      LTlog(1, "LTaddPort_USB() AddMonitor fail(%d)", static_cast<int>(GetLastError()));
  }
  // The monitor makes the port itself when the device is connected.
  return kept.c_str();
}

// --- standard TCP/IP ---

LTPortMade LTmakeStdTcpPort(LPCSTR address, BYTE reuse, DWORD snmp_enabled, DWORD snmp_index, LPCSTR community) {
  static std::string name;
  // Hands back an empty result off the NT family, without an address, or when the monitor can't be
  // opened; none of these sets the library's last error here.
  if (!nt_family() || !address || !*address) return {};
  Transceiver monitor(",XcvMonitor Standard TCP/IP Port");
  if (!monitor.ready()) return {};
  const std::string prefix = is_numeric_address(address) ? "IP_" : "";
  for (int attempt = 0; attempt < 255; ++attempt) {
    // Much wider than the record's port name field, so a name that snprintf has to cut here is
    // still too long for set_field and gets refused.
    char port[200];
    if (attempt == 0)
      std::snprintf(port, sizeof port, "%s%s", prefix.c_str(), address);
    else
      std::snprintf(port, sizeof port, "%s%s_(%d)", prefix.c_str(), address, attempt);
    PORT_DATA_1 data{};
    // A name, address or community too long for the record is refused rather than cut.
    if (!set_field(data.sztPortName, wide(port)) || !set_field(data.sztHostAddress, wide(address)) ||
        !set_field(data.sztSNMPCommunity, wide(community ? community : ""))) {
      LTlog(2, "StdTCPPort Add fail(%d)", static_cast<int>(ERROR_INVALID_PARAMETER));
      LTsetLastError(ERROR_INVALID_PARAMETER);
      return {};
    }
    // The monitor reads the record by its version and size, so both have to agree with
    // PORT_DATA_1. The rest asks for raw TCP on port 9100.
    data.dwVersion = 1;
    data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    data.cbSize = sizeof data;
    data.dwPortNumber = 9100;
    data.dwSNMPEnabled = snmp_enabled;
    data.dwSNMPDevIndex = snmp_index;
    DWORD status = 0;
    if (!monitor.send(u"AddPort", &data, sizeof data, status)) {
      LTlog(2, "StdTCPPort Add Request fail(%d)", static_cast<int>(GetLastError()));
      LTsetLastError(GetLastError());
      return {};
    }
    if (status == ERROR_SUCCESS) {
      name = narrow(data.sztPortName);
      return {name.c_str(), true};
    }
    // These two codes mean that the name is taken, which is the one refusal worth another attempt.
    // Any other would come back for each numbered name as well, so it ends the search.
    if (status != ERROR_ALREADY_EXISTS && status != kErrorDupName) {
      LTlog(2, "StdTCPPort Add fail(%d)", static_cast<int>(status));
      LTsetLastError(status);
      return {};
    }
    // On a taken name, reuse 1 returns the existing port with the flag false, 0 goes on to the
    // next number, and any other value gives up with an empty result. The existing port's own
    // address is not compared with the one asked for.
    if (reuse == 1) {
      name = port;
      return {name.c_str(), false};
    }
    if (reuse != 0) return {};
  }
  // Every name taken: no port of ours exists, so none is handed out.
  LTsetLastError(ERROR_ALREADY_EXISTS);
  return {};
}

LPCSTR LTaddPort_StdTCP(LPCSTR address, BYTE reuse, DWORD snmp_enabled, DWORD snmp_index, LPCSTR community) {
  static std::string buffer;
  return keep(buffer, LTmakeStdTcpPort(address, reuse, snmp_enabled, snmp_index, community));
}

// --- the brand's TCP/IP monitor ---

LTPortMade LTmakeVexelPort(LPCSTR address) {
  static std::string name;
  if (!address || !*address) return {};
  // The address doubles as the port name, so an address the monitor already serves is answered
  // with the address itself and the flag false.
  name = address;
  char known[260];
  if (LTconnectedAddrVexel(address, known)) return {name.c_str(), false};
  HKEY key;
  // AddPortA carries just a monitor name and a window, no port name or address. The request is
  // therefore put under this key first and the key closed before the call; if one of the three
  // values can't be written, AddPortA is not called.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorsen-JRW\\Vexel Print Monitor+\\AddPort", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return {};
  DWORD port = 9100;
  auto text = [](const std::string &s) { return reinterpret_cast<const BYTE *>(s.c_str()); };
  bool ok = RegSetValueExA(key, "PortName", 0, REG_SZ, text(name), static_cast<DWORD>(name.size() + 1)) == 0 &&
            RegSetValueExA(key, "IPAddress", 0, REG_SZ, text(name), static_cast<DWORD>(name.size() + 1)) == 0 &&
            RegSetValueExA(key, "Port", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&port), sizeof port) == 0;
  RegCloseKey(key);
  if (!ok) return {};
  if (!AddPortA(nullptr, GetDesktopWindow(), const_cast<LPSTR>("Vexel Port+"))) {
    LTsetLastError(GetLastError());
    return {};
  }
  return {name.c_str(), true};
}

LPCSTR LTaddPort_P2PVEXEL(LPCSTR address) {
  static std::string buffer;
  return keep(buffer, LTmakeVexelPort(address));
}

// --- the peer-to-peer monitor (9x family) ---

LTPortMade LTmakeP2P98Port(LPCSTR address, LPCSTR driver, LPCSTR settings_file, LPCSTR prefix) {
  static std::string name;
  // Each port is one line of the monitor's file: a line end in a name would make lines of its own.
  if (!address || (driver && std::strpbrk(driver, "\r\n")) || (prefix && std::strpbrk(prefix, "\r\n :$"))) {
    LTsetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  std::string dotted = p2p_address(address);
  std::string path = windows_path(settings_file && *settings_file ? settings_file : kP2PSettings);
  // The file has to exist already; it is not created here. Read access is needed as well as write,
  // to look at the last byte before appending.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LTlog(2, "LTaddPort_P2P98() setting ini file not found");
    return {};
  }
  std::vector<std::string> ports = port_names();
  bool free_name = false;
  for (int n = 0; n < 256 && !free_name; ++n) {
    char candidate[300];
    if (prefix && *prefix)
      std::snprintf(candidate, sizeof candidate, "%s:%s%d", dotted.c_str(), prefix, n);
    else
      std::snprintf(candidate, sizeof candidate, "%s:VQP%d", dotted.c_str(), n);
    name = candidate;
    free_name = !has_port(ports, name, false);
  }
  if (!free_name) {
    // Every name taken: a second line for a port that exists would give its printer another's driver.
    CloseHandle(file);
    LTsetLastError(ERROR_ALREADY_EXISTS);
    return {};
  }
  std::string line = std::string(kP2PLine) + name + " $" + (driver ? driver : "") + " $9100\n";
  // The line goes after the last byte; a last line without its line end gets one first.
  DWORD size = GetFileSize(file, nullptr);
  // Starts as a line end so that an empty file, where nothing is read, gets no extra one.
  std::string tail(1, '\n');
  DWORD got = 0;
  if (size > 0 && SetFilePointer(file, -1, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
      ReadFile(file, tail.data(), 1, &got, nullptr) && got == 1 && tail[0] != '\n')
    line.insert(0, "\n");
  // Set again explicitly because the pointer may be one byte short of the end if the read above
  // failed, and the new line would then overwrite the last byte.
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  bool ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size();
  CloseHandle(file);
  if (!ok) return {};
  port_names();  // the monitor notices the new line when the ports are listed
  return {name.c_str(), true};
}

LPCSTR LTaddPort_P2P98(LPCSTR address, LPCSTR driver) {
  static std::string buffer;
  return keep(buffer, LTmakeP2P98Port(address, driver, nullptr, nullptr));
}

LPCSTR LTaddPort_P2P98_OEM(LPCSTR address, LPCSTR driver, LPCSTR settings_file, LPCSTR prefix) {
  static std::string buffer;
  return keep(buffer, LTmakeP2P98Port(address, driver, settings_file, prefix));
}

int LTdelUnusedPort_P2P98(LPCSTR settings_file, int *remaining) {
  // What remaining receives: -1 when the printers or the file could not be read or the file not
  // replaced, 0 when there is no file or it begins with a port line, otherwise the number of port
  // lines kept. The return value is 0 in each case, so remaining is the one sign of failure.
  int count = -1;
  auto report = [&] {
    if (remaining) *remaining = count;
    return 0;
  };
  LTPrinterA *printers = nullptr;
  int ok = 0;
  int n = LTgetPrintersInfo(&printers, &ok);
  // Stops here because with an incomplete printer list, ports still in use would look unused and
  // lose their lines.
  if (!ok) return report();
  std::vector<std::string> used;
  for (int i = 0; i < n; ++i) used.emplace_back(printers[i].PortName);
  LTfreePrintersInfo(printers);

  std::string path = windows_path(settings_file && *settings_file ? settings_file : kP2PSettings);
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    count = 0;
    return report();
  }
  std::optional<std::string> content = read_file(path);
  if (!content) return report();
  std::string kept;
  int kept_ports = 0;
  // Turns true at the first port line. Up to then lines are copied as head lines, and kept being
  // empty at that point shows that the file had none.
  bool in_ports = false;
  for (const std::string &line : split_lines(*content)) {
    bool port_line = line.compare(0, sizeof kP2PLine - 1, kP2PLine) == 0;
    if (!in_ports && port_line) {
      if (kept.empty()) {  // a file that starts with a port line is not the monitor's
        count = 0;
        return report();
      }
      in_ports = true;
    }
    if (!in_ports || !port_line) {
      // Head lines and anything that is not a port line stay as they are.
      kept += line;
      continue;
    }
    // A line stays when some printer's port name equals its port exactly, case included. One that
    // starts like a port line but has no second '$' names no port and is dropped with the unused
    // ones.
    std::optional<std::string> port = line_port(line);
    if (port && has_port(used, *port, false)) {
      kept += line;
      ++kept_ports;
    }
  }
  if (!replace_file(path, kept)) return report();
  port_names();
  count = kept_ports;
  return report();
}

// --- the NT 4.0 monitors' dialogs ---

struct LTPortDialogBlock {
  HWND Owner;
  std::string Text;   // the address (LPR) or the port name (local port)
  std::string Queue;  // LPR only
  DWORD AutoConfirm;
  bool Lpr;
  std::shared_ptr<std::atomic<bool>> AddPortReturned;
};

BOOL CALLBACK SearchAddLPRPortUI(HWND window, LPARAM search) {
  auto *s = reinterpret_cast<LTPortDialogSearch *>(search);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Windows of this process are passed over, so one of the program's own windows under the same
  // owner is not taken for the port dialog. Returning TRUE goes on to the next window; FALSE ends
  // the enumeration with Found set.
  if (process == GetCurrentProcessId()) return TRUE;
  if (GetParent(window) != s->Owner) return TRUE;
  s->Found = window;
  return FALSE;
}

namespace {

DWORD watch_dialog(LPVOID parameter) {
  // Takes ownership, so the block is freed on each way out of the thread.
  std::unique_ptr<LTPortDialogBlock> block(static_cast<LTPortDialogBlock *>(parameter));
  LTPortDialogSearch search{block->Owner, nullptr};
  // The dialog shows while the add-port call blocks; once that call has returned without one, nothing will come.
  for (;;) {
    // Read before the search, not after it: once the flag is seen as true, one full search still
    // follows, so the loop does not give up on an outdated look at the windows.
    bool returned = *block->AddPortReturned;
    EnumWindows(SearchAddLPRPortUI, reinterpret_cast<LPARAM>(&search));
    if (search.Found || returned) break;
    Sleep(100);
  }
  if (!search.Found) return 0;
  auto set_text = [&](int control, const std::string &text) {
    std::u16string w = wide(text.c_str());
    SendMessageW(GetDlgItem(search.Found, control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
  };
  if (block->Lpr) {
    set_text(101, block->Text);
    set_text(102, block->Queue);
  } else {
    set_text(202, block->Text);
  }
  // Presses OK for the user after the fields are filled. With 0 the dialog stays open with the
  // values in it and the user confirms or changes them.
  if (block->AutoConfirm)
    SendMessageW(search.Found, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(search.Found, IDOK)));
  return 0;
}

}  // namespace

DWORD WINAPI threadCheckAddLPRPortUI(LPVOID block) { return watch_dialog(block); }
DWORD WINAPI threadCheckAddLocalPortUI(LPVOID block) { return watch_dialog(block); }

LTPortMade LTmakeNt4DialogPort(HWND owner, LPCSTR text, DWORD auto_confirm, LPCSTR queue, bool lpr) {
  static std::string name;
  if (!nt_family() || !text) return {};
  std::string q = queue && *queue ? queue : "print";
  std::string sought = lpr ? std::string(text) + ":" + q : std::string(text);
  // AddPortA does not tell which port it made, and the user may have typed another name. This list
  // is compared with a second one after the call, and the first name that is new is the result; if
  // the user cancels there is none.
  std::vector<std::string> before = port_names();
  for (const auto &p : before)
    if (lstrcmpiA(p.c_str(), sought.c_str()) == 0) {
      name = sought;
      return {name.c_str(), false};
    }
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto *block = new LTPortDialogBlock{owner, text, lpr ? q : std::string(), auto_confirm, lpr, returned};
  HANDLE thread = CreateThread(nullptr, 0, lpr ? threadCheckAddLPRPortUI : threadCheckAddLocalPortUI, block, 0, nullptr);
  // Without a thread nobody else would free the block. The dialog still comes up, but the user has
  // to fill it in.
  if (!thread) delete block;
  if (!AddPortA(nullptr, owner, const_cast<LPSTR>(lpr ? "LPR Port" : "Local Port"))) {
    DWORD e = GetLastError();
    if (e == ERROR_PRINTER_ALREADY_EXISTS)
      LTlog(1, "LTaddPort_P2PNT4() AddPort() err existing port name (%d)", static_cast<int>(e));
    else
      LTlog(2, "AddPort() fail(%d)", static_cast<int>(e));
  }
  *returned = true;
  // Gives up the handle without waiting; the watcher ends by itself once it sees the flag.
  if (thread) CloseHandle(thread);
  for (const auto &p : port_names())
    if (!has_port(before, p, false)) {
      name = p;
      return {name.c_str(), true};
    }
  return {};
}

LPCSTR LTaddPort_P2PNT4(HWND owner, LPCSTR address, DWORD auto_confirm, LPCSTR queue) {
  static std::string buffer;
  return keep(buffer, LTmakeNt4DialogPort(owner, address, auto_confirm, queue, true));
}

LPCSTR LTaddPort_LocalNT4(HWND owner, LPCSTR port, DWORD auto_confirm) {
  static std::string buffer;
  return keep(buffer, LTmakeNt4DialogPort(owner, port, auto_confirm, nullptr, false));
}

// --- a local port named after a shared printer ---

int LTaddPort_NET(LPCSTR port) {
  // On the 9x family this reports success without creating anything.
  if (family_9x()) return 1;
  if (!port) return 0;
  std::u16string name = wide(port);
  if (name.size() > 255) return 0;
  Transceiver monitor(",XcvMonitor Local Port");
  if (!monitor.ready()) return 0;
  DWORD status = 0;
  // The monitor expects the size in bytes with the terminator counted: a name of 8 characters is
  // sent as (8 + 1) * 2 = 18 bytes.
  if (!monitor.send(u"AddPort", name.c_str(), static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)), status))
    return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
  // The port being there already is what the caller wants; any other refusal is not.
  return status == ERROR_SUCCESS || status == ERROR_ALREADY_EXISTS ? 1 : 0;
}

// --- taking back ---

void LTtakeBackPort(LPCSTR port, LPCSTR settings_file) {
  if (!port || !*port) return;
  // The port's monitor is looked up here because delPort refuses to delete without the matching
  // one. Whether the deletion worked is not reported to the caller.
  DWORD count = 0;
  std::unique_ptr<BYTE[]> buffer(EnumPorts(&count, 2));
  auto *list = reinterpret_cast<PORT_INFO_2A *>(buffer.get());
  for (DWORD i = 0; i < count; ++i)
    if (list[i].pPortName && !std::strcmp(list[i].pPortName, port) && list[i].pMonitorName)
      delPort(list[i].pMonitorName, port);
  // On the 9x family a port may also have a line in the settings file, which is taken out
  // separately, even if the spooler did not list the port.
  if (!family_9x()) return;
  std::string path = windows_path(settings_file && *settings_file ? settings_file : kP2PSettings);
  std::optional<std::string> content = read_file(path);
  if (!content) return;
  std::string kept;
  bool dropped = false;
  for (const std::string &line : split_lines(*content)) {
    std::optional<std::string> named = line_port(line);
    if (named && *named == port) {
      dropped = true;
      continue;
    }
    kept += line;
  }
  // The file is rewritten just when a line was dropped, so a port that has none leaves it
  // untouched.
  if (dropped) replace_file(path, kept);
}
