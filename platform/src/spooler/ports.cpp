// Ports and port monitors, and the monitors' Xcv commands: the standard TCP/IP port monitor ("AddPort",
// "ConfigPort", "DeletePort", "GetConfigInfo", "IPAddress", "HostAddress", "MonitorUI") and the local port
// monitor ("AddPort", "DeletePort", "PortExists"), whose ports are file names or NUL:.
#include <cstring>

#include "convert.h"
#include "handles.h"
#include "packer.h"
#include "wsd_ports.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "win/registry.h"

namespace qv::spooler {
namespace {

// Reads a fixed-size character field up to its NUL, or all N units when it is full and has none.
template <size_t N>
std::u16string fixed(const WCHAR (&s)[N]) {
  size_t n = 0;
  while (n < N && s[n]) ++n;
  return std::u16string(s, n);
}

// Compares the port with each entry of every printer's comma-separated list, ignoring case. For
// "LPT1:,COM1:" the first round has i = 0 and j = 5, the second i = 6 and j = 11, and then i = 12
// passes the length of 11 and ends the loop. Replacing npos by the length is what lets the last
// entry be compared and the loop finish.
bool port_in_use(db::Db &db, std::u16string_view port) {
  for (const auto &p : all_printers(db)) {
    size_t i = 0;
    while (i <= p.port_name.size()) {
      size_t j = p.port_name.find(u',', i);
      if (j == std::u16string::npos) j = p.port_name.size();
      if (iequals(std::u16string_view(p.port_name).substr(i, j - i), port)) return true;
      i = j + 1;
    }
  }
  return false;
}

// Returns a command's result in the Xcv manner: the needed size is reported before the buffer is
// checked, so a caller can ask with no buffer, allocate, and ask again.
DWORD output(PBYTE out, DWORD cb, PDWORD needed, const void *data, DWORD n) {
  if (needed) *needed = n;
  if (!out || cb < n) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(out, data, n);
  return ERROR_SUCCESS;
}

DWORD output_text(PBYTE out, DWORD cb, PDWORD needed, std::u16string_view s) {
  std::u16string t(s);
  // The size is in bytes and includes the terminator: "tcpmonui.dll" has 12 characters and needs
  // 26 bytes.
  return output(out, cb, needed, t.c_str(), static_cast<DWORD>((t.size() + 1) * 2));
}

constexpr std::u16string_view kTcpPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";

// The TCP/IP monitor keeps each port's configuration under its registry key too, where tools read it.
void mirror_tcp_port(const PORT_DATA_1 &d) {
  std::u16string key = std::u16string(kTcpPortsKey) + u"\\" + fixed(d.sztPortName);
  HKEY k = nullptr;
  // A registry failure does not fail the command. Printing reads the port's database record, not
  // this copy.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  auto dword = [&](const char16_t *name, DWORD v) {
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v);
  };
  auto text = [&](const char16_t *name, const std::u16string &v) {
    // REG_SZ data is measured in bytes with its terminating NUL, hence one unit more than the
    // string, times two.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(v.c_str()), static_cast<DWORD>((v.size() + 1) * 2));
  };
  dword(u"Protocol", d.dwProtocol);
  dword(u"Version", d.dwVersion);
  text(u"HostName", fixed(d.sztHostAddress));
  text(u"IPAddress", fixed(d.sztIPAddress));
  // PORT_DATA_1 has no hardware address to copy, so the value is written empty.
  text(u"HWAddress", u"");
  dword(u"PortNumber", d.dwPortNumber);
  text(u"SNMP Community", fixed(d.sztSNMPCommunity));
  dword(u"SNMP Enabled", d.dwSNMPEnabled);
  dword(u"SNMP Index", d.dwSNMPDevIndex);
  text(u"Queue", fixed(d.sztQueue));
  dword(u"Double Spool", d.dwDoubleSpool);
  RegCloseKey(k);
}

void unmirror_tcp_port(std::u16string_view name) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, std::u16string(kTcpPortsKey).c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
    return;
  // Copied into a string because a string_view need not end in a NUL, which the registry call
  // relies on.
  RegDeleteTreeW(k, std::u16string(name).c_str());
  RegCloseKey(k);
}

