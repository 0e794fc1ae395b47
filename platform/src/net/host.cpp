// Host BSD socket calls behind the Windows Sockets layer. Windows and Linux share the byte layout of
// sockaddr_in and sockaddr_in6; only the IPv6 family number (23 against 10) and the option numbers differ.
#include "net/host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace qv::net::host {
namespace {

// Takes socket arguments in Windows form, makes the matching Linux call and hands the result back.
// Addresses coming in go through to_host_addr before bind, connect or sendto, and addresses going
// out go through to_win_addr. Options are found in one table that gives the host numbers and the
// way the value is converted. Name lookups take one of two paths: the machine's own name is
// answered from its interfaces, anything else goes to getaddrinfo. Nothing is remembered between
// calls; the socket calls fail with -1 and errno, while resolve returns Windows error numbers.
constexpr int kWinInet6 = 23;
constexpr int kWinSolSocket = 0xffff;
constexpr int kWinIpprotoIp = 0;
constexpr int kWinIpprotoIpv6 = 41;
constexpr int kWinIpprotoTcp = 6;

// Only IPv6 is renumbered. 0 (unspecified) and 2 (IPv4) mean the same on both sides and pass
// through, as does an unknown number, which is left for the system call to judge.
int to_host_family(int win) { return win == kWinInet6 ? AF_INET6 : win; }
int to_win_family(int host) { return host == AF_INET6 ? kWinInet6 : host; }

bool to_host_addr(const void *win, int len, sockaddr_storage &out, socklen_t &out_len) {
  if (!win || len < 2) return false;
  uint16_t family;
  // memcpy is used because the caller's buffer need not be aligned; both address layouts start
  // with the two family bytes.
  std::memcpy(&family, win, 2);
  std::memset(&out, 0, sizeof out);
  // A longer length is accepted: a caller that passes the size of a large storage struct still has
  // just the 16 bytes of sockaddr_in copied, and out_len carries that exact size to the kernel.
  if (family == AF_INET && len >= static_cast<int>(sizeof(sockaddr_in))) {
    std::memcpy(&out, win, sizeof(sockaddr_in));
    out.ss_family = AF_INET;
    out_len = sizeof(sockaddr_in);
    return true;
  }
  if (family == kWinInet6 && len >= static_cast<int>(sizeof(sockaddr_in6))) {
    std::memcpy(&out, win, sizeof(sockaddr_in6));
    // The copied bytes still hold 23 here, so the family must be overwritten before the kernel
    // sees the address.
    out.ss_family = AF_INET6;
    out_len = sizeof(sockaddr_in6);
    return true;
  }
  // Two cases end here: a known family with too short a length, such as 23 with 16 bytes where
  // sockaddr_in6 needs 28, gives EFAULT, and a family that is not translated gives EAFNOSUPPORT.
  errno = family == AF_INET || family == kWinInet6 ? EFAULT : EAFNOSUPPORT;
  return false;
}

// Copies a host address out in Windows form; *len is the room on entry and the size on return.
bool to_win_addr(const sockaddr_storage &host, void *win, int *len) {
  int size = host.ss_family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6)) : static_cast<int>(sizeof(sockaddr_in));
  // A null pointer means the caller does not want the address, so this counts as success.
  if (!win || !len) return true;
  // Too little room fails before anything is written, and *len keeps the caller's value.
  if (*len < size) {
    errno = EFAULT;
    return false;
  }
  std::memcpy(win, &host, size);
  uint16_t family = static_cast<uint16_t>(to_win_family(host.ss_family));
  std::memcpy(win, &family, 2);
  *len = size;
  return true;
}

// Carries over the three bits it knows and drops the rest, so a Windows bit cannot reach the
// kernel and be read there with its Linux meaning.
int host_flags(int win) {
  int flags = 0;
  if (win & 0x1) flags |= MSG_OOB;
  if (win & 0x2) flags |= MSG_PEEK;
  if (win & 0x4) flags |= MSG_DONTROUTE;
  return flags;
}

