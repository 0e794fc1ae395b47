/*
 * Converts between dotted text and IPv4 numbers, shortens names to a byte limit, and works out the
 * route for automatic addresses. Addresses stay in network byte order throughout, so values from
 * the parser, the interface table and the host lookup can be compared and masked without
 * conversion. SetAutoIPRoute gets the machine's own address from GetHostAddr and passes it to
 * AddIpRoute, which checks it against the interface table before filling the route row.
 */
#include "engine/printer_address.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ansi_text.h"
#include "winsock2.h"

WinsockScope::WinsockScope() {
  WSADATA data;
  started_ = WSAStartup(0x0202, &data) == 0;
}

WinsockScope::~WinsockScope() {
  // WSACleanup must match a successful WSAStartup; after a failed start it would undo a count that
  // this object never added.
  if (started_) WSACleanup();
}

DWORD TextToIPv4(LPCWSTR text) {
  std::string ansi = AnsiText(text ? text : u"", 100);
  return inet_addr(ansi.c_str());
}

LPWSTR FormatIPv4(DWORD address, LPWSTR out) {
  // Network order puts the first octet at the lowest address, so the bytes are printed in memory
  // order.
  const auto *b = reinterpret_cast<const BYTE *>(&address);
  std::string text = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                     std::to_string(b[3]);
  for (size_t i = 0; i <= text.size(); ++i) out[i] = static_cast<WCHAR>(text.c_str()[i]);
  return out;
}

namespace {

// Bytes the character at text[i] (one or two UTF-16 units) takes in the ANSI code page; a character without
// an ANSI form is written as one default character.
int AnsiBytesOf(LPCWSTR text, size_t i, size_t *units) {
  *units = (text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ? 2 : 1;
  char bytes[8];
  int n = WideCharToMultiByte(CP_ACP, 0, text + i, static_cast<int>(*units), bytes, sizeof bytes, nullptr, nullptr);
  return n > 0 ? n : 1;
}

}  // namespace

WCHAR *TruncateDbcsName(LPCWSTR text, int n) {
  if (!text) return nullptr;
  std::u16string_view source(text);
  size_t total = 0, cut = source.size();
  bool cut_found = false;
  for (size_t i = 0; i < source.size();) {
    size_t units = 1;
    int bytes = AnsiBytesOf(text, i, &units);
    // The cut is fixed at the first character that would pass the limit, while the loop runs on to
    // get the full length. With n = 5 and characters of 1, 1, 2 and 2 bytes, the total is 4 before
    // the last one, 4 + 2 exceeds 5, and three characters are kept.
    if (!cut_found && total + static_cast<size_t>(bytes) > static_cast<size_t>(n)) {
      cut = i;
      cut_found = true;
    }
    total += static_cast<size_t>(bytes);
    i += units;
  }
  if (total < static_cast<size_t>(n)) return DupText(text);
  std::u16string out(source.substr(0, cut));
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return DupText(out.c_str());
}

int GetIpAddrTableAlloc(MIB_IPADDRTABLE **table) {
  *table = nullptr;
  ULONG size = 0;
  // The first call only asks for the size. If the table grows before the second call, that call
  // fails and the answer is 0.
  if (GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || !size) return 0;
  auto *t = static_cast<MIB_IPADDRTABLE *>(std::malloc(size));
  if (!t) return 0;
  if (GetIpAddrTable(t, &size, FALSE) != NO_ERROR) {
    std::free(t);
    return 0;
  }
  *table = t;
  return 1;
}

int InterfaceIpToIndexAndMask(const MIB_IPADDRTABLE *table, LPCWSTR address, DWORD *index, DWORD *mask) {
  if (!table) return 0;
  DWORD wanted = TextToIPv4(address);
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    if (table->table[i].dwAddr != wanted) continue;
    *index = table->table[i].dwIndex;
    *mask = table->table[i].dwMask;
    return 1;
  }
  return 0;
}

int AddIpRoute(LPCWSTR destination, LPCWSTR mask, LPCWSTR gateway, LPCWSTR interface_address, DWORD metric) {
  if (!destination || !mask || !gateway) return 0;
  DWORD dest = TextToIPv4(destination);
  if (dest == 0xFFFFFFFF) return 0;
  DWORD m = TextToIPv4(mask);
  if (m == 0xFFFFFFFF && std::u16string_view(mask) != u"255.255.255.255") return 0;
  DWORD hop = TextToIPv4(gateway);
  if (hop == 0xFFFFFFFF) return 0;
  if ((dest & m) != dest) return 0;
  DWORD local = TextToIPv4(interface_address);
  if (!interface_address || local == 0xFFFFFFFF) return 0;
  MIB_IPADDRTABLE *table = nullptr;
  if (!GetIpAddrTableAlloc(&table)) return 0;
  DWORD index = 0, if_mask = 0;
  int found = InterfaceIpToIndexAndMask(table, interface_address, &index, &if_mask);
  std::free(table);
  // The gateway must lie in the subnet of the chosen interface, judged by the mask from the table.
  if (!found || (hop & if_mask) != (local & if_mask)) return 0;
  MIB_IPFORWARDROW row{};
  row.dwForwardDest = dest;
  row.dwForwardMask = m;
  row.dwForwardPolicy = 0;
  row.dwForwardNextHop = hop;
  row.dwForwardIfIndex = index;
  row.dwForwardType = MIB_IPROUTE_TYPE_DIRECT;
  row.dwForwardProto = PROTO_IP_NT_AUTOSTATIC;
  row.dwForwardMetric1 = metric;
  row.dwForwardMetric2 = row.dwForwardMetric3 = row.dwForwardMetric4 = MIB_IPROUTE_METRIC_UNUSED;
  row.dwForwardMetric5 = 0;
  return SetIpForwardEntry(&row) == NO_ERROR ? 1 : 0;
}

int GetHostAddr(LPWSTR out) {
  // Must stay alive until the address is copied out, as both name calls need Windows Sockets
  // started.
  WinsockScope sockets;
  char name[1024] = {};
  if (gethostname(name, sizeof name) != 0) return 0;
  hostent *host = gethostbyname(name);
  if (!host || !host->h_addr_list || !host->h_addr_list[0]) return 0;
  DWORD address;
  std::memcpy(&address, host->h_addr_list[0], sizeof address);
  FormatIPv4(address, out);
  return 1;
}

int SetAutoIPRoute() {
  WCHAR local[32] = {};
  if (!GetHostAddr(local)) return 0;
  // The local address serves as gateway and as interface, so the subnet check in AddIpRoute holds
  // by itself.
  return AddIpRoute(u"169.254.0.0", u"255.255.0.0", local, local, 1);
}
