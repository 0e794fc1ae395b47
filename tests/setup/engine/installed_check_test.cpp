// Whether a queue of the package already prints to a device: the port-type and monitor tables per Windows
// generation, and the check over the platform's spooler with standard TCP/IP and file ports.
#include "engine/installed_check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../../platform/spooler/spooler_fixture.h"
#include "../setuplib/os_version.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"

namespace {

// Adds a standard TCP/IP port by talking to the port monitor directly. The texts are copied
// without their terminators, two bytes to a character, so the zeroed structure has to supply them
// and both texts must be shorter than their arrays. A failed ASSERT leaves only this helper; the
// calling test goes on.
void AddTcpPort(const char16_t *name, const char16_t *address) {
  PORT_DATA_1 d{};
  std::memcpy(d.sztPortName, name, std::char_traits<char16_t>::length(name) * 2);
  std::memcpy(d.sztHostAddress, address, std::char_traits<char16_t>::length(address) * 2);
  d.dwVersion = 1;
  d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  d.cbSize = sizeof d;
  HANDLE h = spltest::open(u",XcvMonitor Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER);
  // status starts at 1 so that the later 0 can only come from the monitor. XcvDataW returning true
  // says the request was delivered, and status holds the monitor's own result.
  DWORD needed = 0, status = 1;
  ASSERT_TRUE(XcvDataW(h, u"AddPort", reinterpret_cast<PBYTE>(&d), sizeof d, nullptr, 0, &needed, &status));
  ASSERT_EQ(status, 0u);
  ClosePrinter(h);
}

// The port has to exist before the queue is added. The driver is the one SetUp gives component 0,
// so each queue made here belongs to the package and only its port or name differs.
void AddPrinter(const char16_t *name, const std::u16string &port) {
  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<LPWSTR>(name);
  info.pPortName = const_cast<LPWSTR>(port.c_str());
  info.pDriverName = const_cast<LPWSTR>(spltest::kDriver);
  info.pPrintProcessor = const_cast<LPWSTR>(u"WinPrint");
  info.pDatatype = const_cast<LPWSTR>(u"RAW");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(h, nullptr) << GetLastError();
  ClosePrinter(h);
}

class InstalledCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowsVersion(5, 1);  // XP: column 4
    // The OS type is kept once computed, so the version set above takes effect only after this
    // reset.
    ResetOsTypeCache();
    auto c = std::make_unique<DRVINI_COMP_INF>();
    c->valid = 1;
    c->driver_name = spltest::kDriver;
    manager_.media_set.components[0] = std::move(c);
    auto tool = std::make_unique<DRVINI_COMP_TOOL>();  // a tool never counts
    tool->valid = 1;
    tool->kind = 1;
    manager_.media_set.components[1] = std::move(tool);
    // The count has to cover both slots, or the tool would not be looked at.
    manager_.media_set.component_count = 2;
    spltest::add_test_driver();
  }
  void TearDown() override {
    ResetOsTypeCache();
    ResetOsTypeCacheA();
  }
  DrvMang manager_;
};

// Each case goes through two steps: connection and column give a port type, then column and port
// type give the monitor. kConnSnmp is type 4 in column 0 but type 2 in columns 3 and 10, and
// column 10 has no monitor for it.
TEST(InstalledCheckTables, PortTypeAndMonitorByColumn) {
  struct Case {
    LONG connection;
    DWORD column;
    int port_type;
    const char16_t *monitor;
  } cases[] = {
      {kConnUsb, 0, 0, u"USB Print Monitor"},       {kConnUsb, 4, 0, u"Dynamic Print Monitor"},
      {kConnSnmp, 0, 4, u"Network Printer Redirector"}, {kConnAddress, 2, 5, u"LPR Port"},
      {kConnSnmp, 3, 2, u"TCPMON.DLL"},            {kConnAddress, 9, 2, u"TCPMON.DLL"},
      {kConnShared, 2, 7, u"Local Port"},          {kConnShared, 4, 6, nullptr},
      {kConnHttp, 4, 9, u"Internet Port"},         {kConnHttps, 1, 10, u"Internet Port"},
      {kConnPort, 4, 1, nullptr},                  {5, 4, -1, nullptr},
      {kConnSnmp, 10, 2, nullptr},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ConnectionPortType(c.connection, c.column), c.port_type) << c.connection << " on " << c.column;
    // -1 means the connection has no port type, so there is no monitor to look up.
    if (c.port_type < 0) continue;
    LPCWSTR m = GetPortMonitorName(c.column, c.port_type);
    EXPECT_EQ(m ? std::u16string(m) : u"<none>", c.monitor ? c.monitor : u"<none>") << c.connection << " " << c.column;
  }
  // No case above yields port type 3, so it is asked for directly on both sides of its limit,
  // columns 2 and 3.
  EXPECT_EQ(GetPortMonitorName(3, 3), nullptr) << "the brand's monitor only up to NT 4.0";
  EXPECT_EQ(std::u16string(GetPortMonitorName(2, 3)), u"Vexel Port+");
}