// One row pairs a Windows level and name with the host's. The kind tells set_option and get_option
// how to treat the value: kInt goes through an int, kTimeout between milliseconds and a timeval,
// and kRaw is passed on as bytes.
struct OptionName {
  int win_level, win_name, level, name;
  enum Kind { kInt, kTimeout, kRaw, kByte } kind;
};
// Level and name must be matched together, because numbers repeat between levels: name 4 is
// SO_REUSEADDR at 0xffff, IP_TTL at 0 and the hop limit at 41. An option without a row is refused
// with ENOPROTOOPT, so supporting a new one starts with a row here.
constexpr OptionName kOptions[] = {
    {kWinSolSocket, 0x0004, SOL_SOCKET, SO_REUSEADDR, OptionName::kInt},
    {kWinSolSocket, 0x0008, SOL_SOCKET, SO_KEEPALIVE, OptionName::kInt},
    {kWinSolSocket, 0x0020, SOL_SOCKET, SO_BROADCAST, OptionName::kInt},
    {kWinSolSocket, 0x1001, SOL_SOCKET, SO_SNDBUF, OptionName::kInt},
    {kWinSolSocket, 0x1002, SOL_SOCKET, SO_RCVBUF, OptionName::kInt},
    {kWinSolSocket, 0x1005, SOL_SOCKET, SO_SNDTIMEO, OptionName::kTimeout},
    {kWinSolSocket, 0x1006, SOL_SOCKET, SO_RCVTIMEO, OptionName::kTimeout},
    {kWinSolSocket, 0x1007, SOL_SOCKET, SO_ERROR, OptionName::kInt},
    {kWinSolSocket, 0x1008, SOL_SOCKET, SO_TYPE, OptionName::kInt},
    {kWinIpprotoIp, 4, IPPROTO_IP, IP_TTL, OptionName::kInt},
    {kWinIpprotoIp, 9, IPPROTO_IP, IP_MULTICAST_IF, OptionName::kRaw},
    {kWinIpprotoIp, 10, IPPROTO_IP, IP_MULTICAST_TTL, OptionName::kInt},
    {kWinIpprotoIp, 11, IPPROTO_IP, IP_MULTICAST_LOOP, OptionName::kInt},
    {kWinIpprotoIp, 12, IPPROTO_IP, IP_ADD_MEMBERSHIP, OptionName::kRaw},
    {kWinIpprotoIp, 13, IPPROTO_IP, IP_DROP_MEMBERSHIP, OptionName::kRaw},
    {kWinIpprotoIpv6, 4, IPPROTO_IPV6, IPV6_UNICAST_HOPS, OptionName::kInt},
    {kWinIpprotoIpv6, 9, IPPROTO_IPV6, IPV6_MULTICAST_IF, OptionName::kInt},
    {kWinIpprotoIpv6, 10, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, OptionName::kInt},
    {kWinIpprotoIpv6, 11, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, OptionName::kInt},
    {kWinIpprotoIpv6, 12, IPPROTO_IPV6, IPV6_JOIN_GROUP, OptionName::kRaw},
    {kWinIpprotoIpv6, 13, IPPROTO_IPV6, IPV6_LEAVE_GROUP, OptionName::kRaw},
    {kWinIpprotoIpv6, 27, IPPROTO_IPV6, IPV6_V6ONLY, OptionName::kInt},
    {kWinIpprotoTcp, 1, IPPROTO_TCP, 1 /* TCP_NODELAY */, OptionName::kInt},
};

const OptionName *find_option(int level, int name) {
  for (const auto &o : kOptions)
    if (o.win_level == level && o.win_name == name) return &o;
  return nullptr;
}

// Windows takes an int option from 1 to 4 bytes (a BOOL, a DWORD, sometimes a single byte).
int read_int_option(const void *value, int len) {
  if (len >= 4) {
    int v;
    std::memcpy(&v, value, 4);
    return v;
  }
  // Two bytes are read as signed, so 0xffff becomes -1.
  if (len == 2) {
    int16_t v;
    std::memcpy(&v, value, 2);
    return v;
  }
  // Lengths 1 and 3 end up here and give the first byte, unsigned: 0xff becomes 255. The caller
  // must already have ruled out a null value and a length below 1, as set_option does.
  return *static_cast<const uint8_t *>(value);
}

}  // namespace

