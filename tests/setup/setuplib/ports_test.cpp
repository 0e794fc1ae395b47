// The setup library's port list and the address behind a port, over the platform's spooler and registry:
// the standard TCP/IP monitor's XcvData answer on current Windows, the brand and LPR monitors' keys on NT 4.0,
// and the peer-to-peer settings file's line form.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "../../platform/spooler/spooler_fixture.h"
#include "engine/os_type.h"
#include "os_version.h"
#include "qvtest.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_ports.h"

namespace {

// Exercises port enumeration and port-to-address lookup against the platform's spooler and
// registry. One helper adds a port through the standard TCP/IP monitor's own command, the other
// writes it as a registry value under a monitor's key, matching the two sources the lookups read.
// The fixture sets Windows 10.0 before each test, because the version decides which monitors count
// as network ones and where an address is looked for; a test for NT 4.0 switches the version
// before its first lookup. The settings-file test writes its own input instead.
void add_tcp_port(const char16_t *name, const char16_t *address) {
  PORT_DATA_1 d{};
  std::memcpy(d.sztPortName, name, std::char_traits<char16_t>::length(name) * 2);
  std::memcpy(d.sztHostAddress, address, std::char_traits<char16_t>::length(address) * 2);
  std::memcpy(d.sztIPAddress, address, std::char_traits<char16_t>::length(address) * 2);
  d.dwVersion = 1;
  d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  d.cbSize = sizeof d;
  d.dwPortNumber = 9100;
  HANDLE h = spltest::open(u",XcvMonitor Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER);
  // The status starts at 1 so that the 0 checked below must come from the monitor. The call's own
  // result only says that the request was delivered.
  DWORD needed = 0, status = 1;
  ASSERT_TRUE(XcvDataW(h, u"AddPort", reinterpret_cast<PBYTE>(&d), sizeof d, nullptr, 0, &needed, &status));
  ASSERT_EQ(status, 0u);
  ClosePrinter(h);
}

// Opens the key if it exists, so one port name can be set under several monitors, or given several
// values, in any order.
void set_port_value(const char *monitor, const char *port, const char *name, const char *value) {
  std::string key = std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\") + monitor + "\\Ports\\" + port;
  HKEY h;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
  // The size includes the terminating zero, which REG_SZ data is expected to carry.
  ASSERT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), std::strlen(value) + 1), 0);
  RegCloseKey(h);
}

class Ports : public ::testing::Test {
 protected:
  void SetUp() override { SetWindowsVersion(10, 0); }
  void TearDown() override { ResetOsTypeCacheA(); }
};

// The two monitors swap roles with the version: "LPR Port" is local on 10.0 and network on 4.0,
// "TCPMON.DLL" the reverse. The lower-case rows show that the names compare without regard to
// case.
TEST_F(Ports, NetworkMonitorsByWindowsGeneration) {
  struct Case {
    DWORD major, minor;
    const char *monitor;
    int network;
  } cases[] = {
      {10, 0, "TCPMON.DLL", 1}, {10, 0, "tcpmon.dll", 1}, {10, 0, "Local Port", 0}, {10, 0, "LPR Port", 0},
      {4, 0, "LPR Port", 1},    {4, 0, "vexel port+", 1}, {4, 0, "TCPMON.DLL", 0},  {4, 0, "Local Port", 0},
  };
  for (const auto &c : cases) {
    SetWindowsVersion(c.major, c.minor);
    EXPECT_EQ(LTisNetworkPortMonitor(c.monitor), c.network) << c.major << " " << c.monitor;
  }
}

TEST_F(Ports, ListHoldsEverySpoolerPortAndEndsWithAnEmptyRecord) {
  add_tcp_port(u"IP_10.1.2.3", u"10.1.2.3");
  DWORD needed = 0, count = 0;
  // The call without a buffer fails by design and only reports the byte count for the second one.
  EnumPortsA(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &count));
  auto *spooler = reinterpret_cast<PORT_INFO_2A *>(buffer.data());

  LTPortA *list = nullptr;
  ASSERT_EQ(LTgetPortNames(&list), static_cast<int>(count));
  for (DWORD i = 0; i < count; ++i) {
    EXPECT_STREQ(list[i].Name, spooler[i].pPortName);
    // A monitor name the spooler leaves null must arrive as an empty string, so that a null
    // pointer marks nothing but the end record.
    EXPECT_STREQ(list[i].MonitorName, spooler[i].pMonitorName ? spooler[i].pMonitorName : "");
    EXPECT_EQ(list[i].Network, static_cast<DWORD>(LTisNetworkPortMonitor(list[i].MonitorName)));
  }
  EXPECT_EQ(list[count].Name, nullptr);
  EXPECT_EQ(list[count].MonitorName, nullptr);
  LTfreePortNames(list);

  LTPortW *wide = nullptr;
  ASSERT_EQ(LTgetPortNamesW(&wide), static_cast<int>(count));
  bool seen = false;
  // Walks by the end record alone, without the count, as a caller may do.
  for (LTPortW *p = wide; p->Name; ++p) seen |= std::u16string(p->Name) == u"IP_10.1.2.3";
  EXPECT_TRUE(seen);
  LTfreePortNamesW(wide);
}

