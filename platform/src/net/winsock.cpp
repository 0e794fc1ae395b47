// Windows Sockets calls on top of the host bridge: SOCKET values are the host descriptors, errors go to the
// thread's last error as WSAE* codes, and the socket library must be started (WSAStartup) before use.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "net/host.h"
#include "qv/text.h"

namespace {

// Checks the arguments of each socket call, passes it to the host functions and turns the outcome
// into a Windows return value and thread error. Calls on a socket start with descriptor, which
// tests that the library is started and the handle is in range, and report through done or the
// fail helpers. select merges its three sets into one wait list and writes the ready sockets back
// into them. The narrow and wide name lookups share lookup, make_nodes and free_nodes. This
// counter is raised by WSAStartup and lowered by WSACleanup; the text and byte-order conversions
// work without it.
std::atomic<int> g_started{0};

struct ErrnoCode {
  int err;
  int wsa;
};
// Some host codes share a Windows one: EMFILE and ENFILE both become WSAEMFILE, and EBADF becomes
// WSAENOTSOCK because a closed descriptor is no longer a socket to the caller. EWOULDBLOCK needs
// no row, being the same number as EAGAIN on Linux.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, WSAEINTR},           {EBADF, WSAENOTSOCK},          {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},          {EFAULT, WSAEFAULT},           {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},         {ENFILE, WSAEMFILE},           {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS}, {EALREADY, WSAEALREADY},     {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ}, {EMSGSIZE, WSAEMSGSIZE},   {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT}, {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT}, {EOPNOTSUPP, WSAEOPNOTSUPP}, {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT}, {EADDRINUSE, WSAEADDRINUSE}, {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},     {ENETUNREACH, WSAENETUNREACH}, {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED}, {ECONNRESET, WSAECONNRESET}, {ECONNREFUSED, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},       {ENOMEM, WSAENOBUFS},          {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},     {ESHUTDOWN, WSAESHUTDOWN},     {ETIMEDOUT, WSAETIMEDOUT},
    {EHOSTDOWN, WSAEHOSTDOWN},   {EHOSTUNREACH, WSAEHOSTUNREACH},
};

int wsa_code(int err) {
  for (const auto &c : kErrnoCodes)
    if (c.err == err) return c.wsa;
  return WSAEINVAL;
}

// Returns SOCKET_ERROR so that callers can set the error and leave in one statement.
int fail(int wsa) {
  WSASetLastError(wsa);
  return SOCKET_ERROR;
}

// Must run straight after the failed host call, before anything else can change errno.
int fail_errno() { return fail(wsa_code(errno)); }

// Checks the library is started and the socket is a descriptor; gives the descriptor or -1 (error set).
int descriptor(SOCKET s) {
  // fail returns SOCKET_ERROR, which is -1, so its result also serves as the "no descriptor"
  // answer.
  if (g_started.load() <= 0) return fail(WSANOTINITIALISED);
  // SOCKET is unsigned; a value above the int range would turn negative in the cast below and be
  // mistaken for a failure.
  if (s == INVALID_SOCKET || s > 0x7fffffff) return fail(WSAENOTSOCK);
  return static_cast<int>(s);
}

// Ends a host call: a negative result becomes an error taken from errno, anything else clears the
// thread's last error and is returned.
int done(long r) {
  if (r < 0) return fail_errno();
  WSASetLastError(0);
  return static_cast<int>(r);
}

}  // namespace

int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  // The major version is in the low byte and the minor in the high one, so 0x0101 is 1.1. Anything
  // below 1.1 is refused, with the code as the return value and not as the thread's error.
  BYTE major = wVersionRequested & 0xff, minor = wVersionRequested >> 8;
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  if (!lpWSAData) return WSAEFAULT;
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  // A request for any 2.x is answered with 2.2, while a 1.x request is echoed back.
  lpWSAData->wVersion = major >= 2 ? 0x0202 : wVersionRequested;
  lpWSAData->wHighVersion = 0x0202;
  std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  // Counted only after every check has passed, so a refused start needs no WSACleanup, while each
  // successful one needs its own.
  ++g_started;
  return 0;
}