// SOCK_CLOEXEC closes the descriptor on exec, so a program started from this process does not
// inherit it.
int open_socket(int win_family, int type, int protocol) {
  return ::socket(to_host_family(win_family), type | SOCK_CLOEXEC, protocol);
}

int close_socket(int fd) { return ::close(fd); }

int bind_to(int fd, const void *win_addr, int len) {
  sockaddr_storage a;
  socklen_t n;
  if (!to_host_addr(win_addr, len, a, n)) return -1;
  return ::bind(fd, reinterpret_cast<sockaddr *>(&a), n);
}

int connect_to(int fd, const void *win_addr, int len) {
  sockaddr_storage a;
  socklen_t n;
  if (!to_host_addr(win_addr, len, a, n)) return -1;
  return ::connect(fd, reinterpret_cast<sockaddr *>(&a), n);
}

long send_to(int fd, const void *buf, size_t len, int win_flags, const void *win_addr, int addr_len) {
  // Without MSG_NOSIGNAL, sending on a stream whose other end has closed would raise SIGPIPE,
  // which by default ends the process; with it the call just fails.
  int flags = host_flags(win_flags) | MSG_NOSIGNAL;
  if (!win_addr) return ::send(fd, buf, len, flags);
  sockaddr_storage a;
  socklen_t n;
  if (!to_host_addr(win_addr, addr_len, a, n)) return -1;
  return ::sendto(fd, buf, len, flags, reinterpret_cast<sockaddr *>(&a), n);
}

// recvmsg is used because its msg_flags tell whether a datagram was cut short. `truncated` is
// written once data has been received and must not be null.
long receive_from(int fd, void *buf, size_t len, int win_flags, void *win_addr, int *addr_len, bool *truncated) {
  sockaddr_storage a{};
  iovec iov{buf, len};
  msghdr msg{};
  msg.msg_name = &a;
  msg.msg_namelen = sizeof a;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  long n = ::recvmsg(fd, &msg, host_flags(win_flags));
  // EAGAIN has two causes, told apart by the descriptor's flags. With O_NONBLOCK set it means no
  // data yet and is kept; without it, the receive time-out has run out.
  if (n < 0) {
    // A blocking socket that gives up after its receive time-out: Windows says WSAETIMEDOUT.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && !(::fcntl(fd, F_GETFL) & O_NONBLOCK)) errno = ETIMEDOUT;
    return -1;
  }
  *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
  // A msg_namelen of 0 means the kernel gave no sender, as on a connected stream socket, and the
  // caller's address is then left alone.
  if (win_addr && addr_len && msg.msg_namelen > 0 && !to_win_addr(a, win_addr, addr_len)) return -1;
  return n;
}

int set_option(int fd, int win_level, int win_name, const void *value, int len) {
  const OptionName *o = find_option(win_level, win_name);
  if (!o) {
    errno = ENOPROTOOPT;
    return -1;
  }
  if (!value || len <= 0) {
    errno = EFAULT;
    return -1;
  }
  switch (o->kind) {
    case OptionName::kTimeout: {
      // Windows gives milliseconds in a DWORD; 0 means no time-out.
      int ms = read_int_option(value, len);
      // Splits the milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. A value
      // of 0 gives a zero timeval, which Linux also takes as no time-out.
      timeval tv{ms / 1000, (ms % 1000) * 1000};
      return ::setsockopt(fd, o->level, o->name, &tv, sizeof tv);
    }
    case OptionName::kInt:
    case OptionName::kByte: {
      int v = read_int_option(value, len);
      return ::setsockopt(fd, o->level, o->name, &v, sizeof v);
    }
    case OptionName::kRaw:
      // The structure goes to the kernel byte for byte with the caller's own length, so the kernel
      // does the size check.
      return ::setsockopt(fd, o->level, o->name, value, static_cast<socklen_t>(len));
  }
  return -1;
}

