// Netbios over the host's interfaces: an adapter is an interface with a 6-byte hardware address that is not
// loopback; its adapter number is its interface index (those above MAX_LANA are not seen).
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <map>
#include <array>

#include "windows.h"
#include "win/netbios.h"

namespace {

// Adapter number -> hardware address, read afresh for every call.
std::map<int, std::array<UCHAR, 6>> HostAdapters() {
  std::map<int, std::array<UCHAR, 6>> out;
  ifaddrs *list = nullptr;
  // A failure looks like a machine without adapters: NCBENUM then lists none, and NCBRESET and
  // NCBASTAT answer NRC_BRIDGE.
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs *a = list; a; a = a->ifa_next) {
    // The AF_PACKET entry carries the hardware address; the same interface's IP entries are passed
    // over.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto *ll = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
    if (ll->sll_halen != 6 || ll->sll_ifindex <= 0 || ll->sll_ifindex > MAX_LANA) continue;
    std::array<UCHAR, 6> mac{};
    std::memcpy(mac.data(), ll->sll_addr, 6);
    out[ll->sll_ifindex] = mac;
  }
  freeifaddrs(list);
  return out;
}

// Stores the code in both result fields as well as returning it, so a caller may look at any of
// the three.
UCHAR Finish(PNCB ncb, UCHAR code) {
  ncb->ncb_retcode = code;
  ncb->ncb_cmd_cplt = code;
  return code;
}

}  // namespace

QVAPI UCHAR WINAPI Netbios(PNCB ncb) {
  if (!ncb) return NRC_ILLCMD;
  auto adapters = HostAdapters();
  switch (ncb->ncb_command) {
    case NCBENUM: {
      if (!ncb->ncb_buffer || ncb->ncb_length < 1) return Finish(ncb, NRC_BUFLEN);
      LANA_ENUM list{};
      for (const auto &[number, mac] : adapters) {
        (void)mac;
        if (list.length >= MAX_LANA) break;
        list.lana[list.length++] = static_cast<UCHAR>(number);
      }
      // Copies as much as fits, the count byte first. With 3 adapters and a 2-byte buffer, the
      // count 3 and one number are written and the result is NRC_BUFLEN, so the caller can work
      // out the 4 bytes it needs.
      size_t n = std::min<size_t>(ncb->ncb_length, 1u + list.length);
      std::memcpy(ncb->ncb_buffer, &list, n);
      return Finish(ncb, n < 1u + list.length ? NRC_BUFLEN : NRC_GOODRET);
    }
    case NCBRESET:
      // No state is held per adapter, so a reset only checks that the number exists.
      return Finish(ncb, adapters.count(ncb->ncb_lana_num) ? NRC_GOODRET : NRC_BRIDGE);
    case NCBASTAT: {
      auto it = adapters.find(ncb->ncb_lana_num);
      if (it == adapters.end()) return Finish(ncb, NRC_BRIDGE);
      if (!ncb->ncb_buffer || ncb->ncb_length < sizeof(ADAPTER_STATUS)) return Finish(ncb, NRC_BUFLEN);
      // Zeroed first, so fields not set below read as 0.
      ADAPTER_STATUS status{};
      std::memcpy(status.adapter_address, it->second.data(), 6);
      status.rev_major = 3;
      status.adapter_type = 0xFE;  // an Ethernet adapter
      std::memcpy(ncb->ncb_buffer, &status, sizeof status);
      return Finish(ncb, NRC_GOODRET);
    }
    default:
      return Finish(ncb, NRC_ILLCMD);
  }
}
