// Windows Sockets over the host's BSD sockets: the Win64 types, constants and error codes, and the calls the
// installer makes. The functions carry the Windows names but link under private symbols (asm labels), so
// the host's own socket() or getaddrinfo() stays untouched for every other library in the process.
// glibc's <sys/select.h> comes in through many C++ headers; it is taken first here and its fd_set and FD_*
// macros are then shadowed by the Windows forms.
#pragma once

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>  // gethostname(): the host's call has the Windows contract

#include "win/types.h"

// Lets code written for Winsock compile and link beside glibc's own sockets. Types, constants and
// error codes keep their Windows values, so they must be translated before they reach a host call.
// This macro does the separation by name: QV_WS_SYMBOL(bind) becomes the label "qv_ws_bind",
// leaving the host's bind alone. A client calls WSAStartup, resolves or fills in an address, opens
// a socket, transfers data, calls closesocket and finishes with WSACleanup. Failed socket calls
// leave their reason for WSAGetLastError.
#define QV_WS_SYMBOL(name) __asm__("qv_ws_" #name)

// The type is unsigned, so a test such as s < 0 can't detect failure; compare with INVALID_SOCKET,
// which has all bits set.
typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~(UINT_PTR)0))
#define SOCKET_ERROR (-1)
typedef USHORT ADDRESS_FAMILY;

#define AF_UNSPEC 0
#define AF_INET 2
// Linux numbers this family 10, so a sockaddr_in6 from this header can't be passed unchanged to a
// host call.
#define AF_INET6 23
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define PF_INET6 AF_INET6
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define IPPROTO_IPV6 41

#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_BROADCAST 0x0020
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
// Under the Windows contract the two timeouts are a DWORD of milliseconds, not a struct timeval as
// on the host.
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
// Option numbers have meaning just within their level: IP_TTL, IPV6_UNICAST_HOPS and SO_REUSEADDR
// are all 4, and the level argument of setsockopt tells them apart.
#define IP_TTL 4
#define IP_MULTICAST_IF 9
#define IP_MULTICAST_TTL 10
#define IP_MULTICAST_LOOP 11
#define IP_ADD_MEMBERSHIP 12
#define IP_DROP_MEMBERSHIP 13
#define IPV6_UNICAST_HOPS 4
#define IPV6_MULTICAST_IF 9
#define IPV6_MULTICAST_HOPS 10
#define IPV6_MULTICAST_LOOP 11
#define IPV6_JOIN_GROUP 12
#define IPV6_ADD_MEMBERSHIP IPV6_JOIN_GROUP
#define IPV6_LEAVE_GROUP 13
#define IPV6_DROP_MEMBERSHIP IPV6_LEAVE_GROUP
#define IPV6_V6ONLY 27

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define FIONREAD 0x4004667FL
// The value doesn't fit a positive 32-bit LONG. The cast turns it into -2147195266, the same value
// that ioctlsocket receives in its LONG cmd, so comparisons there match.
#define FIONBIO ((LONG)0x8004667EL)

// These addresses are in host byte order and need htonl before they go into S_addr. Stored
// directly on a little-endian machine, INADDR_LOOPBACK would read as 1.0.0.127.
#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_BROADCAST ((ULONG)0xffffffff)
#define INADDR_NONE 0xffffffff
#define INET_ADDRSTRLEN 22
#define INET6_ADDRSTRLEN 65

#define AI_PASSIVE 0x01
#define AI_CANONNAME 0x02
#define AI_NUMERICHOST 0x04
#define AI_NUMERICSERV 0x08

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
// The first argument lands in the low byte: MAKEWORD_WS(1, 2) is 0x0201. WSAStartup expects the
// major version there and the minor version in the high byte.
#define MAKEWORD_WS(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))