int get_option(int fd, int win_level, int win_name, void *value, int *len) {
  const OptionName *o = find_option(win_level, win_name);
  if (!o) {
    errno = ENOPROTOOPT;
    return -1;
  }
  // Four bytes of room are required whatever the kind, since the int and time-out paths below
  // write exactly four.
  if (!value || !len || *len < 4) {
    errno = EFAULT;
    return -1;
  }
  if (o->kind == OptionName::kTimeout) {
    timeval tv{};
    socklen_t n = sizeof tv;
    if (::getsockopt(fd, o->level, o->name, &tv, &n) < 0) return -1;
    // The reverse of set_option: 2 s and 500000 microseconds come back as 2500. A remainder under
    // a millisecond is dropped.
    int ms = static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    std::memcpy(value, &ms, 4);
    *len = 4;
    return 0;
  }
  if (o->kind == OptionName::kRaw) {
    socklen_t n = static_cast<socklen_t>(*len);
    if (::getsockopt(fd, o->level, o->name, value, &n) < 0) return -1;
    *len = static_cast<int>(n);
    return 0;
  }
  int v = 0;
  socklen_t n = sizeof v;
  if (::getsockopt(fd, o->level, o->name, &v, &n) < 0) return -1;
  // Keeps the low four bits, which hold the socket kind (1 for stream, 2 for datagram). The level
  // is tested too because option numbers are unique only within a level.
  if (o->name == SO_TYPE && o->level == SOL_SOCKET) v &= 0xf;
  std::memcpy(value, &v, 4);
  *len = 4;
  return 0;
}

int local_name(int fd, void *win_addr, int *len) {
  // The storage is large enough for either family, so the kernel's answer is not cut; to_win_addr
  // then checks the caller's room.
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) < 0) return -1;
  return to_win_addr(a, win_addr, len) ? 0 : -1;
}

int set_nonblocking(int fd, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes and the other status flags
  // survive.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

int pending_bytes(int fd, unsigned *count) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) < 0) return -1;
  *count = static_cast<unsigned>(n);
  return 0;
}

// fds is built with one entry per item in the same order, so index k links the two when results
// are written back. The return value counts items, not events: an item both readable and writable
// adds one.
int wait_for(std::vector<WaitItem> &items, int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(items.size());
  for (const auto &i : items) {
    short ev = 0;
    if (i.read) ev |= POLLIN;
    if (i.write) ev |= POLLOUT;
    if (i.except) ev |= POLLPRI;
    fds.push_back({i.fd, ev, 0});
  }
  int r;
  // A signal that interrupts poll is not an error for the caller, so the wait is taken up again.
  do {
    r = ::poll(fds.data(), fds.size(), timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  int ready = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    // poll marks a descriptor that is not open in revents instead of failing. Here one such
    // descriptor fails the whole wait, as a Windows select does with WSAENOTSOCK.
    if (fds[k].revents & POLLNVAL) {
      errno = ENOTSOCK;
      return -1;
    }
    auto &i = items[k];
    // A hang-up or error counts as readable, because a receive would then return at once. poll
    // reports both unasked, so i.read must be tested as well.
    i.readable = i.read && (fds[k].revents & (POLLIN | POLLHUP | POLLERR));
    i.writable = i.write && (fds[k].revents & POLLOUT);
    i.failed = i.except && (fds[k].revents & POLLPRI);
    if (i.readable || i.writable || i.failed) ++ready;
  }
  return ready;
}

namespace {

// The comparison ignores case. One byte less than the buffer is offered to gethostname, so the
// zeroed last byte ends the string. A null or empty node is not the own name.
bool is_own_host_name(const char *node) {
  char name[256] = {};
  return node && node[0] && gethostname(name, sizeof name - 1) == 0 && strcasecmp(node, name) == 0;
}

// Windows resolves the computer's own name to the addresses of its interfaces that are up (link-local IPv6
// ones with their zone), loopback only when there is nothing else. The hosts file's 127.0.1.1 would leave a
// program that walks its local addresses with nothing to bind.
int resolve_own_addresses(const char *service, int flags, int win_family, int socktype, int protocol,
                          std::vector<Resolved> &out) {
  uint16_t port = 0;
  if (service && *service) {
    std::vector<Resolved> ports;
    // Uses resolve itself to turn the service into a port. The null node cannot match the own host
    // name, so the call does not come back here.
    if (int r = resolve(nullptr, service, flags | 0x01, AF_INET, socktype, protocol, ports)) return r;
    // Bytes 2 and 3 of a socket address hold the port in network order, and it is stored below in
    // that same order, so nothing is swapped. front() is valid because resolve returns 0 only with
    // at least one result.
    std::memcpy(&port, ports.front().addr.data() + 2, 2);
  }
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return 11003;
  int host_family = to_host_family(win_family);
  std::vector<Resolved> loopback;
  for (ifaddrs *a = list; a; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP)) continue;
    int family = a->ifa_addr->sa_family;
    if ((family != AF_INET && family != AF_INET6) || (host_family != AF_UNSPEC && family != host_family)) continue;
    sockaddr_storage s{};
    std::memcpy(&s, a->ifa_addr, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    if (family == AF_INET) {
      reinterpret_cast<sockaddr_in &>(s).sin_port = port;
    } else {
      auto &v6 = reinterpret_cast<sockaddr_in6 &>(s);
      v6.sin6_port = port;
      if (IN6_IS_ADDR_LINKLOCAL(&v6.sin6_addr)) v6.sin6_scope_id = if_nametoindex(a->ifa_name);
    }
    Resolved res{to_win_family(family), socktype, protocol, {}, 0, ""};
    int len = static_cast<int>(res.addr.size());
    if (!to_win_addr(s, res.addr.data(), &len)) continue;
    res.addr_len = len;
    (a->ifa_flags & IFF_LOOPBACK ? loopback : out).push_back(res);
  }
  freeifaddrs(list);
  // Both this test and the return value look at the whole of `out`, so the caller must pass it in
  // empty.
  if (out.empty()) out = loopback;
  return out.empty() ? 11001 : 0;
}

}  // namespace