// Adds a port or replaces the configuration of an existing one. Adding requires a name no port has
// yet, under whatever monitor; configuring requires a port that exists and belongs to this
// monitor. It has to run inside db::write, so that the check and the store use the same database
// access.
DWORD tcp_add_or_config(db::Db &db, const PORT_DATA_1 &in, bool add) {
  std::u16string name = fixed(in.sztPortName);
  // A comma would split the name in a printer's port list, and a backslash would turn it into
  // nested keys in the registry copy.
  if (name.empty() || name.find_first_of(u",\\") != std::u16string::npos) return ERROR_INVALID_PARAMETER;
  if (in.dwProtocol != PROTOCOL_RAWTCP_TYPE && in.dwProtocol != PROTOCOL_LPR_TYPE) return ERROR_INVALID_PARAMETER;
  auto existing = find_port(db, name);
  if (add && existing) return ERROR_ALREADY_EXISTS;
  if (!add && (!existing || !iequals(existing->monitor, kTcpMonitor))) return ERROR_UNKNOWN_PORT;
  PortRecord p;
  p.name = name;
  p.monitor = std::u16string(kTcpMonitor);
  p.description = u"Standard TCP/IP Port";
  p.port_type = PORT_TYPE_WRITE | PORT_TYPE_READ | PORT_TYPE_NET_ATTACHED;
  // The record is built from the caller's data alone, so a ConfigPort call replaces the whole
  // configuration rather than merging into the old one.
  PORT_DATA_1 stored = in;
  // Whatever size the caller claimed, the stored one is the true size, which GetConfigInfo then
  // hands out.
  stored.cbSize = sizeof(PORT_DATA_1);
  // Fills in the customary RAW port, so 0 is stored as 9100; an LPR port keeps its 0.
  if (stored.dwPortNumber == 0 && stored.dwProtocol == PROTOCOL_RAWTCP_TYPE) stored.dwPortNumber = 9100;
  // The structure is kept as raw bytes, `&stored + 1` being the end of it. Readers check the
  // length before copying it back.
  p.config.assign(reinterpret_cast<const uint8_t *>(&stored), reinterpret_cast<const uint8_t *>(&stored + 1));
  store_port(db, p);
  return ERROR_SUCCESS;
}

// A port of another monitor is reported as unknown, so one monitor's channel cannot delete
// another's port. A port that any printer's list still names is refused with ERROR_BUSY.
DWORD delete_port_record(db::Db &db, std::u16string_view name, std::u16string_view monitor) {
  auto p = find_port(db, name);
  if (!p || !iequals(p->monitor, monitor)) return ERROR_UNKNOWN_PORT;
  if (port_in_use(db, name)) return ERROR_BUSY;
  remove_port(db, name);
  return ERROR_SUCCESS;
}