// Error codes (WSAGetLastError and the getaddrinfo results).
#define WSA_NOT_ENOUGH_MEMORY 8L
#define WSA_INVALID_PARAMETER 87L
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
// Adding 10000 to a Linux errno doesn't give these codes: EWOULDBLOCK is 11 there, not 35. A
// translation needs a table or a switch.
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTDOWN 10064L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSATYPE_NOT_FOUND 10109L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L
#define EAI_AGAIN WSATRY_AGAIN
#define EAI_BADFLAGS WSAEINVAL
#define EAI_FAIL WSANO_RECOVERY
#define EAI_FAMILY WSAEAFNOSUPPORT
#define EAI_MEMORY WSA_NOT_ENOUGH_MEMORY
#define EAI_NONAME WSAHOST_NOT_FOUND
// Same value as EAI_NONAME, so a switch with a case for both doesn't compile. These results are
// positive, unlike glibc's negative EAI_ codes.
#define EAI_NODATA EAI_NONAME
#define EAI_SERVICE WSATYPE_NOT_FOUND
#define EAI_SOCKTYPE WSAESOCKTNOSUPPORT

// This is the 64-bit member order, with the text arrays last; 32-bit Windows places them right
// after the versions.
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  USHORT iMaxSockets;
  USHORT iMaxUdpDg;
  char *lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

typedef struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      USHORT s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
  } S_un;
} IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
// A plain macro, so it rewrites the word s_addr wherever it appears after this header, including
// variables or members of that name.
#define s_addr S_un.S_addr

typedef struct in6_addr {
  union {
    UCHAR Byte[16];
    USHORT Word[8];
  } u;
} IN6_ADDR, *PIN6_ADDR;
#define s6_addr u.Byte

typedef struct sockaddr {
  ADDRESS_FAMILY sa_family;
  CHAR sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

typedef struct sockaddr_in {
  ADDRESS_FAMILY sin_family;
  USHORT sin_port;
  IN_ADDR sin_addr;
  CHAR sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN;

typedef struct sockaddr_in6 {
  ADDRESS_FAMILY sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  IN6_ADDR sin6_addr;
  ULONG sin6_scope_id;
} SOCKADDR_IN6, *PSOCKADDR_IN6;

// Sized for whichever address family arrives: 2 + 6 + 8 + 112 = 128 bytes, with ss_align forcing
// 8-byte alignment. Use it for recvfrom and getsockname, since a plain sockaddr of 16 bytes can't
// hold the 28 of a sockaddr_in6.
typedef struct sockaddr_storage {
  ADDRESS_FAMILY ss_family;
  CHAR ss_pad1[6];
  INT64 ss_align;
  CHAR ss_pad2[112];
} SOCKADDR_STORAGE, *PSOCKADDR_STORAGE;

typedef struct ip_mreq {
  IN_ADDR imr_multiaddr;
  IN_ADDR imr_interface;
} IP_MREQ;

typedef struct ipv6_mreq {
  IN6_ADDR ipv6mr_multiaddr;
  // An interface index, whereas the IPv4 request above names its interface by address.
  ULONG ipv6mr_interface;
} IPV6_MREQ;

typedef struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char *ai_canonname;
  struct sockaddr *ai_addr;
  struct addrinfo *ai_next;
} ADDRINFOA, *PADDRINFOA;

typedef struct addrinfoW {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  PWSTR ai_canonname;
  struct sockaddr *ai_addr;
  struct addrinfoW *ai_next;
} ADDRINFOW, *PADDRINFOW;

static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28);
static_assert(sizeof(sockaddr_storage) == 128 && sizeof(in_addr) == 4 && sizeof(in6_addr) == 16);
static_assert(offsetof(sockaddr_in, sin_addr) == 4 && offsetof(sockaddr_in6, sin6_addr) == 8);
static_assert(offsetof(sockaddr_in6, sin6_scope_id) == 24 && sizeof(ipv6_mreq) == 20);
// Linux places ai_addr before ai_canonname, the reverse of this order. The check catches a host
// addrinfo slipping in, whose two pointers would be read swapped.
static_assert(offsetof(addrinfo, ai_canonname) == 24 && offsetof(addrinfo, ai_addr) == 32);

