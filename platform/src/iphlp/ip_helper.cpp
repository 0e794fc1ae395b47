// The IP helper over the host: the address table from the interface list, route rows through rtnetlink.
#include <errno.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "iphlpapi.h"

namespace {

std::vector<MIB_IPADDRROW> HostAddressRows() {
  std::vector<MIB_IPADDRROW> rows;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return rows;
  for (ifaddrs *a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    MIB_IPADDRROW row{};
    row.dwAddr = reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr;
    row.dwIndex = if_nametoindex(a->ifa_name);
    if (a->ifa_netmask) row.dwMask = reinterpret_cast<const sockaddr_in *>(a->ifa_netmask)->sin_addr.s_addr;
    row.dwBCastAddr = 1;  // Windows reports the broadcast address's low bit
    row.dwReasmSize = 65535;
    row.wType = 1;  // primary
    rows.push_back(row);
  }
  freeifaddrs(list);
  return rows;
}

void AddAttribute(std::vector<char> &message, unsigned short type, const void *data, size_t length) {
  size_t at = message.size();
  message.resize(at + RTA_SPACE(length));
  auto *rta = reinterpret_cast<rtattr *>(message.data() + at);
  rta->rta_type = type;
  rta->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
  std::memcpy(RTA_DATA(rta), data, length);
}

DWORD ErrnoToWin(int error) {
  switch (error) {
    case 0: return NO_ERROR;
    case EPERM:
    case EACCES: return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

DWORD WINAPI GetIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL order) {
  if (!size) return ERROR_INVALID_PARAMETER;
  std::vector<MIB_IPADDRROW> rows = HostAddressRows();
  if (order)
    std::sort(rows.begin(), rows.end(),
              [](const MIB_IPADDRROW &a, const MIB_IPADDRROW &b) { return ntohl(a.dwAddr) < ntohl(b.dwAddr); });
  ULONG needed = static_cast<ULONG>(offsetof(MIB_IPADDRTABLE, table) + sizeof(MIB_IPADDRROW) * std::max<size_t>(rows.size(), 1));
  if (!table || *size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  table->dwNumEntries = static_cast<DWORD>(rows.size());
  if (!rows.empty()) std::memcpy(table->table, rows.data(), rows.size() * sizeof(MIB_IPADDRROW));
  return NO_ERROR;
}

DWORD WINAPI SetIpForwardEntry(PMIB_IPFORWARDROW route) {
  if (!route) return ERROR_INVALID_PARAMETER;
  DWORD mask = ntohl(route->dwForwardMask);
  int prefix = __builtin_popcount(mask);
  if (prefix && (mask << prefix) != 0) return ERROR_INVALID_PARAMETER;  // not a contiguous mask
  std::vector<char> message(NLMSG_SPACE(sizeof(rtmsg)));
  auto *header = reinterpret_cast<nlmsghdr *>(message.data());
  header->nlmsg_type = RTM_NEWROUTE;
  header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_REPLACE;
  header->nlmsg_seq = 1;
  auto *rt = static_cast<rtmsg *>(NLMSG_DATA(header));
  rt->rtm_family = AF_INET;
  rt->rtm_dst_len = static_cast<unsigned char>(prefix);
  rt->rtm_table = RT_TABLE_MAIN;
  rt->rtm_protocol = RTPROT_STATIC;
  rt->rtm_type = RTN_UNICAST;
  // A direct route leaves through the interface itself; an indirect one through the next hop.
  bool direct = route->dwForwardType == MIB_IPROUTE_TYPE_DIRECT;
  rt->rtm_scope = direct ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE;
  DWORD dest = route->dwForwardDest, hop = route->dwForwardNextHop, index = route->dwForwardIfIndex;
  DWORD metric = route->dwForwardMetric1;
  AddAttribute(message, RTA_DST, &dest, sizeof dest);
  if (!direct) AddAttribute(message, RTA_GATEWAY, &hop, sizeof hop);
  AddAttribute(message, RTA_OIF, &index, sizeof index);
  AddAttribute(message, RTA_PRIORITY, &metric, sizeof metric);
  header = reinterpret_cast<nlmsghdr *>(message.data());
  header->nlmsg_len = static_cast<__u32>(message.size());

  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return ErrnoToWin(errno);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  int error = 0;
  if (sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0) {
    error = errno;
  } else {
    char answer[4096];
    ssize_t n = recv(fd, answer, sizeof answer, 0);
    if (n < 0) {
      error = errno;
    } else {
      auto *reply = reinterpret_cast<nlmsghdr *>(answer);
      if (NLMSG_OK(reply, static_cast<unsigned>(n)) && reply->nlmsg_type == NLMSG_ERROR)
        error = -static_cast<nlmsgerr *>(NLMSG_DATA(reply))->error;
      else
        error = EIO;
    }
  }
  close(fd);
  return ErrnoToWin(error);
}
