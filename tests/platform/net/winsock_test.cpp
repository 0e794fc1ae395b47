// Windows Sockets over host sockets, on loopback only: the Windows family numbers and layouts, address
// texts, datagrams over IPv4 and IPv6, select, options, time-outs and the WSAE* error codes.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

namespace {

// Every test on this fixture pairs one WSAStartup with one WSACleanup, so the start count is back
// at zero between tests. WinsockLibrary.MustBeStartedFirst relies on that when it shares a process
// with them.
class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    // The low byte is the major version and the high byte the minor, so 0x0202 asks for 2.2.
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
  }
  void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }
};

// A datagram socket bound to the loopback address of its family on a free port.
struct Bound {
  SOCKET s;
  sockaddr_storage addr{};
  int len;
  // The port in addr stays zero, so bind picks a free one. getsockname then writes the real port
  // back into addr, which makes to() usable as a destination. len goes in as the size of the
  // family's address and comes out as the size returned.
  explicit Bound(int family) {
    s = socket(family, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    if (family == AF_INET) {
      auto *a = reinterpret_cast<sockaddr_in *>(&addr);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof(sockaddr_in);
    } else {
      auto *a = reinterpret_cast<sockaddr_in6 *>(&addr);
      a->sin6_family = AF_INET6;
      // Setting the last of the 16 zeroed bytes to 1 gives ::1, the IPv6 loopback address.
      a->sin6_addr.s6_addr[15] = 1;
      len = sizeof(sockaddr_in6);
    }
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), len), 0) << WSAGetLastError();
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  }
  // A Bound local to a test body is destroyed before TearDown runs, so its socket closes while the
  // library is still started.
  ~Bound() { closesocket(s); }
  const sockaddr *to() const { return reinterpret_cast<const sockaddr *>(&addr); }
};

// A plain TEST, because the fixture would start the library and hide WSANOTINITIALISED. The
// refused WSAStartup at the end hands back its error as the return value and leaves nothing to
// clean up.
TEST(WinsockLibrary, MustBeStartedFirst) {
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  WSADATA data;
  EXPECT_EQ(WSAStartup(0x0001, &data), WSAVERNOTSUPPORTED);
}

TEST_F(Winsock, LayoutsAndFamiliesAreTheWindowsOnes) {
  // Windows numbers this family 23 where Linux uses 10, so a host constant leaking through would
  // show here.
  EXPECT_EQ(AF_INET6, 23);
  // Family 2, port 2, flow information 4, address 16 and scope 4 make 28 bytes.
  EXPECT_EQ(sizeof(sockaddr_in6), 28u);
  Bound six(AF_INET6);
  auto *a = reinterpret_cast<sockaddr_in6 *>(&six.addr);
  EXPECT_EQ(six.len, 28);
  EXPECT_EQ(a->sin6_family, AF_INET6);
  EXPECT_NE(a->sin6_port, 0);
  EXPECT_EQ(a->sin6_addr.s6_addr[15], 1);
}

// One inet_pton call: result 1 comes with the 4 or 16 address bytes in network order, result 0
// means the text is no address of that family and bytes stays empty.
struct TextCase {
  int family;
  const char *text;
  int result;
  std::string bytes;
};