// The Windows fd_set: a counted array of sockets, not a bit mask.
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ZERO
#undef FD_ISSET
#define FD_SETSIZE 64
typedef struct qv_ws_fd_set {
  UINT fd_count;
  SOCKET fd_array[FD_SETSIZE];
} QV_WS_FD_SET;
// A macro rather than a typedef because glibc already owns the type name. Code after this header
// gets the counted array, while code before it keeps the bit mask.
#define fd_set QV_WS_FD_SET
typedef QV_WS_FD_SET *PFD_SET, *LPFD_SET;

QVAPI int WINAPI __WSAFDIsSet(SOCKET s, QV_WS_FD_SET *set) QV_WS_SYMBOL(WSAFDIsSet);
#define FD_ZERO(set) (((QV_WS_FD_SET *)(set))->fd_count = 0)
#define FD_ISSET(s, set) __WSAFDIsSet((SOCKET)(s), (QV_WS_FD_SET *)(set))
// Duplicates are ignored, and a 65th socket is dropped without a sign, so check fd_count when many
// are added. The argument s is evaluated once per comparison and must have no side effects.
#define FD_SET(s, set)                                                   \
  do {                                                                   \
    QV_WS_FD_SET *qv_set_ = (QV_WS_FD_SET *)(set);                       \
    UINT qv_i_ = 0;                                                      \
    while (qv_i_ < qv_set_->fd_count && qv_set_->fd_array[qv_i_] != (s)) \
      ++qv_i_;                                                           \
    if (qv_i_ == qv_set_->fd_count && qv_set_->fd_count < FD_SETSIZE)    \
      qv_set_->fd_array[qv_set_->fd_count++] = (s);                      \
  } while (0)
// Fills the gap with the last entry instead of shifting: clearing 5 from {5, 7, 9} leaves {9, 7}
// with a count of 2. Order is therefore not kept, and a loop that clears while indexing must look
// at the same slot again.
#define FD_CLR(s, set)                                                   \
  do {                                                                   \
    QV_WS_FD_SET *qv_set_ = (QV_WS_FD_SET *)(set);                       \
    for (UINT qv_i_ = 0; qv_i_ < qv_set_->fd_count; ++qv_i_)             \
      if (qv_set_->fd_array[qv_i_] == (s)) {                             \
        qv_set_->fd_array[qv_i_] = qv_set_->fd_array[--qv_set_->fd_count]; \
        break;                                                           \
      }                                                                  \
  } while (0)

// select() with the Windows contract (nfds ignored, the sets rewritten to the ready sockets). A C++
// overload beside glibc's, told apart by the set type.
QV_PLATFORM_API int WINAPI select(int nfds, QV_WS_FD_SET *readfds, QV_WS_FD_SET *writefds, QV_WS_FD_SET *exceptfds,
                                  const struct timeval *timeout) QV_WS_SYMBOL(select);

// Returns its error code directly, since WSAGetLastError isn't usable until startup has succeeded.
// Pair each successful call with one WSACleanup.
QVAPI int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
QVAPI int WINAPI WSACleanup(void);
QVAPI int WINAPI WSAGetLastError(void);
QVAPI void WINAPI WSASetLastError(int iError);

QVAPI SOCKET WINAPI socket(int af, int type, int protocol) QV_WS_SYMBOL(socket);
// No private label is needed, as the host has no function of this name. Don't substitute close():
// a SOCKET need not be a host descriptor.
QVAPI int WINAPI closesocket(SOCKET s);
QVAPI int WINAPI bind(SOCKET s, const struct sockaddr *name, int namelen) QV_WS_SYMBOL(bind);
QVAPI int WINAPI connect(SOCKET s, const struct sockaddr *name, int namelen) QV_WS_SYMBOL(connect);
QVAPI int WINAPI sendto(SOCKET s, const char *buf, int len, int flags, const struct sockaddr *to, int tolen)
    QV_WS_SYMBOL(sendto);
