// Runs the printer search inside a network namespace and prints one line per record:
//   RECORD <4|6> <sender address> <name> <hardware address or -> <description length> <location>
// and "COUNT <n>" at the end.
//   drvsnmp_probe <IPv4 target>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <string>

#include "snmp/drv_snmp.h"

namespace {

std::string narrow(const WCHAR *text) {
  std::string out;
  for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out.empty() ? "-" : out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  DrvSNMP_PrinterInfo *found = nullptr;
  int n = DrvSNMP_SearchAllNets(&found, inet_addr(argv[1]));
  for (int i = 0; found && i < n; ++i) {
    const DrvSNMP_PrinterInfo &r = found[i];
    char text[64] = {};
    bool v6 = r.Sender.Family.sa_family == AF_INET6;
    WSADATA data;
    WSAStartup(0x0202, &data);
    if (v6)
      inet_ntop(AF_INET6, &r.Sender.V6.sin6_addr, text, sizeof text);
    else
      inet_ntop(AF_INET, &r.Sender.V4.sin_addr, text, sizeof text);
    WSACleanup();
    std::printf("RECORD %d %s %s %s %zu %s\n", v6 ? 6 : 4, text, narrow(r.DeviceName).c_str(),
                narrow(r.HardwareAddress).c_str(), std::u16string(r.Description).size(), narrow(r.Location).c_str());
  }
  std::printf("COUNT %d\n", n);
  DrvSNMP_FreeRecords(found);
  return 0;
}
