// The typed-address lookup, the printer URL check and the address change of a device at an automatic address.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/printer_address.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_ports.h"
#include "setuplib/lt_printers.h"
#include "snmp/drv_snmp.h"
#include "wininet.h"

namespace {

constexpr LPCWSTR kUrlCheckAgent = u"Mozilla/4.0 (compatible; MSIE 6.0)";

// The substr clamps to the text's length, so a text shorter than the prefix compares unequal
// instead of reading past its end. The comparison is case-sensitive.
bool StartsWith(LPCWSTR text, std::u16string_view prefix) { return std::u16string_view(text).substr(0, prefix.size()) == prefix; }

// These are the three certificate failures that the relaxed mode of GetStatus switches off, so a
// retry after one of them has a chance of an answer. Another failure, such as a refused
// connection, would only repeat.
bool IsCertificateError(DWORD error) {
  return error == ERROR_INTERNET_INVALID_CA || error == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
         error == ERROR_INTERNET_SEC_CERT_DATE_INVALID;
}

// One GET: the status code, 0 when no answer came; *error the failure's code.
DWORD GetStatus(HINTERNET session, const URL_COMPONENTSW &url, LPCWSTR user, LPCWSTR password, bool secure,
                bool relaxed, DWORD *error) {
  DWORD status = 0;
  *error = 0;
  HINTERNET connection =
      InternetConnectW(session, url.lpszHostName, url.nPort, user, password, INTERNET_SERVICE_HTTP, 0, 1);
  HINTERNET request = connection ? HttpOpenRequestW(connection, u"GET", url.lpszUrlPath, nullptr, nullptr, nullptr,
                                                    INTERNET_FLAG_EXISTING_CONNECT | (secure ? INTERNET_FLAG_SECURE : 0), 1)
                                 : nullptr;
  // The present flags are read first and the three ignore bits added to them, so that whatever is
  // already set on the request stays set. This has to happen before the send, which is when the
  // certificate is judged.
  if (request && relaxed) {
    DWORD flags = 0, size = sizeof flags;
    InternetQueryOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size);
    flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    InternetSetOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  // A send that brings back 404 or 401 still counts as a success here: the status is returned and
  // *error stays 0. Only a failed connect, open or send fills *error, and GetLastError is read
  // before the handles are closed because closing them may overwrite it.
  if (request && HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) status = 0;
  } else {
    *error = GetLastError();
  }
  if (request) InternetCloseHandle(request);
  if (connection) InternetCloseHandle(connection);
  return status;
}

// Packs the version so that it can be compared as one number: 5.0 gives 0x500, 5.1 gives 0x501 and
// 6.0 gives 0x600.
DWORD WindowsVersion() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExW(&v);
  return v.dwMajorVersion * 256 + v.dwMinorVersion;
}

// The device at the address text, asked over SNMP: the records found (null when none), or false when the text
// gave no address. *literal_v6 tells an IPv6 literal.
bool QueryDevice(const std::u16string &text, DrvSNMP_PrinterInfo **records, bool *literal_v6) {
  *records = nullptr;
  *literal_v6 = false;
  WinsockScope sockets;
  DWORD version = WindowsVersion();
  // Up to 5.0 the lookup is IPv4 only, through gethostbyname; later versions go on to getaddrinfo
  // below.
  if (version <= 0x500) {
    DWORD address = TextToIPv4(text.c_str());
    // Both 0 and 0xFFFFFFFF count as no address. The first test sends such a text on to the name
    // lookup, and the second gives up if the lookup brought nothing usable either.
    if (address == 0 || address == 0xFFFFFFFF) {
      std::string name = AnsiText(text, 1000);
      hostent *host = gethostbyname(name.c_str());
      if (host && host->h_addr_list && host->h_addr_list[0]) std::memcpy(&address, host->h_addr_list[0], 4);
    }
    if (address == 0 || address == 0xFFFFFFFF) return false;
    DrvSNMP_SearchAddrV4(records, address);
    return true;
  }
  std::string name = AnsiText(text, 256);
  sockaddr_storage found{};
  bool have = false;
  // Takes the first answer only and touches found and have only on success, so a failed attempt
  // leaves the way open for the next one. The copy is bounded by the size of found.
  auto lookup = [&](int family, int flags) {
    ADDRINFOA hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    PADDRINFOA answer = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &answer) == 0 && answer && answer->ai_addr) {
      std::memcpy(&found, answer->ai_addr, std::min(sizeof found, static_cast<size_t>(answer->ai_addrlen)));
      have = true;
    }
    if (answer) freeaddrinfo(answer);
  };
  bool vista = version >= 0x600;
  // The order matters: the text is tried as a numeric address in both families before a name
  // lookup is made, and IPv4 goes before IPv6 each time. IPv6 is tried from version 6.0 on.
  // *literal_v6 is set only by the numeric IPv6 attempt, so a host name that resolves to IPv6
  // leaves it false.
  lookup(AF_INET, AI_NUMERICHOST);
  if (!have && vista) {
    lookup(AF_INET6, AI_NUMERICHOST);
    *literal_v6 = have;
  }
  if (!have) lookup(AF_INET, 0);
  if (!have && vista) lookup(AF_INET6, 0);
  if (!have || (found.ss_family != AF_INET && found.ss_family != AF_INET6)) return false;
  DrvSNMP_SearchBC(records, reinterpret_cast<const sockaddr *>(&found));
  return true;
}