int WINAPI WSACleanup(void) {
  int n = g_started.load();
  // Lowers the count without going below zero even when threads clean up at once: a failed
  // exchange reloads n and the test runs again. After a successful exchange n still holds the old
  // value, at least 1, so n <= 0 afterwards means there was nothing to undo.
  while (n > 0 && !g_started.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) return fail(WSANOTINITIALISED);
  return 0;
}

// Socket errors share the slot of GetLastError, so a caller must read them before another call
// overwrites it.
int WINAPI WSAGetLastError(void) { return static_cast<int>(GetLastError()); }
void WINAPI WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

SOCKET WINAPI socket(int af, int type, int protocol) {
  if (g_started.load() <= 0) {
    WSASetLastError(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (af != AF_INET && af != AF_INET6) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  int fd = qv::net::host::open_socket(af, type, protocol);
  if (fd < 0) {
    // Called only to set the thread's error; this function has to return INVALID_SOCKET instead of
    // SOCKET_ERROR.
    fail_errno();
    return INVALID_SOCKET;
  }
  WSASetLastError(0);
  return static_cast<SOCKET>(fd);
}

int WINAPI closesocket(SOCKET s) {
  int fd = descriptor(s);
  // When fd is negative, descriptor has already set the error, so done must not run and replace it
  // with one from a stale errno. The other calls on a socket follow the same rule.
  return fd < 0 ? SOCKET_ERROR : done(qv::net::host::close_socket(fd));
}

int WINAPI bind(SOCKET s, const struct sockaddr *name, int namelen) {
  int fd = descriptor(s);
  return fd < 0 ? SOCKET_ERROR : done(qv::net::host::bind_to(fd, name, namelen));
}

int WINAPI connect(SOCKET s, const struct sockaddr *name, int namelen) {
  int fd = descriptor(s);
  return fd < 0 ? SOCKET_ERROR : done(qv::net::host::connect_to(fd, name, namelen));
}

int WINAPI sendto(SOCKET s, const char *buf, int len, int flags, const struct sockaddr *to, int tolen) {
  int fd = descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  // A null buffer is allowed with length 0, which on a datagram socket sends an empty datagram.
  if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
  return done(qv::net::host::send_to(fd, buf, static_cast<size_t>(len), flags, to, tolen));
}

int WINAPI send(SOCKET s, const char *buf, int len, int flags) { return sendto(s, buf, len, flags, nullptr, 0); }

int WINAPI recvfrom(SOCKET s, char *buf, int len, int flags, struct sockaddr *from, int *fromlen) {
  int fd = descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  // `from` without `fromlen` is refused here because to_win_addr would take the missing length to
  // mean that no address is wanted and report success with `from` unfilled.
  if (len < 0 || (!buf && len > 0) || (from && !fromlen)) return fail(WSAEFAULT);
  bool truncated = false;
  long n = qv::net::host::receive_from(fd, buf, static_cast<size_t>(len), flags, from, fromlen, &truncated);
  if (n < 0) return fail_errno();
  // A datagram larger than the buffer: Windows fills the buffer and reports WSAEMSGSIZE.
  if (truncated) return fail(WSAEMSGSIZE);
  WSASetLastError(0);
  return static_cast<int>(n);
}

int WINAPI recv(SOCKET s, char *buf, int len, int flags) { return recvfrom(s, buf, len, flags, nullptr, nullptr); }

int WINAPI setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen) {
  int fd = descriptor(s);
  return fd < 0 ? SOCKET_ERROR : done(qv::net::host::set_option(fd, level, optname, optval, optlen));
}

int WINAPI getsockopt(SOCKET s, int level, int optname, char *optval, int *optlen) {
  int fd = descriptor(s);
  return fd < 0 ? SOCKET_ERROR : done(qv::net::host::get_option(fd, level, optname, optval, optlen));
}

int WINAPI getsockname(SOCKET s, struct sockaddr *name, int *namelen) {
  int fd = descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  if (!name || !namelen) return fail(WSAEFAULT);
  return done(qv::net::host::local_name(fd, name, namelen));
}

int WINAPI ioctlsocket(SOCKET s, LONG cmd, ULONG *argp) {
  int fd = descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  if (!argp) return fail(WSAEFAULT);
  if (cmd == FIONBIO) return done(qv::net::host::set_nonblocking(fd, *argp != 0));
  if (cmd == FIONREAD) {
    // pending_bytes writes the count only on success, so a failed query leaves 0 in *argp.
    unsigned n = 0;
    int r = qv::net::host::pending_bytes(fd, &n);
    *argp = n;
    return done(r);
  }
  return fail(WSAEINVAL);
}

int WINAPI __WSAFDIsSet(SOCKET s, QV_WS_FD_SET *set) {
  if (!set) return 0;
  // The second bound keeps the loop inside fd_array even if fd_count is larger than the array.
  for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
    if (set->fd_array[i] == s) return 1;
  return 0;
}

namespace {

// Adds one set to the wait list with a single item per descriptor: a socket in both the read and
// the write set gets one item with both flags. `which` is 0 for read, 1 for write and 2 for
// except, as in keep_ready.
void collect(QV_WS_FD_SET *set, int which, std::vector<qv::net::host::WaitItem> &items) {
  if (!set) return;
  for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
    int fd = static_cast<int>(set->fd_array[i]);
    qv::net::host::WaitItem *item = nullptr;
    for (auto &it : items)
      if (it.fd == fd) item = &it;
    if (!item) {
      items.push_back({fd, false, false, false});
      // This pointer is good only until the next push_back, which may move the items; it is used
      // just below and looked up anew for the next socket.
      item = &items.back();
    }
    (which == 0 ? item->read : which == 1 ? item->write : item->except) = true;
  }
}

// Packs the ready sockets to the front of the same array: 5, 7, 9 with 7 and 9 ready becomes 7, 9
// and a count of 2. collect made one item per descriptor, so an entry is kept at most once and the
// write position never passes the read position.
void keep_ready(QV_WS_FD_SET *set, int which, const std::vector<qv::net::host::WaitItem> &items) {
  if (!set) return;
  UINT kept = 0;
  for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
    for (const auto &it : items)
      if (it.fd == static_cast<int>(set->fd_array[i]) &&
          (which == 0 ? it.readable : which == 1 ? it.writable : it.failed))
        set->fd_array[kept++] = set->fd_array[i];
  set->fd_count = kept;
}

}  // namespace