TEST_F(Winsock, AddressTextsConvertBothWays) {
  const TextCase cases[] = {
      {AF_INET, "10.1.2.3", 1, std::string("\x0a\x01\x02\x03", 4)},
      {AF_INET, "255.255.255.255", 1, std::string("\xff\xff\xff\xff", 4)},
      {AF_INET, "10.1.2", 0, ""},
      {AF_INET6, "::1", 1, std::string(15, '\0') + "\x01"},
      {AF_INET6, "ff02::1", 1, std::string("\xff\x02", 2) + std::string(13, '\0') + "\x01"},
      {AF_INET6, "10.1.2.3", 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char buf[16] = {};
    ASSERT_EQ(inet_pton(c.family, c.text, buf), c.result);
    // Rejected text has no bytes to compare or to turn back into text.
    if (!c.result) continue;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), c.bytes.size()), c.bytes);
    char back[INET6_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(c.family, buf, back, sizeof back), nullptr);
    // The round trip must give the same spelling, so an accepted case has to be in the shortest
    // standard form: "::1", not "0:0:0:0:0:0:0:1".
    EXPECT_STREQ(back, c.text);
  }
  // An unknown family is an error with a code, unlike the plain 0 for bad text, and it must be
  // refused before the null buffer is written.
  EXPECT_EQ(inet_pton(99, "1.2.3.4", nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  in_addr a;
  a.s_addr = inet_addr("192.168.7.9");
  // 192, 168, 7 and 9 are C0, A8, 07 and 09 in hex, the first number being the highest byte once
  // in host order.
  EXPECT_EQ(ntohl(a.s_addr), 0xC0A80709u);
  EXPECT_STREQ(inet_ntoa(a), "192.168.7.9");
  EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
  // These values hold on a little-endian host, where network order reverses the bytes.
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(htonl(0x01020304u), 0x04030201u);
}

TEST_F(Winsock, DatagramsTravelOverBothFamilies) {
  for (int family : {AF_INET, AF_INET6}) {
    SCOPED_TRACE(family);
    Bound a(family), b(family);
    const char text[] = "datagram";
    // sizeof counts the closing NUL, so 9 bytes travel and the received buffer is a complete
    // string for the comparison below.
    ASSERT_EQ(sendto(a.s, text, sizeof text, 0, b.to(), b.len), static_cast<int>(sizeof text));
    char buf[64];
    sockaddr_storage from{};
    // Goes in as the room available and comes back as the sender's address length, 16 or 28.
    int from_len = sizeof from;
    ASSERT_EQ(recvfrom(b.s, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &from_len),
              static_cast<int>(sizeof text));
    EXPECT_STREQ(buf, text);
    EXPECT_EQ(from_len, a.len);
    EXPECT_EQ(from.ss_family, family);
    // The sender's address must match what getsockname gave for a, port and unused bytes included.
    EXPECT_EQ(std::memcmp(&from, &a.addr, static_cast<size_t>(a.len)), 0);
  }
}

TEST_F(Winsock, ADatagramLargerThanTheBufferIsAnError) {
  Bound a(AF_INET), b(AF_INET);
  std::string big(5000, 'x');
  ASSERT_EQ(sendto(a.s, big.data(), static_cast<int>(big.size()), 0, b.to(), b.len), 5000);
  char buf[4096];
  // The datagram has 5000 bytes and the buffer 4096. The call must fail rather than return 4096,
  // so that a caller learns of the cut.
  EXPECT_EQ(recvfrom(b.s, buf, sizeof buf, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
}

TEST_F(Winsock, SelectKeepsOnlyReadySockets) {
  Bound a(AF_INET), b(AF_INET);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(a.s, &set);
  FD_SET(b.s, &set);
  FD_SET(b.s, &set);  // once only
  // A Windows fd_set is a counted list of sockets, so adding b twice must still leave a count of
  // 2.
  EXPECT_EQ(set.fd_count, 2u);
  timeval none{0, 0};
  // A zero time-out polls. With nothing sent, select removes both sockets from the set, which is
  // why it has to be filled again before the next call.
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &none), 0);
  EXPECT_EQ(set.fd_count, 0u);

  ASSERT_EQ(sendto(a.s, "x", 1, 0, b.to(), b.len), 1);
  FD_ZERO(&set);
  FD_SET(a.s, &set);
  FD_SET(b.s, &set);
  // Two seconds is only an upper limit; select returns as soon as the datagram reaches b.
  timeval wait{2, 0};
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &wait), 1);
  EXPECT_TRUE(FD_ISSET(b.s, &set));
  EXPECT_FALSE(FD_ISSET(a.s, &set));
  FD_CLR(b.s, &set);
  EXPECT_EQ(set.fd_count, 0u);
}

