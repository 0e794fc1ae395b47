/*
 * Decides whether an existing queue with one of the package's drivers already prints to a given
 * device. IsInstalled turns the connection type into a port type, and that into the monitor name
 * expected on the running system's column. It then compares driver, port and monitor with the
 * spooler's lists, and last the device itself. The port type mapping also serves the driver
 * installation, so a change there affects both.
 */
#include "engine/installed_check.h"

#include <string>

#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/printer_address.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_ports.h"
#include "setuplib/lt_printers.h"
#include "winsock2.h"
#include "wininet.h"

int ConnectionPortType(LONG connection_type, DWORD column) {
  switch (connection_type) {
    case kConnUsb: return 0;
    case kConnSnmp:
    case kConnAddress:
      // With peer-to-peer type 1 a network device gets type 3 up to column 2. Otherwise column 1
      // gives 4, column 2 gives 5 and column 3 gives 2.
      if (column <= 2 && TheSetupMang().p2p_type == 1) return 3;
      return column <= 1 ? 4 : column == 2 ? 5 : 2;
    case kConnShared: return column == 2 ? 7 : 6;
    case kConnHttp: return 9;
    case kConnHttps: return 10;
    case kConnPort: return 1;
    default: return -1;
  }
}

// Port type 1 has no monitor in any column, so IsInstalled can accept such a port only through its
// rule for column 2.
LPCWSTR GetPortMonitorName(DWORD column, int port_type) {
  if (column <= 1) {
    switch (port_type) {
      case 0: return u"USB Print Monitor";
      case 2:
      case 4: return u"Network Printer Redirector";
      case 3: return u"Vexel Port+";
      case 5: return u"LPR Port";
      case 7: return u"Local Port";
      case 9:
      case 10: return u"Internet Port";
      default: return nullptr;
    }
  }
  if (column <= 3) {
    switch (port_type) {
      case 3: return column == 2 ? u"Vexel Port+" : nullptr;
      case 0: return u"USB Print Monitor";
      case 2: return u"TCPMON.DLL";
      case 5: return u"LPR Port";
      case 7: return u"Local Port";
      case 9:
      case 10: return u"Internet Port";
      default: return nullptr;
    }
  }
  if (column <= 9) {
    switch (port_type) {
      case 0: return u"Dynamic Print Monitor";
      case 2:
      case 4: return u"TCPMON.DLL";
      case 9:
      case 10: return u"Internet Port";
      default: return nullptr;
    }
  }
  return nullptr;
}

DWORD ResolveHostAddress(LPCWSTR text) {
  DWORD address = TextToIPv4(text);
  if (address != 0 && address != 0xFFFFFFFF) return address;
  std::string name = AnsiText(text ? text : u"", 1000);
  // Winsock must be started for the lookup. The scope lasts until the function returns, so the
  // host entry is copied out while it is still valid.
  WinsockScope sockets;
  hostent *host = gethostbyname(name.c_str());
  // A failed lookup hands back the value of the text, 0 or all ones, so callers have to test for
  // both.
  if (!host || !host->h_addr_list || !host->h_addr_list[0]) return address;
  DWORD found;
  memcpy(&found, host->h_addr_list[0], sizeof found);
  return found;
}