TEST_F(Ports, TcpIpPortAddressFromTheMonitor) {
  add_tcp_port(u"IP_10.1.2.3", u"10.1.2.3");
  char address[260] = "junk";
  ASSERT_EQ(LTconnectedAddrA("IP_10.1.2.3", address, nullptr), 1);
  EXPECT_STREQ(address, "10.1.2.3");
  EXPECT_EQ(LTisConnectedToA("IP_10.1.2.3", "10.1.2.3", nullptr), 1);
  // The trailing blank makes the address differ: the comparison covers the whole string and trims
  // nothing.
  EXPECT_EQ(LTisConnectedToA("IP_10.1.2.3", "10.1.2.3 ", nullptr), 0);
  WCHAR wide[260] = {};
  ASSERT_EQ(LTconnectedAddrW(u"IP_10.1.2.3", wide, nullptr), 1);
  EXPECT_EQ(std::u16string(wide), u"10.1.2.3");
  EXPECT_EQ(LTisConnectedToW(u"IP_10.1.2.3", u"10.1.2.3", nullptr), 1);

  // A port whose monitor does not know the command has no address (the status word says so).
  std::u16string file_port = spltest::add_file_port(u"C:\\out.prn");
  WCHAR none[260] = u"x";
  EXPECT_EQ(LTconnectedAddrW(file_port.c_str(), none, nullptr), 0);
  EXPECT_EQ(LTconnectedAddrA("NO_SUCH_PORT", address, nullptr), 0);
  EXPECT_STREQ(address, "");

  // The printer lookup by address finds the port even before any printer uses it.
  char ports[260] = {}, printer[260] = {};
  // The result tells whether a printer was found, not a port: 0 here although the port name is
  // filled in, and 1 once a printer uses that port.
  EXPECT_EQ(LTgetPrinterByAddrA("10.1.2.3", ports, printer), 0);
  EXPECT_STREQ(ports, "IP_10.1.2.3");
  spltest::add_test_driver();
  spltest::add_test_printer(u"IP_10.1.2.3");
  ASSERT_EQ(LTgetPrinterByAddrA("10.1.2.3", ports, printer), 1);
  EXPECT_STREQ(printer, "QV Test Printer");
  EXPECT_EQ(LTgetPrinterByAddrA("10.1.2.4", ports, printer), 0);
}

TEST_F(Ports, Nt4AsksTheBrandMonitorFirstThenLpr) {
  SetWindowsVersion(4, 0);
  // VQ1 stands under both monitors with different addresses, so the one returned shows which key
  // was asked first. LPR1 exists only under the LPR monitor and shows the fall-through.
  set_port_value("Vexel Port+", "VQ1", "IPAddress", "10.0.0.7");
  set_port_value("LPR Port", "VQ1", "Server Name", "10.0.0.99");
  set_port_value("LPR Port", "LPR1", "Server Name", "lpr-host");
  char address[260];
  ASSERT_EQ(LTconnectedAddrA("VQ1", address, nullptr), 1);
  EXPECT_STREQ(address, "10.0.0.7");
  ASSERT_EQ(LTconnectedAddrA("LPR1", address, nullptr), 1);
  EXPECT_STREQ(address, "lpr-host");
  EXPECT_EQ(LTconnectedAddr2KOVER("LPR1", address), 0) << "not served on NT 4.0";
  EXPECT_EQ(LTconnectedAddr98(nullptr, "LPR1", address), 0);
  char ports[260], printer[260];
  EXPECT_EQ(LTgetPrinterByAddrA("10.0.0.7", ports, printer), 0);
}

// The name is matched from after the "$" to the next blank, but the address is cut at the colon,
// even past a blank: "$P2P1 a:1" is port "P2P1" with address "P2P1 a".
TEST_F(Ports, PeerToPeerSettingsLines) {
  struct Case {
    const char *content;
    const char *port;
    int found;
    const char *address;
  } cases[] = {
      {"IP  $10.9.8.7:VQP0 $QV RXT410 $9100\r\n", "10.9.8.7:VQP0", 1, "10.9.8.7"},  // the line the installer writes
      {"IP  $P2P1 a:1\r\nIP  $P2P1 b:2\r\n", "P2P1", 1, "P2P1 b"},                 // the last line wins
      {"IP  $P2P1 a:1\nIP  $P2P1 no colon\n", "P2P1", 1, "P2P1 a"},                // a line without colon is skipped
      {"IP  $10.1.1.1:VQP10 $D $9100\n", "10.1.1.1:VQP1", 0, ""},                  // the name ends at a blank
      {"IP  $:VQP0 $D $9100\n", ":VQP0", 0, ""},                                  // nothing before the colon
      {"", "P2P1", 0, ""},
  };
  std::string path = (qvtest::root() / "p2p.ini").string();
  for (const auto &c : cases) {
    // The temporary stream truncates the file and closes at the end of the statement, so the
    // content is on disk before it is read. Binary mode keeps the mix of line ends as written.
    std::ofstream(path, std::ios::binary) << c.content;
    char address[260] = "junk";
    std::string windows_path = "Z:" + path;
    EXPECT_EQ(LTreadP2PPortAddress(windows_path.c_str(), c.port, address), c.found) << c.content;
    EXPECT_STREQ(address, c.address) << c.content;
  }
  char address[260] = "junk";
  EXPECT_EQ(LTreadP2PPortAddress("C:\\Windows\\missing.ini", "P2P1", address), 0);
  EXPECT_STREQ(address, "");
}

}  // namespace