TEST_F(Winsock, OptionsTimeOutsAndNonBlockingReads) {
  Bound a(AF_INET);
  // Winsock takes this time-out as a DWORD of milliseconds, not as the timeval a POSIX host
  // expects.
  DWORD ms = 150;
  ASSERT_EQ(setsockopt(a.s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char *>(&ms), sizeof ms), 0);
  DWORD got = 0;
  int len = sizeof got;
  ASSERT_EQ(getsockopt(a.s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char *>(&got), &len), 0);
  EXPECT_NEAR(got, 150u, 10u);  // the host keeps it in clock ticks
  char buf[16];
  // Nothing was sent to a, so the read blocks for about 150 ms and then fails.
  EXPECT_EQ(recv(a.s, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

  BOOL on = TRUE;
  ASSERT_EQ(setsockopt(a.s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char *>(&on), sizeof on), 0);
  BOOL is = FALSE;
  len = sizeof is;
  ASSERT_EQ(getsockopt(a.s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char *>(&is), &len), 0);
  EXPECT_TRUE(is);
  DWORD ttl = 4;
  EXPECT_EQ(setsockopt(a.s, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char *>(&ttl), sizeof ttl), 0);
  EXPECT_EQ(setsockopt(a.s, SOL_SOCKET, 0x7777, reinterpret_cast<char *>(&ttl), sizeof ttl), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);

  ULONG nonblocking = 1;
  ASSERT_EQ(ioctlsocket(a.s, FIONBIO, &nonblocking), 0);
  // The time-out is still set, but a non-blocking read fails at once and with a different code.
  EXPECT_EQ(recv(a.s, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  Bound b(AF_INET);
  ASSERT_EQ(sendto(b.s, "abc", 3, 0, a.to(), a.len), 3);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(a.s, &set);
  timeval wait{2, 0};
  // Waiting until a is readable ensures that FIONREAD sees the 3 bytes that have arrived.
  ASSERT_EQ(select(0, &set, nullptr, nullptr, &wait), 1);
  ULONG pending = 0;
  ASSERT_EQ(ioctlsocket(a.s, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 3u);
}

TEST_F(Winsock, ErrorsCarryWsaCodes) {
  Bound a(AF_INET);
  SOCKET other = socket(AF_INET, SOCK_DGRAM, 0);
  // a still holds this address and port, so a second bind must fail. Its error is read before
  // closesocket, as a later call may replace it.
  EXPECT_EQ(bind(other, a.to(), a.len), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  closesocket(other);
  EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  sockaddr odd{};
  odd.sa_family = 99;
  EXPECT_EQ(sendto(a.s, "x", 1, 0, &odd, sizeof odd), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  EXPECT_EQ(socket(99, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(Winsock, GetaddrinfoGivesWindowsRecords) {
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE;
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  ASSERT_EQ(getaddrinfo(nullptr, "161", &hints, &found), 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ai_family, AF_INET6);
  EXPECT_EQ(found->ai_addrlen, 28u);
  EXPECT_EQ(found->ai_addr->sa_family, AF_INET6);
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6 *>(found->ai_addr)->sin6_port), 161);
  freeaddrinfo(found);

  // The family stays zero, meaning unspecified, so the numeric text alone makes the result IPv4.
  ADDRINFOW whints{};
  whints.ai_flags = AI_NUMERICHOST;
  whints.ai_socktype = SOCK_DGRAM;
  ADDRINFOW *wide = nullptr;
  ASSERT_EQ(GetAddrInfoW(u"127.0.0.1", u"8161", &whints, &wide), 0);
  ASSERT_NE(wide, nullptr);
  auto *a = reinterpret_cast<sockaddr_in *>(wide->ai_addr);
  EXPECT_EQ(a->sin_family, AF_INET);
  EXPECT_EQ(ntohl(a->sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(a->sin_port), 8161);
  FreeAddrInfoW(wide);

  hints = addrinfo{};
  // With numeric hosts only, the text is refused without a name lookup, so the outcome does not
  // depend on the network.
  hints.ai_flags = AI_NUMERICHOST;
  EXPECT_EQ(getaddrinfo("not-a-number", nullptr, &hints, &found), WSAHOST_NOT_FOUND);
  char name[256];
  EXPECT_EQ(gethostname(name, sizeof name), 0);
  EXPECT_GT(std::strlen(name), 0u);
}

// The walk over local addresses resolves the computer's own name and binds each address it gets: every one
// must be an address of this host (the hosts file's 127.0.1.1 is none).
TEST_F(Winsock, OwnHostNameGivesBindableInterfaceAddresses) {
  char name[256];
  ASSERT_EQ(gethostname(name, sizeof name), 0);
  for (int family : {AF_INET, AF_INET6}) {
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) continue;  // no address of this family
    int count = 0;
    for (addrinfo *a = found; a; a = a->ai_next, ++count) {
      EXPECT_EQ(a->ai_family, family);
      char text[64] = {};
      // The address field sits at a different offset in each family's structure, and inet_ntop
      // needs the bare address, not the whole sockaddr.
      void *raw = family == AF_INET ? static_cast<void *>(&reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr)
                                    : static_cast<void *>(&reinterpret_cast<sockaddr_in6 *>(a->ai_addr)->sin6_addr);
      inet_ntop(family, raw, text, sizeof text);
      EXPECT_STRNE(text, "127.0.1.1");
      SOCKET s = socket(family, SOCK_DGRAM, IPPROTO_UDP);
      ASSERT_NE(s, INVALID_SOCKET);
      // No service was given, so the port is zero and bind chooses a free one; a failure then
      // points to the address, not to a port in use.
      EXPECT_EQ(bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)), 0) << text << " " << WSAGetLastError();
      closesocket(s);
    }
    EXPECT_GT(count, 0);
    freeaddrinfo(found);
  }
}

}  // namespace