int WINAPI select(int, QV_WS_FD_SET *readfds, QV_WS_FD_SET *writefds, QV_WS_FD_SET *exceptfds,
                  const struct timeval *timeout) {
  if (g_started.load() <= 0) return fail(WSANOTINITIALISED);
  std::vector<qv::net::host::WaitItem> items;
  collect(readfds, 0, items);
  collect(writefds, 1, items);
  collect(exceptfds, 2, items);
  if (items.empty()) return fail(WSAEINVAL);  // Windows refuses a select on no sockets
  // A null timeout becomes -1, which waits without limit; 2 s and 500000 microseconds give 2500,
  // and a zero timeout makes poll return at once.
  int ms = timeout ? static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : -1;
  int ready = qv::net::host::wait_for(items, ms);
  if (ready < 0) return fail_errno();
  // After a time-out no item is ready, so all the sets given come back empty.
  keep_ready(readfds, 0, items);
  keep_ready(writefds, 1, items);
  keep_ready(exceptfds, 2, items);
  WSASetLastError(0);
  // Sockets are counted once per set, so one that is ready to read and to write adds 2, whereas
  // wait_for counted it once. That is why `ready` serves only to detect failure.
  int count = 0;
  for (auto *set : {readfds, writefds, exceptfds})
    if (set) count += static_cast<int>(set->fd_count);
  return count;
}

