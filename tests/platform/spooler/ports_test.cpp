/*
 * Covers the ports a printer can print to: TCP/IP ports managed with XcvDataW commands, a raw job
 * sent to a socket on this machine, local ports and port monitors. tcp_port() fills the port
 * description and xcv() sends one command and returns the monitor's answer. A port is added before
 * a printer uses it, and it can be deleted only after that printer is gone.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "spooler_fixture.h"
#include "win/registry.h"

namespace {

using namespace spltest;

// Describes a raw TCP port. The structure starts zeroed and the copies leave out the terminators,
// so name and address must be shorter than their fields. Lengths are in characters, hence the
// factor 2 for bytes.
PORT_DATA_1 tcp_port(const char16_t *name, const char16_t *address, DWORD port_number) {
  PORT_DATA_1 d{};
  std::memcpy(d.sztPortName, name, std::char_traits<char16_t>::length(name) * 2);
  std::memcpy(d.sztHostAddress, address, std::char_traits<char16_t>::length(address) * 2);
  std::memcpy(d.sztIPAddress, address, std::char_traits<char16_t>::length(address) * 2);
  // Six characters of two bytes each; the zeroed field supplies the terminator.
  std::memcpy(d.sztSNMPCommunity, u"public", 12);
  d.dwVersion = 1;
  d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  d.cbSize = sizeof d;
  d.dwPortNumber = port_number;
  d.dwSNMPEnabled = 1;
  d.dwSNMPDevIndex = 1;
  return d;
}

// Runs one command on a handle of its own. The BOOL of XcvDataW only says that the command was
// carried to the monitor; its outcome is in `status`, which is returned. The start value 0xFFFF
// keeps a status that was not filled in from looking like success.
DWORD xcv(const std::u16string &object, const char16_t *command, void *in, DWORD cb_in, void *out, DWORD cb_out,
          DWORD *needed) {
  HANDLE h = open(object, SERVER_ACCESS_ADMINISTER);
  DWORD status = 0xFFFF;
  EXPECT_TRUE(XcvDataW(h, command, static_cast<PBYTE>(in), cb_in, static_cast<PBYTE>(out), cb_out, needed, &status));
  ClosePrinter(h);
  return status;
}

TEST(TcpIpPorts, AddPortThenIpAddressGivesTheAddressBack) {
  PORT_DATA_1 d = tcp_port(u"IP_192.0.2.15", u"192.0.2.15", 9100);
  DWORD needed = 0;
  // The object name chooses the target: ",XcvMonitor" with a monitor name for adding and deleting
  // ports, ",XcvPort" with a port name for questions about one port.
  ASSERT_EQ(xcv(u",XcvMonitor Standard TCP/IP Port", u"AddPort", &d, sizeof d, nullptr, 0, &needed), 0u);
  EXPECT_EQ(xcv(u",XcvMonitor Standard TCP/IP Port", u"AddPort", &d, sizeof d, nullptr, 0, &needed),
            DWORD{ERROR_ALREADY_EXISTS});
  WCHAR addr[64] = {};
  // Two bytes are too few. The address has 10 characters, 11 with its terminator, so the call asks
  // for 22 bytes.
  EXPECT_EQ(xcv(u",XcvPort IP_192.0.2.15", u"IPAddress", nullptr, 0, addr, 2, &needed),
            DWORD{ERROR_INSUFFICIENT_BUFFER});
  EXPECT_EQ(needed, 22u);
  ASSERT_EQ(xcv(u",XcvPort IP_192.0.2.15", u"IPAddress", nullptr, 0, addr, sizeof addr, &needed), 0u);
  EXPECT_EQ(std::u16string(addr), u"192.0.2.15");
  PORT_DATA_1 back{};
  // The 1 is the version of the structure wanted back, here PORT_DATA_1.
  CONFIG_INFO_DATA_1 cfg{{}, 1};
  ASSERT_EQ(xcv(u",XcvPort IP_192.0.2.15", u"GetConfigInfo", &cfg, sizeof cfg, &back, sizeof back, &needed), 0u);
  EXPECT_EQ(back.dwPortNumber, 9100u);
  EXPECT_EQ(std::u16string(back.sztSNMPCommunity), u"public");

  // The monitor's registry key holds the port too.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_192.0.2.15",
                          0, KEY_READ, &k),
            ERROR_SUCCESS);
  DWORD port = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"PortNumber", nullptr, nullptr, reinterpret_cast<LPBYTE>(&port), &size), ERROR_SUCCESS);
  EXPECT_EQ(port, 9100u);
  RegCloseKey(k);

  DWORD count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buf.data(), needed, &needed, &count));
  auto *ports = reinterpret_cast<PORT_INFO_2W *>(buf.data());
  // Other ports may be listed too, so the test looks for the entry by port and monitor name at any
  // position.
  bool listed = false;
  for (DWORD i = 0; i < count; ++i)
    listed |= std::u16string(ports[i].pPortName) == u"IP_192.0.2.15" &&
              std::u16string(ports[i].pMonitorName) == u"Standard TCP/IP Port";
  EXPECT_TRUE(listed);

  DELETE_PORT_DATA_1 del{};
  // The port name has 13 characters, so 26 bytes; the zeroed structure ends it.
  std::memcpy(del.psztPortName, u"IP_192.0.2.15", 26);
  del.dwVersion = 1;
  ASSERT_EQ(xcv(u",XcvMonitor Standard TCP/IP Port", u"DeletePort", &del, sizeof del, nullptr, 0, &needed), 0u);
  HANDLE gone = nullptr;
  std::u16string name = u",XcvPort IP_192.0.2.15";
  // With the port deleted, its name can no longer be opened.
  EXPECT_FALSE(OpenPrinterW(name.data(), &gone, nullptr));
}

TEST(TcpIpPorts, ARawJobReachesTheDeviceOnItsPort) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  // The address was bound with port 0, so the system picked a free port; this reads back which
  // one.
  getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
  listen(listener, 1);
  std::string received;
  // Plays the printer on a thread of its own, because it must accept and read while the test
  // prints. It reads until the sender closes the connection.
  std::thread device([&] {
    int c = accept(listener, nullptr, nullptr);
    char buf[4096];
    ssize_t n;
    while ((n = read(c, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    close(c);
  });
  // The socket address holds the port in network byte order, while the port description takes a
  // plain number.
  PORT_DATA_1 d = tcp_port(u"IP_127.0.0.1", u"127.0.0.1", ntohs(addr.sin_port));
  DWORD needed = 0;
  ASSERT_EQ(xcv(u",XcvMonitor Standard TCP/IP Port", u"AddPort", &d, sizeof d, nullptr, 0, &needed), 0u);
  add_test_driver();
  add_test_printer(u"IP_127.0.0.1");
  HANDLE h = open(kPrinter);
  std::u16string doc = u"net";
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  DWORD n = 0;
  std::string job = "\x1B%-12345X@PJL\r\n";
  ASSERT_TRUE(WritePrinter(h, job.data(), static_cast<DWORD>(job.size()), &n));
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  ClosePrinter(h);
  // `received` belongs to the thread until it has ended, so it is compared only after the join.
  device.join();
  close(listener);
  EXPECT_EQ(received, job);
}

TEST(LocalPorts, PortInUseCannotBeDeleted) {
  add_test_driver();
  std::u16string port = add_file_port(u"C:\\out\\a.prn");
  add_test_printer(port);
  // The port is refused while a printer prints to it; after the printer is deleted the same call
  // succeeds.
  EXPECT_FALSE(DeletePortW(nullptr, nullptr, port.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  HANDLE h = open(kPrinter, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  EXPECT_TRUE(DeletePortW(nullptr, nullptr, port.data()));
}

TEST(Monitors, AddEnumerateAndDelete) {
  std::u16string name = u"QV P2P Port", env = u"Windows x64", dll = u"qvp2pmon.dll";
  MONITOR_INFO_2W mi{name.data(), env.data(), dll.data()};
  ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&mi)));
  EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&mi)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED));
  DWORD needed = 0, count = 0;
  // The monitor was added with the wide call and is listed with the ANSI one, so the names must
  // come back converted.
  EnumMonitorsA(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumMonitorsA(nullptr, 2, buf.data(), needed, &needed, &count));
  auto *m = reinterpret_cast<MONITOR_INFO_2A *>(buf.data());
  // The new monitor is expected at the end of the list.
  EXPECT_STREQ(m[count - 1].pName, "QV P2P Port");
  EXPECT_STREQ(m[count - 1].pDLLName, "qvp2pmon.dll");
  EXPECT_TRUE(DeleteMonitorW(nullptr, nullptr, name.data()));
  // The second delete finds nothing and reports an unknown monitor.
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, name.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
}

}  // namespace
