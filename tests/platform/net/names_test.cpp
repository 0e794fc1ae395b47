// Host-name lookups of the first Windows Sockets, the address-to-text form, and the IP helper's address
// table and route rows.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>
#include <vector>

#include "iphlpapi.h"

namespace {

// Pairs each successful WSAStartup, here for version 2.2, with a WSACleanup around every lookup
// test. The IpHelper tests below run without it.
class Names : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

TEST_F(Names, GetHostByName) {
  hostent *h = gethostbyname("127.0.0.1");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->h_addrtype, AF_INET);
  EXPECT_EQ(h->h_length, 4);
  ULONG a;
  // The address comes as raw bytes in network order, so it is copied out and compared with a value
  // put through htonl.
  std::memcpy(&a, h->h_addr_list[0], 4);
  EXPECT_EQ(a, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
  EXPECT_EQ(gethostbyname(nullptr), nullptr);
}

TEST_F(Names, AddressToString) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(0x0A000005);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
  v6.sin6_scope_id = 3;
  // The cases point at v4 and v6 instead of copying them, so the port set in the loop reaches the
  // call. Port 0 is left out of the text; with a port, an IPv6 address gains brackets.
  struct Case {
    sockaddr *address;
    DWORD length;
    USHORT port;
    const char16_t *want;
  } cases[] = {
      {reinterpret_cast<sockaddr *>(&v4), sizeof v4, 0, u"10.0.0.5"},
      {reinterpret_cast<sockaddr *>(&v4), sizeof v4, 161, u"10.0.0.5:161"},
      {reinterpret_cast<sockaddr *>(&v6), sizeof v6, 0, u"fe80::1%3"},
      {reinterpret_cast<sockaddr *>(&v6), sizeof v6, 161, u"[fe80::1%3]:161"},
  };
  for (const auto &c : cases) {
    v4.sin_port = v6.sin6_port = htons(c.port);
    WCHAR out[64];
    DWORD n = 64;
    ASSERT_EQ(WSAAddressToStringW(c.address, c.length, nullptr, out, &n), 0);
    EXPECT_EQ(std::u16string(out), c.want);
    EXPECT_EQ(n, std::char_traits<char16_t>::length(c.want) + 1);
    // Three characters are too few for any case; the call fails but stores the size needed, which
    // must match the earlier result.
    DWORD small = 3;
    EXPECT_EQ(WSAAddressToStringW(c.address, c.length, nullptr, out, &small), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(small, n);
  }
  // The IPv6 address is passed with the shorter IPv4 structure length, and the output pointers are
  // null.
  EXPECT_EQ(WSAAddressToStringW(reinterpret_cast<sockaddr *>(&v6), sizeof v4, nullptr, nullptr, nullptr), SOCKET_ERROR);
}

TEST(IpHelper, AddressTableHoldsLoopback) {
  ULONG size = 0;
  // The first call passes no buffer and only learns the number of bytes needed.
  ASSERT_EQ(GetIpAddrTable(nullptr, &size, TRUE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(size);
  auto *table = reinterpret_cast<MIB_IPADDRTABLE *>(buffer.data());
  // A copy is used so that size keeps the full value for the real call; one byte less must already
  // be refused.
  ULONG short_size = size - 1;
  EXPECT_EQ(GetIpAddrTable(table, &short_size, TRUE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(GetIpAddrTable(table, &size, TRUE), static_cast<DWORD>(NO_ERROR));
  bool loopback = false;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    if (i) {
      // Addresses are stored in network order, so they are converted before comparing; otherwise a
      // little-endian machine would compare the last part first.
      EXPECT_LE(ntohl(table->table[i - 1].dwAddr), ntohl(table->table[i].dwAddr)) << "sorted when asked";
    }
    if (table->table[i].dwAddr == htonl(INADDR_LOOPBACK)) {
      loopback = true;
      EXPECT_EQ(table->table[i].dwMask, htonl(0xFF000000));
      EXPECT_NE(table->table[i].dwIndex, 0u);
    }
  }
  EXPECT_TRUE(loopback);
  EXPECT_EQ(GetIpAddrTable(table, nullptr, TRUE), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(IpHelper, RouteRowsTheTableRefuses) {
  MIB_IPFORWARDROW row{};
  // 0xA9FE0000 is 169.254.0.0. The row is first refused for its mask, whose set bits have a gap.
  row.dwForwardDest = htonl(0xA9FE0000);
  row.dwForwardMask = htonl(0xFF00FF00);  // not contiguous
  row.dwForwardType = MIB_IPROUTE_TYPE_DIRECT;
  EXPECT_EQ(SetIpForwardEntry(&row), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // With a valid 16-bit mask, only the interface index is left to cause the refusal. The exact
  // error is not fixed here, just that the call fails.
  row.dwForwardMask = htonl(0xFFFF0000);
  row.dwForwardIfIndex = 0x7FFFFFF0;  // no such interface
  EXPECT_NE(SetIpForwardEntry(&row), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(SetIpForwardEntry(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