ULONG WINAPI inet_addr(const char *cp) {
  if (!cp) return INADDR_NONE;
  in_addr a;
  if (qv::net::host::text_to_address(AF_INET, cp, &a) != 1) return INADDR_NONE;
  // inet_pton stores the bytes in network order, which is the order the caller expects, so no swap
  // is needed.
  return a.s_addr;
}

char *WINAPI inet_ntoa(struct in_addr in) {
  // One buffer per thread: the text lasts until the same thread calls again, and the caller must
  // not free it.
  static thread_local char text[INET_ADDRSTRLEN];
  return qv::net::host::address_to_text(AF_INET, &in, text, sizeof text) ? text : nullptr;
}

INT WINAPI inet_pton(INT Family, PCSTR pszAddrString, PVOID pAddrBuf) {
  if (Family != AF_INET && Family != AF_INET6) return fail(WSAEAFNOSUPPORT);
  if (!pszAddrString || !pAddrBuf) return fail(WSAEFAULT);
  // Gives 1 for a valid address and 0 for malformed text; the 0 case does not touch the thread's
  // last error.
  return qv::net::host::text_to_address(Family, pszAddrString, pAddrBuf);
}

PCSTR WINAPI inet_ntop(INT Family, const VOID *pAddr, PSTR pStringBuf, size_t StringBufSize) {
  if (Family != AF_INET && Family != AF_INET6) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return nullptr;
  }
  if (!pAddr || !pStringBuf) {
    WSASetLastError(WSA_INVALID_PARAMETER);
    return nullptr;
  }
  const char *r = qv::net::host::address_to_text(Family, pAddr, pStringBuf, StringBufSize);
  // A string buffer too small for the address also ends here.
  if (!r) WSASetLastError(WSA_INVALID_PARAMETER);
  return r;
}

// Swaps the two bytes, 0x1234 to 0x3412. Swapping twice restores the value, so ntohs, and ntohl
// below, simply reuse the opposite conversion.
USHORT WINAPI htons(USHORT v) { return static_cast<USHORT>((v >> 8) | (v << 8)); }
USHORT WINAPI ntohs(USHORT v) { return htons(v); }
ULONG WINAPI htonl(ULONG v) { return __builtin_bswap32(v); }
ULONG WINAPI ntohl(ULONG v) { return htonl(v); }

namespace {

// One block per result: the node, its socket address and its canonical name.
template <typename Info, typename Canon>
Info *make_nodes(const std::vector<qv::net::host::Resolved> &found, Canon canon_of) {
  // `tail` holds the address of the link to fill next, so nodes are appended in the order found
  // with no special case for the first.
  Info *head = nullptr, **tail = &head;
  for (size_t i = 0; i < found.size(); ++i) {
    const auto &r = found[i];
    // Only the first node carries the canonical name; the others get an empty string of the same
    // type, narrow or wide.
    auto canon = i == 0 ? canon_of(r.canonical) : decltype(canon_of(r.canonical)){};
    size_t canon_bytes = canon.empty() ? 0 : (canon.size() + 1) * sizeof(canon[0]);
    // Everything sits in one block so that a single free releases it. The address area always has
    // the size of sockaddr_in6, which fits both families and fixes where the name starts. calloc
    // leaves ai_next and ai_canonname null until they are set.
    auto *block = static_cast<uint8_t *>(std::calloc(1, sizeof(Info) + sizeof(sockaddr_in6) + canon_bytes));
    if (!block) break;
    auto *node = reinterpret_cast<Info *>(block);
    node->ai_family = r.family;
    node->ai_socktype = r.socktype;
    node->ai_protocol = r.protocol;
    node->ai_addrlen = static_cast<size_t>(r.addr_len);
    node->ai_addr = reinterpret_cast<sockaddr *>(block + sizeof(Info));
    std::memcpy(node->ai_addr, r.addr.data(), static_cast<size_t>(r.addr_len));
    if (canon_bytes) {
      auto *text = reinterpret_cast<decltype(canon.data())>(block + sizeof(Info) + sizeof(sockaddr_in6));
      // Copies the characters without the terminator, which is already zero from calloc. A wide
      // name of 4 characters takes 10 bytes, of which 8 are copied.
      std::memcpy(text, canon.data(), canon_bytes - sizeof(canon[0]));
      node->ai_canonname = text;
    }
    *tail = node;
    tail = &node->ai_next;
  }
  return head;
}

template <typename Info>
void free_nodes(Info *info) {
  while (info) {
    // The link must be read before the node that holds it is freed.
    Info *next = info->ai_next;
    std::free(info);
    info = next;
  }
}

// Returns a Windows code and leaves the thread's error alone; the two public callers store it.
int lookup(const char *node, const char *service, int flags, int family, int socktype, int protocol,
           std::vector<qv::net::host::Resolved> &found) {
  if (g_started.load() <= 0) return WSANOTINITIALISED;
  if (!node && !service) return WSAHOST_NOT_FOUND;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return WSAEAFNOSUPPORT;
  return qv::net::host::resolve(node, service, flags, family, socktype, protocol, found);
}

}  // namespace

