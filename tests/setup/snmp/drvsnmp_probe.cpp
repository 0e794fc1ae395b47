// Runs the printer discovery inside a network namespace and prints one line per record:
//   RECORD <4|6> <sender address> <name> <hardware address or -> <description length> <location>
// and "COUNT <n>" at the end. Forms:
//   drvsnmp_probe <IPv4 target>           the search of all local networks
//   drvsnmp_probe addr <IPv4 address>     one device from every local address
//   drvsnmp_probe bc <IPv4 or IPv6>       one socket address
//   drvsnmp_probe uc <first> <last>       an IPv4 range
//   drvsnmp_probe ask <IPv4 or IPv6>      one socket address, then the first record's IPP state, both font
//                                         lists and (IPv4) the duplex state:
//                                         "IPP <ipp> <ipps>", "PCL <fonts>", "PS <fonts>", "DUPLEX <n>"
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "snmp/drv_snmp.h"

namespace {

std::string narrow(const WCHAR *text) {
  std::string out;
  for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out.empty() ? "-" : out;
}

bool socket_address(const char *text, sockaddr_storage &out) {
  std::memset(&out, 0, sizeof out);
  auto &v4 = reinterpret_cast<sockaddr_in &>(out);
  auto &v6 = reinterpret_cast<sockaddr_in6 &>(out);
  if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return true;
  }
  if (inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return true;
  }
  return false;
}

void print_fonts(const char *what, const LONG *fonts) {
  std::printf("%s", what);
  for (int i = 0; i < 500 && fonts[i] != -1; ++i) std::printf(" %ld", static_cast<long>(fonts[i]));
  std::printf("\n");
}

void ask(DrvSNMP_PrinterInfo &r) {
  const bool v6 = r.Sender.Family.sa_family == AF_INET6;
  DrvSNMP_GetIPPSupport(&r);
  std::printf("IPP %u %u\n", static_cast<unsigned>(r.IppEnabled), static_cast<unsigned>(r.IppsEnabled));
  for (int pcl : {1, 0}) (v6 ? DrvSNMP_GetFontsV6 : DrvSNMP_GetFonts)(pcl, &r);
  print_fonts("PCL", r.PclFonts);
  print_fonts("PS", r.PsFonts);
  if (!v6) {
    DrvSNMP_GetVQInfo(&r);
    std::printf("DUPLEX %u\n", static_cast<unsigned>(r.DuplexState));
  }
}

}  // namespace

int main(int argc, char **argv) {
  WSADATA data;
  WSAStartup(0x0202, &data);
  DrvSNMP_PrinterInfo *found = nullptr;
  int n = 0;
  const std::string mode = argc > 1 ? argv[1] : "";
  sockaddr_storage address;
  if (argc == 2) {
    n = DrvSNMP_SearchAllNets(&found, inet_addr(argv[1]));
  } else if (argc == 3 && mode == "addr") {
    n = DrvSNMP_SearchAddrV4(&found, inet_addr(argv[2]));
  } else if (argc == 3 && (mode == "bc" || mode == "ask") && socket_address(argv[2], address)) {
    n = DrvSNMP_SearchBC(&found, reinterpret_cast<const sockaddr *>(&address));
  } else if (argc == 4 && mode == "uc") {
    n = DrvSNMP_SearchUC(&found, inet_addr(argv[2]), inet_addr(argv[3]));
  } else {
    return 2;
  }
  for (int i = 0; found && i < n; ++i) {
    const DrvSNMP_PrinterInfo &r = found[i];
    char text[64] = {};
    bool v6 = r.Sender.Family.sa_family == AF_INET6;
    if (v6)
      inet_ntop(AF_INET6, &r.Sender.V6.sin6_addr, text, sizeof text);
    else
      inet_ntop(AF_INET, &r.Sender.V4.sin_addr, text, sizeof text);
    std::printf("RECORD %d %s %s %s %zu %s\n", v6 ? 6 : 4, text, narrow(r.DeviceName).c_str(),
                narrow(r.HardwareAddress).c_str(), std::u16string(r.Description).size(), narrow(r.Location).c_str());
  }
  std::printf("COUNT %d\n", n);
  if (mode == "ask" && found && n > 0) ask(found[0]);
  DrvSNMP_FreeRecords(found);
  WSACleanup();
  return 0;
}