// The device name wins over the description, and the description becomes the printer name only
// when use_sys_desc is 1. With both empty nothing is set, and ResolvePrinterHost then falls back
// to the component set's name for display.
void SetNames(PrinterEntry &e, const SetupMang &setup) {
  if (e.device_name && *e.device_name) {
    e.display_name = DupText(e.device_name);
    e.printer_name = TruncateDbcsName(e.device_name, 31);
    e.short_printer_name = TruncateDbcsName(e.device_name, 15);
  } else if (e.description && *e.description) {
    e.display_name = DupText(e.description);
    if (setup.use_sys_desc == 1) e.printer_name = TruncateDbcsName(e.description, 31);
  }
}

}  // namespace

// Returns 1 only when a GET of the URL ends in status 200. A null or unparsable URL, a missing
// session, any other status and no answer at all give 0.
int CheckHttpPrinterUrl(LPCWSTR url_text) {
  if (!url_text) return 0;
  WCHAR scheme[32] = {}, host[260] = {}, path[2048] = {}, user[260] = {}, password[260] = {};
  URL_COMPONENTSW url{};
  // The lengths are in characters and tell InternetCrackUrlW to copy each part into the buffers
  // above. A part that does not fit makes the call fail, and the URL is refused.
  url.dwStructSize = sizeof url;
  url.lpszScheme = scheme;
  url.dwSchemeLength = 32;
  url.lpszHostName = host;
  url.dwHostNameLength = 260;
  url.lpszUrlPath = path;
  url.dwUrlPathLength = 2048;
  url.lpszUserName = user;
  url.dwUserNameLength = 260;
  url.lpszPassword = password;
  url.dwPasswordLength = 260;
  if (!InternetCrackUrlW(url_text, 0, 0, &url)) return 0;
  if (std::u16string_view(path) == u"/") return 0;
  HINTERNET session = InternetOpenW(kUrlCheckAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_DONT_CACHE);
  if (!session) return 0;
  bool secure = StartsWith(url_text, u"https");
  bool login = user[0] != 0;
  DWORD error = 0, status;
  if (secure && login) {
    // The login goes only to a peer whose certificate holds; a printer's own certificate is still accepted,
    // then without the login.
    status = GetStatus(session, url, user, password, true, false, &error);
    // The retry needs both no status and a certificate error. A 401 from the first GET, for
    // example, is final.
    if (!status && IsCertificateError(error)) status = GetStatus(session, url, nullptr, nullptr, true, true, &error);
  } else {
    // The flag secure is passed twice, the second time as relaxed: an https URL without a login
    // ignores certificate errors on its first GET, and an http URL sets no such flags.
    status = GetStatus(session, url, login ? user : nullptr, login ? password : nullptr, secure, secure, &error);
  }
  InternetCloseHandle(session);
  return status == 200 ? 1 : 0;
}