INT WINAPI getaddrinfo(PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA *pHints, PADDRINFOA *ppResult) {
  // fail sets the thread's error, but its SOCKET_ERROR is discarded: this function returns the
  // error code itself.
  if (!ppResult) return fail(WSAEINVAL), WSAEINVAL;
  *ppResult = nullptr;
  std::vector<qv::net::host::Resolved> found;
  // Zeroed hints stand in for missing ones and ask for any family, type and protocol.
  ADDRINFOA none{};
  const ADDRINFOA &h = pHints ? *pHints : none;
  int r = lookup(pNodeName, pServiceName, h.ai_flags, h.ai_family, h.ai_socktype, h.ai_protocol, found);
  if (r == 0) {
    *ppResult = make_nodes<ADDRINFOA>(found, [](const std::string &s) { return s; });
    // A successful lookup holds at least one result, so a null list can only mean that the first
    // allocation failed.
    if (!*ppResult) r = WSA_NOT_ENOUGH_MEMORY;
  }
  // On success r is 0, so this also clears an earlier error.
  WSASetLastError(r);
  return r;
}

void WINAPI freeaddrinfo(PADDRINFOA pAddrInfo) { free_nodes(pAddrInfo); }

INT WINAPI GetAddrInfoW(PCWSTR pNodeName, PCWSTR pServiceName, const ADDRINFOW *pHints, PADDRINFOW *ppResult) {
  if (!ppResult) return fail(WSAEINVAL), WSAEINVAL;
  *ppResult = nullptr;
  std::string node = pNodeName ? qv::to_utf8(qv::wview(pNodeName)) : std::string();
  std::string service = pServiceName ? qv::to_utf8(qv::wview(pServiceName)) : std::string();
  std::vector<qv::net::host::Resolved> found;
  ADDRINFOW none{};
  const ADDRINFOW &h = pHints ? *pHints : none;
  // A null name must stay null and not turn into the empty string the conversion left, because
  // lookup and resolve test the pointers.
  int r = lookup(pNodeName ? node.c_str() : nullptr, pServiceName ? service.c_str() : nullptr, h.ai_flags,
                 h.ai_family, h.ai_socktype, h.ai_protocol, found);
  if (r == 0) {
    *ppResult = make_nodes<ADDRINFOW>(found, [](const std::string &s) { return qv::to_utf16(s); });
    if (!*ppResult) r = WSA_NOT_ENOUGH_MEMORY;
  }
  WSASetLastError(r);
  return r;
}

void WINAPI FreeAddrInfoW(PADDRINFOW pAddrInfo) { free_nodes(pAddrInfo); }