namespace {

// Exact comparison, with case. Null equals nothing, not even another null.
bool same(LPCWSTR a, LPCWSTR b) { return a && b && std::u16string_view(a) == std::u16string_view(b); }

// The spooler names the standard TCP/IP monitor's ports by its display name, the tables by its file.
bool MonitorIs(LPCWSTR monitor, LPCWSTR expected) {
  if (same(monitor, expected)) return true;
  return same(expected, u"TCPMON.DLL") && same(monitor, u"Standard TCP/IP Port");
}

// Keeps one queue from being credited to two devices. With earlier at 0 the array is not touched
// and may be null.
bool TakenByEarlier(const PrinterEntry *entries, int earlier, LPCWSTR printer) {
  for (int i = 0; i < earlier; ++i)
    if (same(entries[i].installed_printer_name, printer)) return true;
  return false;
}

// The port is an http (or https) URL whose server is the entry's address.
bool UrlPortPrintsTo(LPCWSTR port, LPCWSTR address, bool secure) {
  WCHAR host[260] = {};
  URL_COMPONENTSW url{};
  url.dwStructSize = sizeof url;
  url.lpszHostName = host;
  url.dwHostNameLength = 260;
  if (!InternetCrackUrlW(port, 0, 0, &url)) return false;
  if (url.nScheme != (secure ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP)) return false;
  DWORD server = ResolveHostAddress(host);
  // The failure values are ruled out first; otherwise two names that cannot be resolved would
  // count as the same server.
  return server != 0 && server != 0xFFFFFFFF && server == ResolveHostAddress(address);
}

}  // namespace

// Goes through the valid INF components and, for each, the queues using its driver. The first
// queue whose port fits ends the search; an unknown connection type gives false.
bool IsInstalled(const DrvMang &manager, LONG connection_type, LPCWSTR address, const PrinterEntry *entries,
                 int earlier, WCHAR **installed_name) {
  DWORD column = OsTypeToColumn(GetOsType());
  int port_type = ConnectionPortType(connection_type, column);
  if (port_type < 0) return false;
  LPCWSTR expected = GetPortMonitorName(column, port_type);
  std::u16string p2p_info = column <= 1 ? WideText(TheSetupMang().port_info_file) : std::u16string();
  const ComponentSet &set = manager.GetCurrentComponentSet();
  for (int c = 0; c < set.component_count; ++c) {
    const DRVINI_COMPBASE *base = set.components[c].get();
    if (!base || !base->valid || base->kind != 0) continue;
    const auto &component = static_cast<const DRVINI_COMP_INF &>(*base);
    LTPrinterW *printers = nullptr;
    int ok = 0;
    LTgetPrintersInfoW(&printers, &ok);
    if (!printers) continue;
    // The list ends at the entry whose name is null; the port list below ends the same way.
    for (LTPrinterW *p = printers; p->PrinterName; ++p) {
      if (!same(p->DriverName, component.driver_name.c_str())) continue;
      LTPortW *ports = nullptr;
      LTgetPortNamesW(&ports);
      bool counts = false;
      for (LTPortW *port = ports; port && port->Name && !counts; ++port) {
        if (!same(port->Name, p->PortName)) continue;
        // On column 2 a port that carries no monitor name is accepted without comparing it.
        bool accepted = column == 2 && (!port->MonitorName || !*port->MonitorName);
        if (!accepted && !(expected && MonitorIs(port->MonitorName, expected))) continue;
        switch (connection_type) {
          case kConnSnmp:
          case kConnAddress:
            counts = LTisConnectedToW(port->Name, address, p2p_info.empty() ? nullptr : p2p_info.c_str()) &&
                     !TakenByEarlier(entries, earlier, p->PrinterName);
            break;
          case kConnHttp:
          case kConnHttps:
            counts = UrlPortPrintsTo(port->Name, address, connection_type == kConnHttps) &&
                     !TakenByEarlier(entries, earlier, p->PrinterName);
            break;
          // USB is matched by the port name in the first entry, not by the address argument, and
          // earlier entries are not consulted.
          case kConnUsb: counts = entries && same(port->Name, entries[0].address); break;
          default: counts = !TakenByEarlier(entries, earlier, p->PrinterName); break;
        }
      }
      LTfreePortNamesW(ports);
      if (counts) {
        // Copied before the list that holds the name is released.
        if (installed_name) *installed_name = DupText(p->PrinterName);
        LTfreePrintersInfoW(printers);
        return true;
      }
    }
    LTfreePrintersInfoW(printers);
  }
  return false;
}