QVAPI int WINAPI recvfrom(SOCKET s, char *buf, int len, int flags, struct sockaddr *from, int *fromlen)
    QV_WS_SYMBOL(recvfrom);
QVAPI int WINAPI send(SOCKET s, const char *buf, int len, int flags) QV_WS_SYMBOL(send);
// A result of 0 on a stream socket means that the peer has finished sending, not that an error
// occurred.
QVAPI int WINAPI recv(SOCKET s, char *buf, int len, int flags) QV_WS_SYMBOL(recv);
QVAPI int WINAPI setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen)
    QV_WS_SYMBOL(setsockopt);
QVAPI int WINAPI getsockopt(SOCKET s, int level, int optname, char *optval, int *optlen) QV_WS_SYMBOL(getsockopt);
QVAPI int WINAPI getsockname(SOCKET s, struct sockaddr *name, int *namelen) QV_WS_SYMBOL(getsockname);
QVAPI int WINAPI ioctlsocket(SOCKET s, LONG cmd, ULONG *argp);

QVAPI ULONG WINAPI inet_addr(const char *cp) QV_WS_SYMBOL(inet_addr);
// The text sits in a buffer that a later call on the thread reuses, so copy it before converting a
// second address.
QVAPI char *WINAPI inet_ntoa(struct in_addr in) QV_WS_SYMBOL(inet_ntoa);
QVAPI INT WINAPI inet_pton(INT Family, PCSTR pszAddrString, PVOID pAddrBuf) QV_WS_SYMBOL(inet_pton);
QVAPI PCSTR WINAPI inet_ntop(INT Family, const VOID *pAddr, PSTR pStringBuf, size_t StringBufSize)
    QV_WS_SYMBOL(inet_ntop);
QVAPI USHORT WINAPI htons(USHORT hostshort) QV_WS_SYMBOL(htons);
QVAPI USHORT WINAPI ntohs(USHORT netshort) QV_WS_SYMBOL(ntohs);
QVAPI ULONG WINAPI htonl(ULONG hostlong) QV_WS_SYMBOL(htonl);
QVAPI ULONG WINAPI ntohl(ULONG netlong) QV_WS_SYMBOL(ntohl);

// The result is a linked list to be released with freeaddrinfo, and one from GetAddrInfoW with
// FreeAddrInfoW. Failure comes back as the return value.
QVAPI INT WINAPI getaddrinfo(PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA *pHints, PADDRINFOA *ppResult)
    QV_WS_SYMBOL(getaddrinfo);
QVAPI void WINAPI freeaddrinfo(PADDRINFOA pAddrInfo) QV_WS_SYMBOL(freeaddrinfo);
QVAPI INT WINAPI GetAddrInfoW(PCWSTR pNodeName, PCWSTR pServiceName, const ADDRINFOW *pHints, PADDRINFOW *ppResult);
QVAPI void WINAPI FreeAddrInfoW(PADDRINFOW pAddrInfo);

// Host-name lookups of the first Windows Sockets: one answer per thread, overwritten by the next call.
typedef struct hostent {
  char *h_name;
  char **h_aliases;
  short h_addrtype;
  short h_length;
  // A null-terminated array of pointers to raw addresses of h_length bytes in network order, not
  // to strings.
  char **h_addr_list;
} HOSTENT, *PHOSTENT, *LPHOSTENT;
#define h_addr h_addr_list[0]
QVAPI struct hostent *WINAPI gethostbyname(const char *name) QV_WS_SYMBOL(gethostbyname);
// "a.b.c.d[:port]" or "[v6%scope]:port" / "v6%scope" (the scope only when non-zero); the length in characters
// with the terminator, WSAEFAULT and the needed length when the buffer is short.
QVAPI INT WINAPI WSAAddressToStringW(LPSOCKADDR lpsaAddress, DWORD dwAddressLength, LPVOID lpProtocolInfo,
                                     LPWSTR lpszAddressString, LPDWORD lpdwAddressStringLength);