// Runs a command sent to a monitor's channel. Monitor names are compared without regard to case,
// but command names must match exactly. Database work happens in one write callback, and the
// registry copy follows only when that succeeded.
DWORD monitor_command(const SplHandle &h, std::u16string_view cmd, PBYTE in, DWORD cb_in, PBYTE out, DWORD cb_out,
                      PDWORD needed) {
  bool tcp = iequals(h.name, kTcpMonitor), local = iequals(h.name, kLocalMonitor);
  if (cmd == u"MonitorUI") {
    if (tcp) return output_text(out, cb_out, needed, u"tcpmonui.dll");
    if (local) return output_text(out, cb_out, needed, u"localui.dll");
    return ERROR_INVALID_PARAMETER;
  }
  bool changes = cmd == u"AddPort" || cmd == u"ConfigPort" || cmd == u"DeletePort";
  // Only commands that change ports need administrative access on the handle; PortExists and
  // MonitorUI do not.
  if (changes && !can_administer(h)) return ERROR_ACCESS_DENIED;
  DWORD status = db::write([&](db::Db &db) -> DWORD {
    if (tcp && (cmd == u"AddPort" || cmd == u"ConfigPort")) {
      // The length is checked first, then the data is copied out, because the caller's byte buffer
      // need not be aligned for the structure.
      if (!in || cb_in < sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
      PORT_DATA_1 data;
      std::memcpy(&data, in, sizeof data);
      return tcp_add_or_config(db, data, cmd == u"AddPort");
    }
    if (tcp && cmd == u"DeletePort") {
      if (!in || cb_in < sizeof(DELETE_PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
      DELETE_PORT_DATA_1 data;
      std::memcpy(&data, in, sizeof data);
      return delete_port_record(db, fixed(data.psztPortName), kTcpMonitor);
    }
    if (local) {
      // The local monitor's commands take the port name as a terminated UTF-16 string.
      std::u16string name;
      // Assembles little-endian units up to a zero unit or the end of the input: the bytes 41 00
      // 42 00 00 00 give "AB". Testing i + 1 against the length ignores a stray last byte instead
      // of reading past the buffer. No input leaves the name empty.
      if (in)
        for (DWORD i = 0; i + 1 < cb_in && (in[i] | in[i + 1]); i += 2)
          name += static_cast<char16_t>(in[i] | in[i + 1] << 8);
      if (cmd == u"PortExists") {
        // The answer is the BOOL in the output buffer; the status is a success whether or not the
        // port exists.
        BOOL exists = find_port(db, name).has_value();
        return output(out, cb_out, needed, &exists, sizeof exists);
      }
      if (cmd == u"AddPort") {
        if (name.empty()) return ERROR_INVALID_PARAMETER;
        if (find_port(db, name)) return ERROR_ALREADY_EXISTS;
        store_port(db, PortRecord{name, std::u16string(kLocalMonitor), u"Local Port", PORT_TYPE_WRITE, {}});
        return ERROR_SUCCESS;
      }
      if (cmd == u"DeletePort") return delete_port_record(db, name, kLocalMonitor);
    }
    // Reached by commands the monitor does not know, such as ConfigPort on the local one, and by
    // every command on a monitor that is neither of the two.
    return ERROR_INVALID_PARAMETER;
  });
  // The registry keeps its own transactions, so its copy is written once the port's is committed.
  if (status == ERROR_SUCCESS && tcp && in && (cmd == u"AddPort" || cmd == u"ConfigPort")) {
    PORT_DATA_1 data;
    // A success status means the callback already checked the input's length, so it can be copied
    // again here without another test.
    std::memcpy(&data, in, sizeof data);
    mirror_tcp_port(data);
  }
  if (status == ERROR_SUCCESS && tcp && in && cmd == u"DeletePort") {
    DELETE_PORT_DATA_1 data;
    std::memcpy(&data, in, sizeof data);
    unmirror_tcp_port(fixed(data.psztPortName));
  }
  return status;
}

// Answers queries about the one port the handle was opened on. It takes no input and changes
// nothing, so it uses db::read and asks for no administrative access.
DWORD port_command(const SplHandle &h, std::u16string_view cmd, PBYTE out, DWORD cb_out, PDWORD needed) {
  auto p = db::read([&](db::Db &db) { return find_port(db, h.name); });
  if (!p) return ERROR_UNKNOWN_PORT;
  // These ports have a command set of their own, so they are handed on before the TCP/IP and local
  // handling.
  if (iequals(p->monitor, kWsdMonitor)) return wsd_port_command(*p, cmd, out, cb_out, needed);
  PORT_DATA_1 data{};
  // Also false for a TCP/IP port whose stored configuration is too short; the commands that need
  // `data` are then refused below.
  bool tcp = iequals(p->monitor, kTcpMonitor) && p->config.size() >= sizeof data;
  if (tcp) std::memcpy(&data, p->config.data(), sizeof data);
  if (cmd == u"MonitorUI") return output_text(out, cb_out, needed, tcp ? u"tcpmonui.dll" : u"localui.dll");
  if (!tcp) return ERROR_INVALID_PARAMETER;
  if (cmd == u"GetConfigInfo") return output(out, cb_out, needed, &data, sizeof data);
  if (cmd == u"IPAddress" || cmd == u"HostAddress") {
    std::u16string addr = fixed(data.sztIPAddress);
    // HostAddress returns the host field even when an IP address is set. IPAddress falls back to
    // that field when no IP address was configured.
    if (cmd == u"HostAddress" || addr.empty()) addr = fixed(data.sztHostAddress);
    return output_text(out, cb_out, needed, addr);
  }
  if (cmd == u"SNMPCommunity") return output_text(out, cb_out, needed, fixed(data.sztSNMPCommunity));
  if (cmd == u"SNMPEnabled") return output(out, cb_out, needed, &data.dwSNMPEnabled, 4);
  if (cmd == u"SNMPDeviceIndex") return output(out, cb_out, needed, &data.dwSNMPDevIndex, 4);
  return ERROR_INVALID_PARAMETER;
}

BOOL enum_ports(DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned, bool narrow) {
  if (level != 1 && level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto list = db::read([](db::Db &db) { return all_ports(db); });
    size_t size = level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
    return enum_result(buf, cb, needed, returned, list.size(), size, narrow, [&](size_t i, BYTE *out, Packer &pk) {
      // PORT_INFO_1 consists of just the leading name of PORT_INFO_2, so one cast serves both
      // levels. At level 1 the function must return after the name: the slot ends there, and a
      // further field would land in the next record or past the array.
      auto *r = reinterpret_cast<PORT_INFO_2W *>(out);
      r->pPortName = pk.str(list[i].name);
      if (level == 1) return;
      r->pMonitorName = pk.str(list[i].monitor);
      r->pDescription = pk.str(list[i].description);
      r->fPortType = list[i].port_type;
    });
  });
}

BOOL enum_monitors(DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned, bool narrow) {
  if (level != 1 && level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto list = db::read([](db::Db &db) { return all_monitors(db); });
    size_t size = level == 1 ? sizeof(MONITOR_INFO_1W) : sizeof(MONITOR_INFO_2W);
    return enum_result(buf, cb, needed, returned, list.size(), size, narrow, [&](size_t i, BYTE *out, Packer &pk) {
      // Works like enum_ports: the level 1 record is only the name, so the later fields may be
      // written at level 2 alone. For the A calls the Packer stores ANSI bytes behind these same
      // pointers.
      auto *r = reinterpret_cast<MONITOR_INFO_2W *>(out);
      r->pName = pk.str(list[i].name);
      if (level == 1) return;
      r->pEnvironment = pk.str(list[i].environment);
      r->pDLLName = pk.str(list[i].dll);
    });
  });
}

BOOL add_monitor(DWORD level, std::u16string name, std::u16string env, std::u16string dll) {
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (name.empty() || dll.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    DWORD err = db::write([&](db::Db &db) -> DWORD {
      if (find_monitor(db, name)) return ERROR_PRINT_MONITOR_ALREADY_INSTALLED;
      // A caller that names no environment gets the server's own.
      store_monitor(db, {name, env.empty() ? std::u16string(kEnvironment) : env, dll});
      return 0;
    });
    return win32_result(err);
  });
}