int resolve(const char *node, const char *service, int flags, int win_family, int socktype, int protocol,
            std::vector<Resolved> &out) {
  // With the numeric-only flag (0x04) names may not be looked up, so even the own name goes on to
  // getaddrinfo, which refuses it.
  if (!(flags & 0x04) && is_own_host_name(node))
    return resolve_own_addresses(service, flags, win_family, socktype, protocol, out);
  addrinfo hints{};
  hints.ai_flags = (flags & 0x01 ? AI_PASSIVE : 0) | (flags & 0x02 ? AI_CANONNAME : 0) |
                   (flags & 0x04 ? AI_NUMERICHOST : 0) | (flags & 0x08 ? AI_NUMERICSERV : 0);
  hints.ai_family = to_host_family(win_family);
  hints.ai_socktype = socktype;
  hints.ai_protocol = protocol;
  addrinfo *list = nullptr;
  int r = ::getaddrinfo(node, service, &hints, &list);
  // The early returns have nothing to free, because getaddrinfo hands over a list only on success.
  switch (r) {
    case 0: break;
    case EAI_AGAIN: return 11002;
    case EAI_BADFLAGS: return 10022;
    case EAI_FAMILY: return 10047;
    case EAI_MEMORY: return 8;
    case EAI_SERVICE: return 10109;
    case EAI_SOCKTYPE: return 10044;
    case EAI_NONAME:
    case EAI_NODATA: return 11001;
    default: return 11003;
  }
  for (addrinfo *a = list; a; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    // getaddrinfo puts the canonical name on the first entry only, and only when asked; the other
    // results get an empty string.
    Resolved res{to_win_family(a->ai_family), a->ai_socktype, a->ai_protocol, {}, 0, a->ai_canonname ? a->ai_canonname : ""};
    sockaddr_storage s{};
    std::memcpy(&s, a->ai_addr, a->ai_addrlen);
    int len = static_cast<int>(res.addr.size());
    if (to_win_addr(s, res.addr.data(), &len)) {
      res.addr_len = len;
      out.push_back(res);
    }
  }
  ::freeaddrinfo(list);
  // A lookup that worked but gave no IPv4 or IPv6 entry is reported as host not found.
  return out.empty() ? 11001 : 0;
}

// `out` receives 4 bytes for IPv4 or 16 for IPv6, in network order, and must have that much room.
int text_to_address(int win_family, const char *text, void *out) {
  return ::inet_pton(to_host_family(win_family), text, out);
}

const char *address_to_text(int win_family, const void *addr, char *buf, size_t n) {
  return ::inet_ntop(to_host_family(win_family), addr, buf, static_cast<socklen_t>(n));
}

}  // namespace qv::net::host