// The result and *status must be read together. Null with -1 means the text led nowhere, and null
// with -2 that a device answered but the current set does not support it. An entry with -1 means
// the address resolved but no device answered; an entry with 0 is a full success. The caller owns
// the entry.
PrinterEntry *ResolvePrinterHost(DrvMang &manager, LPCWSTR text_in, int *status) {
  *status = -1;
  if (!text_in || !*text_in) return nullptr;
  const SetupMang &setup = TheSetupMang();
  // 259 characters plus the terminator fill the 260-character buffers used for addresses here.
  std::u16string text(std::u16string_view(text_in).substr(0, 259));
  LONG type = 0;
  PRINTER_INFO_2A *shared = nullptr;
  bool existing_port = false;
  if (StartsWith(text.c_str(), u"\\\\")) {
    std::string unc = AnsiText(text, 1000);
    BYTE *buffer = nullptr;
    if (LTgetSharedPrinterInfoA(unc.c_str(), &shared, &buffer) && shared) {
      type = kConnShared;
      // The entries borrow the record; its buffer lives for the run.
      static std::vector<std::unique_ptr<BYTE, decltype(&std::free)>> kept;
      kept.emplace_back(buffer, &std::free);
    } else {
      std::free(buffer);
      return nullptr;
    }
  } else if (StartsWith(text.c_str(), u"http:")) {
    if (!CheckHttpPrinterUrl(text.c_str())) return nullptr;
    type = kConnHttp;
  } else if (StartsWith(text.c_str(), u"https:")) {
    if (!CheckHttpPrinterUrl(text.c_str())) return nullptr;
    type = kConnHttps;
  } else {
    LTPortW *ports = nullptr;
    LTgetPortNamesW(&ports);
    for (LTPortW *p = ports; p && p->Name; ++p) {
      // A text that equals a port name takes one of two ways. A local port settles the type, and
      // no device is asked. A network port has its name replaced by the address behind it and
      // leaves type at 0, so the SNMP query below runs on that address. If no address can be
      // found, the port name itself is looked up as a host.
      if (text != p->Name) continue;
      if (!p->Network) {
        type = kConnPort;
      } else {
        WCHAR address[260] = {};
        std::u16string info = WideText(setup.port_info_file);
        if (LTconnectedAddrW(p->Name, address, info.empty() ? nullptr : info.c_str())) {
          text = address;
          existing_port = true;
        }
      }
      break;
    }
    LTfreePortNamesW(ports);
  }

  DrvSNMP_PrinterInfo *records = nullptr;
  bool literal_v6 = false;
  if (type == 0) {
    if (!QueryDevice(text, &records, &literal_v6)) return nullptr;
    // No records means that nobody answered, which is not the same as an unsupported device: the
    // test is skipped and an entry is still made.
    if (records && !MatchSnmpId(manager.GetCurrentComponentSet(), records[0].DeviceType)) {
      DrvSNMP_FreeRecords(records);
      *status = -2;
      return nullptr;
    }
    type = kConnAddress;
  }

  auto *e = new PrinterEntry;
  e->owner = &manager;
  e->connection_type = type;
  e->address = DupText(text.c_str());
  e->shared_info = shared;
  e->existing_port = existing_port;
  // Records exist only for an address entry, so HTTP and HTTPS entries take the branch with empty
  // texts. Shared and local port entries skip the block altogether.
  if (type == kConnAddress || type == kConnHttp || type == kConnHttps) {
    if (records) {
      const DrvSNMP_PrinterInfo &r = records[0];
      e->device_name = DupText(r.DeviceName);
      e->description = DupText(r.Description);
      e->location = DupText(r.Location);
      if (setup.auto_ip) e->auto_ip = r.Flags != 0;
      if (setup.IsProtocolSupported(kProtoIpp | kProtoIpps)) e->ipp_capability = r.IppsEnabled ? 2 : r.IppEnabled ? 1 : 0;
      if (r.Sender.Family.sa_family == AF_INET) {
        e->ipv4 = r.Sender.V4.sin_addr.s_addr;
      } else {
        std::memcpy(e->ipv6, &r.Sender.V6.sin6_addr, 16);
        if (literal_v6) {
          sockaddr_in6 at = r.Sender.V6;
          // With a port set, WSAAddressToStringW would write "[address]:port"; zero leaves the
          // plain address. If formatting fails, the typed text stays as the address.
          at.sin6_port = 0;
          WCHAR formatted[256];
          DWORD n = 256;
          if (WSAAddressToStringW(reinterpret_cast<sockaddr *>(&at), sizeof at, nullptr, formatted, &n) == 0) {
            FreeText(e->address);
            e->address = DupText(formatted);
          }
        }
      }
    } else {
      e->device_name = DupText(u"");
      e->description = DupText(u"");
      e->location = DupText(u"");
    }
    SetNames(*e, setup);
    e->duplex = 1;
  }
  if (!e->display_name) e->display_name = DupText(manager.GetCurrentComponentSet().name.c_str());
  *status = records || type != kConnAddress ? 0 : -1;
  DrvSNMP_FreeRecords(records);
  return e;
}

// The new values are sent to the address the entry holds now. Nothing is sent unless
// SetAutoIPRoute succeeds first.
int SetIPAddress(const PrinterEntry &entry, LPCWSTR address, LPCWSTR mask, LPCWSTR gateway) {
  if (!SetAutoIPRoute()) return 0;
  return DrvSNMP_SetIPAddress(entry.ipv4, TextToIPv4(address), TextToIPv4(mask), TextToIPv4(gateway)) ? 1 : 0;
}