BOOL delete_monitor(std::u16string name) {
  if (!platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    DWORD err = db::write([&](db::Db &db) -> DWORD {
      if (!find_monitor(db, name)) return ERROR_UNKNOWN_PRINT_MONITOR;
      // Every port of the monitor is checked before anything is deleted, so a refusal leaves all
      // of them in place.
      for (const auto &p : all_ports(db))
        if (iequals(p.monitor, name) && port_in_use(db, p.name)) return ERROR_PRINT_MONITOR_IN_USE;
      // The monitor's ports go with it; otherwise they would name a monitor that no longer exists.
      auto st = db.prepare("DELETE FROM spl_ports WHERE monitor = ?");
      st.bind(1, name);
      st.run();
      remove_monitor(db, name);
      return 0;
    });
    return win32_result(err);
  });
}

BOOL delete_port(std::u16string name) {
  if (!platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    bool tcp = false;
    DWORD err = db::write([&](db::Db &db) -> DWORD {
      auto p = find_port(db, name);
      if (!p) return ERROR_UNKNOWN_PORT;
      tcp = iequals(p->monitor, kTcpMonitor);
      // Passing the port's own monitor makes the ownership test succeed, so a port of whatever
      // monitor can be deleted here as long as no printer uses it.
      return delete_port_record(db, name, p->monitor);
    });
    // The registry copy is removed only after the database change went through, in the same order
    // monitor_command keeps.
    if (!err && tcp) unmirror_tcp_port(name);
    return win32_result(err);
  });
}

}  // namespace
}  // namespace qv::spooler