TEST(InstalledCheckTables, HostAddresses) {
  // The first octet sits in the lowest byte: 10, 1, 2, 3 become 0A, 01, 02, 03 read from the
  // right.
  EXPECT_EQ(ResolveHostAddress(u"10.1.2.3"), 0x0302010Au);
  EXPECT_EQ(ResolveHostAddress(u"localhost"), 0x0100007Fu);
  DWORD none = ResolveHostAddress(u"no-such-host.invalid");
  EXPECT_TRUE(none == 0 || none == 0xFFFFFFFF);
}

TEST_F(InstalledCheck, NetworkPrinterOnTheDevicesTcpPort) {
  AddTcpPort(u"IP_10.1.2.3", u"10.1.2.3");
  AddPrinter(u"QV Office", u"IP_10.1.2.3");
  WCHAR *name = nullptr;
  ASSERT_TRUE(IsInstalled(manager_, kConnSnmp, u"10.1.2.3", nullptr, 0, &name));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"QV Office");
  FreeText(name);
  EXPECT_TRUE(IsInstalled(manager_, kConnAddress, u"10.1.2.3", nullptr, 0, nullptr));
  // Only the last octet differs from the port's address, and that is enough to miss the queue.
  EXPECT_FALSE(IsInstalled(manager_, kConnSnmp, u"10.1.2.4", nullptr, 0, nullptr));
  EXPECT_FALSE(IsInstalled(manager_, 5, u"10.1.2.3", nullptr, 0, nullptr));

  // An entry reported earlier took the queue: the later one with the same address is not installed.
  PrinterEntry earlier[1];
  earlier[0].installed_printer_name = DupText(u"QV Office");
  EXPECT_FALSE(IsInstalled(manager_, kConnSnmp, u"10.1.2.3", earlier, 1, nullptr));
  // With a count of 0 the same array is not consulted, so the queue is free again.
  EXPECT_TRUE(IsInstalled(manager_, kConnSnmp, u"10.1.2.3", earlier, 0, nullptr));

  // Another driver's queue on the port does not count.
  manager_.media_set.components[0]->valid = 0;
  EXPECT_FALSE(IsInstalled(manager_, kConnSnmp, u"10.1.2.3", nullptr, 0, nullptr));
}

TEST_F(InstalledCheck, QueueOnAPortOfAnotherMonitorIsNotCounted) {
  std::u16string file_port = spltest::add_file_port(u"C:\\out.prn");
  AddPrinter(u"QV File", file_port);
  EXPECT_FALSE(IsInstalled(manager_, kConnSnmp, u"10.1.2.3", nullptr, 0, nullptr));
  // An existing non-network port on XP: no monitor is expected there, so nothing is reported.
  EXPECT_FALSE(IsInstalled(manager_, kConnPort, file_port.c_str(), nullptr, 0, nullptr));
  SetWindowsVersion(5, 0);  // 2000 (column 3): the local monitor serves shared printers' ports
  // Without this reset the XP column would stay in use, where a shared printer's port type has no
  // monitor, and the check below would not reach the local monitor's case.
  ResetOsTypeCache();
  EXPECT_FALSE(IsInstalled(manager_, kConnShared, u"\\\\server\\p", nullptr, 0, nullptr));
}

}  // namespace
