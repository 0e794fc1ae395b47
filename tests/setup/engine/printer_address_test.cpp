// Address texts, name shortening in single- and double-byte code pages, the address table, and the route to
// the automatic-address network written into a network namespace of the test's own.
#include "engine/printer_address.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/platform.h"
#include "qv/text.h"
#include "winsock2.h"

namespace {

void SetCodePage(UINT cp) {
  auto s = qv::platform::settings();
  s.ansi_code_page = cp;
  qv::platform::save_settings(s);
}

class PrinterAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
  }
  void TearDown() override {
    WSACleanup();
    SetCodePage(1252);
  }
};

TEST_F(PrinterAddress, DottedTexts) {
  EXPECT_EQ(TextToIPv4(u"192.168.1.20"), 0x1401A8C0u);
  EXPECT_EQ(TextToIPv4(u"printer"), 0xFFFFFFFFu);
  EXPECT_EQ(TextToIPv4(u""), 0xFFFFFFFFu);
  WCHAR out[16];
  EXPECT_EQ(std::u16string(FormatIPv4(0x1401A8C0u, out)), u"192.168.1.20");
  EXPECT_EQ(std::u16string(FormatIPv4(0xFFFFFFFFu, out)), u"255.255.255.255");
}

TEST_F(PrinterAddress, TruncateDbcsName) {
  struct Case {
    UINT cp;
    const char16_t *text;
    int n;
    const char16_t *want;
  } cases[] = {
      {1252, u"ABCDEFGH ", 8, u"ABCDEFGH"},
      {1252, u"ABCDEFG ", 8, u"ABCDEFG"},  // exactly n bytes: the blank goes
      {1252, u"ABCDEFG ", 9, u"ABCDEFG "},  // shorter than n: unchanged
      {1252, u"AB  CD", 4, u"AB"},
      {1252, u"", 4, u""},
      // 日本 are two bytes each in cp932: byte 31 would split the character, so 30 bytes remain.
      {932, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd\u65E5\u672C", 31, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
      {932, u"\u65E5\u672C\u65E5", 4, u"\u65E5\u672C"},
      {932, u"\uFF71\uFF9D\uFF9F", 2, u"\uFF71\uFF9D"},  // half-width katakana are single bytes
      // A character without an ANSI form counts as one byte: the limit still holds.
      {932, u"\u0101\u0101\u0101\u0101\u0101\u0101", 4, u"\u0101\u0101\u0101\u0101"},
      {1252, u"\u65E5\u65E5\u65E5\u65E5\u65E5 ", 5, u"\u65E5\u65E5\u65E5\u65E5\u65E5"},
  };
  for (const auto &c : cases) {
    SetCodePage(c.cp);
    WCHAR *out = TruncateDbcsName(c.text, c.n);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), c.want) << qv::to_utf8(c.text) << " " << c.n << " cp" << c.cp;
    FreeText(out);
  }
  EXPECT_EQ(TruncateDbcsName(nullptr, 4), nullptr);
}

TEST_F(PrinterAddress, AddressTableAndRouteChecks) {
  MIB_IPADDRTABLE *table = nullptr;
  ASSERT_EQ(GetIpAddrTableAlloc(&table), 1);
  DWORD index = 0, mask = 0;
  ASSERT_EQ(InterfaceIpToIndexAndMask(table, u"127.0.0.1", &index, &mask), 1);
  EXPECT_NE(index, 0u);
  EXPECT_EQ(mask, 0x000000FFu);
  EXPECT_EQ(InterfaceIpToIndexAndMask(table, u"203.0.113.9", &index, &mask), 0);
  std::free(table);

  struct Case {
    const char16_t *dest, *mask, *gateway, *iface;
  } refused[] = {
      {u"169.254.0.0", u"255.255.0.0", u"10.0.0.1", u"127.0.0.1"},    // gateway outside the interface's subnet
      {u"169.254.1.0", u"255.255.0.0", u"127.0.0.1", u"127.0.0.1"},   // destination has host bits
      {u"169.254.0.0", u"255.255.0.0", u"127.0.0.1", u"203.0.113.9"},  // no such interface
      {u"x", u"255.255.0.0", u"127.0.0.1", u"127.0.0.1"},
      {u"169.254.0.0", u"mask", u"127.0.0.1", u"127.0.0.1"},
      {u"169.254.0.0", nullptr, u"127.0.0.1", u"127.0.0.1"},
  };
  for (const auto &c : refused) EXPECT_EQ(AddIpRoute(c.dest, c.mask, c.gateway, c.iface, 1), 0) << qv::to_utf8(c.dest);
}

// In a namespace of its own with one interface at 10.9.0.2/24, the automatic-address route leads out of it.
int AutoIpRouteInOwnNamespace() {
  if (unshare(CLONE_NEWNET) != 0) return 2;
  if (std::system("ip link add v0 type veth peer name v1 && ip addr add 10.9.0.2/24 dev v0 && ip link set v0 up &&"
                  " ip link set v1 up && ip link set lo up") != 0)
    return 3;
  WSADATA data;
  WSAStartup(0x0202, &data);
  WCHAR local[32] = {};
  if (!GetHostAddr(local) || std::u16string(local) != u"10.9.0.2") return 4;
  if (!SetAutoIPRoute()) return 5;
  FILE *p = popen("ip route show 169.254.0.0/16", "r");
  char line[256] = {};
  if (!p || !std::fgets(line, sizeof line, p)) return 6;
  pclose(p);
  std::string route = line;
  return route.find("169.254.0.0/16 dev v0") == 0 && route.find("scope link") != std::string::npos &&
                 route.find("metric 1") != std::string::npos
             ? 0
             : 7;
}

TEST_F(PrinterAddress, AutoIpRouteInANamespace) {
  if (std::system("ip -V >/dev/null 2>&1") != 0 || unshare(0) != 0) GTEST_SKIP() << "no iproute2";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(AutoIpRouteInOwnNamespace()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