using namespace qv::spooler;

QVAPI BOOL WINAPI XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                           PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  SplHandle *h = lookup(hXcv);
  if (!h) return FALSE;
  // lookup accepts every kind of live handle, so printer and server handles are turned away here.
  if (h->kind != HandleKind::xcv_port && h->kind != HandleKind::xcv_monitor) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!pszDataName || !pdwStatus) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Two levels of failure: FALSE means the service or the database failed and *pdwStatus was not
  // set, while TRUE means the command ran and its own result, good or bad, is in *pdwStatus.
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string cmd = wide(pszDataName);
    // The call itself succeeds; what the monitor made of the command is the status.
    *pdwStatus = h->kind == HandleKind::xcv_monitor
                     ? monitor_command(*h, cmd, pInputData, cbInputData, pOutputData, cbOutputData, pcbOutputNeeded)
                     : port_command(*h, cmd, pOutputData, cbOutputData, pcbOutputNeeded);
    return TRUE;
  });
}

QVAPI BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned) {
  (void)pName;
  return enum_ports(Level, pPort, cbBuf, pcbNeeded, pcReturned, false);
}

QVAPI BOOL WINAPI EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned) {
  (void)pName;
  // Narrow output changes only the strings: the A and W records have the same layout, so the level
  // and size logic is shared.
  return enum_ports(Level, pPort, cbBuf, pcbNeeded, pcReturned, true);
}

// Adding a port through a monitor's own dialog needs a screen; installers use the Xcv "AddPort" command.
QVAPI BOOL WINAPI AddPortW(LPWSTR pName, HWND hWnd, LPWSTR pMonitorName) {
  (void)pName;
  (void)hWnd;
  (void)pMonitorName;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

QVAPI BOOL WINAPI AddPortA(LPSTR pName, HWND hWnd, LPSTR pMonitorName) {
  (void)pName;
  (void)hWnd;
  (void)pMonitorName;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

QVAPI BOOL WINAPI DeletePortW(LPWSTR pName, HWND hWnd, LPWSTR pPortName) {
  (void)pName;
  (void)hWnd;
  // The window is not used: the port is deleted without a dialog, by the administrator setting
  // rather than by a handle's access rights.
  return delete_port(wide(pPortName));
}

QVAPI BOOL WINAPI DeletePortA(LPSTR pName, HWND hWnd, LPSTR pPortName) {
  (void)pName;
  (void)hWnd;
  return delete_port(from_ansi(pPortName));
}

QVAPI BOOL WINAPI EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                                LPDWORD pcReturned) {
  (void)pName;
  return enum_monitors(Level, pMonitor, cbBuf, pcbNeeded, pcReturned, false);
}

QVAPI BOOL WINAPI EnumMonitorsA(LPSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                                LPDWORD pcReturned) {
  (void)pName;
  return enum_monitors(Level, pMonitor, cbBuf, pcbNeeded, pcReturned, true);
}

QVAPI BOOL WINAPI AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors) {
  (void)pName;
  if (!pMonitors) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto *m = reinterpret_cast<MONITOR_INFO_2W *>(pMonitors);
  return add_monitor(Level, wide(m->pName), wide(m->pEnvironment), wide(m->pDLLName));
}

QVAPI BOOL WINAPI AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors) {
  (void)pName;
  if (!pMonitors) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto *m = reinterpret_cast<MONITOR_INFO_2A *>(pMonitors);
  // Converted to UTF-16 at the boundary, so the A and W calls share every check in add_monitor.
  return add_monitor(Level, from_ansi(m->pName), from_ansi(m->pEnvironment), from_ansi(m->pDLLName));
}

QVAPI BOOL WINAPI DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName) {
  (void)pName;
  (void)pEnvironment;
  // A monitor is found by name alone; the environment plays no part in the choice.
  return delete_monitor(wide(pMonitorName));
}

QVAPI BOOL WINAPI DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName) {
  (void)pName;
  (void)pEnvironment;
  return delete_monitor(from_ansi(pMonitorName));
}
