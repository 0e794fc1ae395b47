// Port creation by port type and printer creation over the platform's spooler: the standard TCP/IP port's
// names and reuse, the USB port's kept name, the peer-to-peer settings file on the 9x family, unique queue
// names, the demo driver's queue with its profile and PnP data, and failures that take back only what they
// made.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../platform/spooler/spooler_fixture.h"
#include "demo_media.h"
#include "os_version.h"
#include "pclxl_decode.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "setuplib/lt_ports.h"
#include "setuplib/lt_printers.h"
#include "setuplib/lt_add_port.h"
#include "setuplib/lt_add_printer.h"
#include "setuplib/lt_inf_install.h"
#include "setuplib/lt_state.h"
#include "read_file.h"

namespace add_printer_test {

namespace fs = std::filesystem;

// A std::string cannot be built from a null pointer, so null becomes "(none)". A port call that
// fails then shows up as a plain text mismatch, and a test can expect "(none)" where no port
// should come back.
std::string text(const char *s) { return s ? s : "(none)"; }

// EnumPorts hands over an array that the caller must release with delete[]. The names are copied
// into strings first, because the records go with that array. count starts at 0, so the loop does
// not run when nothing is reported.
std::vector<std::string> ports() {
  std::vector<std::string> out;
  DWORD count = 0;
  BYTE *list = EnumPorts(&count, 1);
  for (DWORD i = 0; i < count; ++i) out.emplace_back(reinterpret_cast<PORT_INFO_1A *>(list)[i].pName);
  delete[] list;
  return out;
}

// Asks the spooler afresh on every call and compares with case, so it can be used before and after
// a change within one test.
bool has_port(const std::string &name) {
  for (const auto &p : ports())
    if (p == name) return true;
  return false;
}

// Gives one string per local printer, such as "Model on NUL:", so that tests can compare name and
// port as plain text.
std::vector<std::string> printers() {
  std::vector<std::string> out;
  DWORD needed = 0, count = 0;
  // The first call has no room for records and serves to learn the size in needed; its failure is
  // expected.
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  // The extra byte keeps the buffer from being empty when there are no printers. The records'
  // string pointers lead into this buffer, so it must live until the texts are copied.
  std::vector<BYTE> buffer(needed + 1);
  if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
    for (DWORD i = 0; i < count; ++i) {
      const auto &p = reinterpret_cast<PRINTER_INFO_2A *>(buffer.data())[i];
      out.push_back(text(p.pPrinterName) + " on " + text(p.pPortName));
    }
  return out;
}

// Makes a queue directly in the spooler, without LTAddPrinter, to set the scene for a test. "QV
// Test Driver" has to be there already, which spltest::add_test_driver sees to. A failed ASSERT in
// here leaves this helper but not the test that called it.
void add_printer(const char *name, const char *port) {
  PRINTER_INFO_2A p{};
  p.pPrinterName = const_cast<LPSTR>(name);
  p.pPortName = const_cast<LPSTR>(port);
  p.pDriverName = const_cast<LPSTR>("QV Test Driver");
  p.pPrintProcessor = const_cast<LPSTR>("WinPrint");
  p.pDatatype = const_cast<LPSTR>("RAW");
  HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_NE(h, nullptr) << name << " " << GetLastError();
  ClosePrinter(h);
}

std::string read_host(const std::u16string &win_path) {
  return qvtest::read_file(*qv::host_path(win_path));
}

// Makes missing parent folders and replaces the whole file. The stream is a temporary, so the
// bytes are written out and the file closed before the function returns and the code under test
// opens it.
void write_host(const std::u16string &win_path, const std::string &bytes) {
  auto host = *qv::host_path(win_path);
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

class PortCreation : public ::testing::Test {
 protected:
  // Tests in this fixture change the Windows version as they run, so each one starts from 10.0
  // here, and TearDown drops the cached OS type to keep it from the next test.
  void SetUp() override { SetWindowsVersion(10, 0); }
  void TearDown() override { ResetOsTypeCacheA(); }
};

TEST_F(PortCreation, StandardTcpPortNamesAndReuse) {
  // The name depends on the kind of address: a numeric IPv4 or IPv6 address gets the prefix "IP_",
  // while a host name such as printer1 is used as it is.
  EXPECT_EQ(text(LTaddPort_StdTCP("192.168.1.20", 0, 1, 1, "public")), "IP_192.168.1.20");
  EXPECT_EQ(text(LTaddPort_StdTCP("printer1", 0, 0, 0, "public")), "printer1");
  EXPECT_EQ(text(LTaddPort_StdTCP("fe80::1", 0, 0, 0, "public")), "IP_fe80::1");
  // Taken: the next number, or with the reuse flag the existing port, never a port made twice.
  EXPECT_EQ(text(LTaddPort_StdTCP("192.168.1.20", 0, 0, 0, "public")), "IP_192.168.1.20_(1)");
  // The name alone would not show whether a second port was made under the reuse flag, so the
  // number of ports is compared too.
  size_t before = ports().size();
  EXPECT_EQ(text(LTaddPort_StdTCP("192.168.1.20", 1, 0, 0, "public")), "IP_192.168.1.20");
  EXPECT_EQ(ports().size(), before);
  // The second argument decides what happens to a taken name: 0 goes on to the next number, 1
  // returns the existing port, and 2 gives no port at all.
  EXPECT_EQ(text(LTaddPort_StdTCP("192.168.1.20", 2, 0, 0, "public")), "(none)");

  // The record the monitor was given.
  HANDLE h = nullptr;
  // Configuration calls through an XcvPort handle need administer access to the server, which the
  // default access of OpenPrinterW does not ask for.
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvPort IP_192.168.1.20"), &h, &admin));
  PORT_DATA_1 data{};
  // status starts at 1 so that the 0 expected below must have been written by the monitor.
  DWORD needed = 0, status = 1;
  ASSERT_TRUE(XcvDataW(h, u"GetConfigInfo", nullptr, 0, reinterpret_cast<PBYTE>(&data), sizeof data, &needed, &status));
  ClosePrinter(h);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(std::u16string(data.sztHostAddress), u"192.168.1.20");
  EXPECT_EQ(std::u16string(data.sztSNMPCommunity), u"public");
  EXPECT_EQ(data.dwPortNumber, 9100u);
  EXPECT_EQ(data.dwProtocol, static_cast<DWORD>(PROTOCOL_RAWTCP_TYPE));
  // The first call for this address passed 1 and 1 for SNMP. The later reuse call passed 0 and 0,
  // so these values also show that reusing a port leaves its record alone.
  EXPECT_EQ(data.dwSNMPEnabled, 1u);
  EXPECT_EQ(data.dwSNMPDevIndex, 1u);

  // Refused: a community the record cannot hold, the 9x family, a non-administrator.
  EXPECT_EQ(LTaddPort_StdTCP("10.9.9.9", 0, 1, 1, std::string(33, 'c').c_str()), nullptr);
  // The port name follows from the address, so a port left behind by the refused call would be
  // found under this name.
  EXPECT_FALSE(has_port("IP_10.9.9.9"));
  SetWindowsVersion(4, 10, 1);
  EXPECT_EQ(LTaddPort_StdTCP("10.9.9.9", 0, 0, 0, "public"), nullptr);
  SetWindowsVersion(10, 0);
  // The fixture does not restore the administrator flag, so a test that clears it has to set it
  // again. An ASSERT between the two calls could leave the test early with the flag still cleared.
  spltest::set_admin(false);
  EXPECT_EQ(LTaddPort_StdTCP("10.9.9.9", 0, 0, 0, "public"), nullptr);
  spltest::set_admin(true);
}

TEST_F(PortCreation, EveryNameTakenIsAFailure) {
  ASSERT_NE(LTaddPort_StdTCP("10.0.0.1", 0, 0, 0, "public"), nullptr);
  // The call above took the plain name and these 254 take the suffixes (1) to (254), which makes
  // 255 ports. The next request finds no name left and must fail without adding a port.
  for (int i = 1; i < 255; ++i) ASSERT_NE(LTaddPort_StdTCP("10.0.0.1", 0, 0, 0, "public"), nullptr) << i;
  EXPECT_TRUE(has_port("IP_10.0.0.1_(254)"));
  size_t before = ports().size();
  EXPECT_EQ(LTaddPort_StdTCP("10.0.0.1", 0, 0, 0, "public"), nullptr);
  EXPECT_EQ(ports().size(), before);
}

TEST_F(PortCreation, UsbPortNameIsKeptAndTheMonitorRegistered) {
  EXPECT_EQ(text(LTaddPort_USB("USB")), "USB001");
  EXPECT_TRUE(EnumMonitorsByDLL("usbmon.dll"));  // the DLL name is compared without case
  EXPECT_TRUE(EnumMonitors("Local Port"));
  EXPECT_FALSE(EnumMonitors("local port"));  // the monitor name with it
  EXPECT_EQ(text(LTaddPort_USB("USB003")), "USB003");
  // The bare "USB" now gives the name kept from the call before, USB003, and neither USB001 nor a
  // new number.
  EXPECT_EQ(text(LTaddPort_USB("USB")), "USB003");
}

TEST_F(PortCreation, SharedPrinterPortIsALocalPort) {
  EXPECT_EQ(LTaddPort_NET("\\\\server\\printer"), 1);
  EXPECT_TRUE(has_port("\\\\server\\printer"));
  EXPECT_EQ(LTaddPort_NET("\\\\server\\printer"), 1);  // already there is what the caller wants
  SetWindowsVersion(4, 10, 1);
  // LTaddPort_NET returns 1 on the 9x family although it makes nothing, so the unchanged port
  // count is what proves that the spooler was left alone.
  size_t before = ports().size();
  EXPECT_EQ(LTaddPort_NET("\\\\server\\other"), 1);  // the 9x family prints to the path itself
  EXPECT_EQ(ports().size(), before);
  SetWindowsVersion(10, 0);
  spltest::set_admin(false);
  EXPECT_EQ(LTaddPort_NET("\\\\server\\third"), 0);
  spltest::set_admin(true);
}

TEST_F(PortCreation, DeletesOnlyThroughTheOwningMonitor) {
  ASSERT_NE(LTaddPort_StdTCP("10.0.0.2", 0, 0, 0, "public"), nullptr);
  // The port belongs to the standard TCP/IP monitor. Naming another monitor, or none, returns 0
  // and must leave the port standing; with the right monitor the first deletion returns 1 and a
  // second one 0, as the port is gone.
  EXPECT_EQ(delPort("Local Port", "IP_10.0.0.2"), 0);
  EXPECT_EQ(delPort(nullptr, "IP_10.0.0.2"), 0);
  EXPECT_TRUE(has_port("IP_10.0.0.2"));
  EXPECT_EQ(delPort("Standard TCP/IP Port", "IP_10.0.0.2"), 1);
  EXPECT_FALSE(has_port("IP_10.0.0.2"));
  EXPECT_EQ(delPort("Standard TCP/IP Port", "IP_10.0.0.2"), 0);
}

TEST_F(PortCreation, Nt4DialogPortsFindAnExistingPortWithoutTheDialog) {
  SetWindowsVersion(4, 0);
  ASSERT_EQ(LTaddPort_NET("10.0.0.9:PRINT"), 1);
  EXPECT_EQ(text(LTaddPort_P2PNT4(nullptr, "10.0.0.9", 1, nullptr)), "10.0.0.9:print");
  ASSERT_EQ(LTaddPort_NET("LPT7:"), 1);
  EXPECT_EQ(text(LTaddPort_LocalNT4(nullptr, "lpt7:", 1)), "lpt7:");
  // No dialog can show here: no new port, so none, and the watcher does not outlive the call's answer.
  EXPECT_EQ(LTaddPort_P2PNT4(nullptr, "10.0.0.10", 1, "raw"), nullptr);
  EXPECT_EQ(LTaddPort_LocalNT4(nullptr, "LPT8:", 1), nullptr);
}

// The peer-to-peer monitor's settings file on the 9x family.
class PeerToPeer : public PortCreation {
 protected:
  // Replaces the base SetUp instead of calling it, since these tests start on the 9x family; the
  // base TearDown still applies. The test driver is needed by add_printer.
  void SetUp() override {
    SetWindowsVersion(4, 10, 1);
    spltest::add_test_driver();
  }
  // The spooler's port, made as the monitor would (the 9x family's LTaddPort_NET leaves the spooler alone).
  static void spooler_port(const char *name) {
    // The version is left at 4.10 whatever it was before, so this helper suits tests that run as
    // the 9x family.
    SetWindowsVersion(10, 0);
    EXPECT_EQ(LTaddPort_NET(name), 1);
    SetWindowsVersion(4, 10, 1);
  }
  static constexpr const char16_t *kFile = u"C:\\Windows\\vqp-p2p.ini";
  // Port lines are added after this head. Without a head, LTdelUnusedPort_P2P98 leaves the file as
  // it is, as the "no head" case below shows.
  static constexpr const char *kHead = "[Settings]\nVersion=1\n";
};

TEST_F(PeerToPeer, PortLineIsAppendedUnderAFreeName) {
  EXPECT_EQ(LTaddPort_P2P98("10.0.0.7", "QV Test Driver"), nullptr);  // no settings file
  write_host(kFile, kHead);
  // The settings file holds just its head here, so the taken numbers can come from the spooler's
  // ports alone. With VQP0 and VQP1 in use, the first free name is VQP2.
  spooler_port("10.0.0.7:VQP0");
  spooler_port("10.0.0.7:VQP1");
  EXPECT_EQ(text(LTaddPort_P2P98("10.0.0.7", "QV RXT410")), "10.0.0.7:VQP2");
  EXPECT_EQ(read_host(kFile), std::string(kHead) + "IP  $10.0.0.7:VQP2 $QV RXT410 $9100\n");
  char address[260];
  EXPECT_EQ(LTconnectedAddrA("10.0.0.7:VQP2", address, nullptr), 1);
  EXPECT_STREQ(address, "10.0.0.7");

  // A second monitor's file and prefix; a head without its last line end gets one.
  write_host(u"C:\\Windows\\other.ini", "[Other]");
  EXPECT_EQ(text(LTaddPort_P2P98_OEM("localhost", "QV RXT410", "other.ini", "OQ")), "127.0.0.1:OQ0");
  EXPECT_EQ(read_host(u"C:\\Windows\\other.ini"), "[Other]\nIP  $127.0.0.1:OQ0 $QV RXT410 $9100\n");
  // Names that would break the file's lines are refused and the file stays.
  EXPECT_EQ(LTaddPort_P2P98("10.0.0.7", "QV\nIP  $1.2.3.4:VQP0 $X $9100"), nullptr);
  // A prefix with a blank is refused like the line break in the driver name above, which would
  // have added a second port line for 1.2.3.4. Both files are then compared whole, so even part of
  // a line would be noticed.
  EXPECT_EQ(LTaddPort_P2P98_OEM("10.0.0.7", "QV RXT410", "other.ini", "O Q"), nullptr);
  EXPECT_EQ(read_host(u"C:\\Windows\\other.ini"), "[Other]\nIP  $127.0.0.1:OQ0 $QV RXT410 $9100\n");
  EXPECT_EQ(read_host(kFile), std::string(kHead) + "IP  $10.0.0.7:VQP2 $QV RXT410 $9100\n");
}

// With every one of the address's 256 names taken no port is handed out, as the standard TCP/IP port does: a
// second line for a name that exists would point that port's printer at another driver.
TEST_F(PeerToPeer, NoNameLeftIsAFailure) {
  write_host(kFile, kHead);
  // The names have to exist in the spooler, and LTaddPort_NET makes ports there only outside the
  // 9x family. The version goes back to 4.10 before the call under test.
  SetWindowsVersion(10, 0);
  for (int n = 0; n < 256; ++n) ASSERT_EQ(LTaddPort_NET(("10.0.0.9:VQP" + std::to_string(n)).c_str()), 1) << n;
  SetWindowsVersion(4, 10, 1);
  EXPECT_EQ(LTaddPort_P2P98("10.0.0.9", "QV RXT410"), nullptr);
  EXPECT_EQ(LTgetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(read_host(kFile), kHead) << "no line for a port that exists";
  EXPECT_EQ(text(LTaddPort_P2P98("10.0.0.10", "QV RXT410")), "10.0.0.10:VQP0") << "another address has names";
}

TEST_F(PeerToPeer, UnusedPortLinesAreDropped) {
  // Three port lines and one line of another kind. A port line stays when a printer uses its port,
  // and the note stays in every case.
  const std::string lines = "IP  $10.0.0.1:VQP0 $QV RXT410 $9100\n"
                            "IP  $10.0.0.2:VQP0 $QV RXT410 $9100\n"
                            "; a note the monitor keeps\n"
                            "IP  $10.0.0.3:VQP0 $QV RXT410 $9100\n";
  struct Case {
    const char *what;
    std::string file;
    bool printer;  // a printer on 10.0.0.2:VQP0
    std::string after;
    int count;
  } cases[] = {
      {"one used", kHead + lines, true,
       std::string(kHead) + "IP  $10.0.0.2:VQP0 $QV RXT410 $9100\n; a note the monitor keeps\n", 1},
      {"none used", kHead + lines, false, std::string(kHead) + "; a note the monitor keeps\n", 0},
      {"no head", lines, true, lines, 0},
  };
  for (const auto &c : cases) {
    write_host(kFile, c.file);
    if (c.printer) {
      spooler_port("10.0.0.2:VQP0");
      add_printer("P2P printer", "10.0.0.2:VQP0");
    }
    // 99 is a value no case expects, so a 0 afterwards shows that the call wrote the count.
    int count = 99;
    EXPECT_EQ(LTdelUnusedPort_P2P98(nullptr, &count), 0);
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(read_host(kFile), c.after) << c.what;
    // The printer must go before the next case, which expects every port line to be unused. The
    // spooler's port stays, and the last case can ask for it again because LTaddPort_NET returns 1
    // for a port that exists.
    if (c.printer) {
      HANDLE h = spltest::open(u"P2P printer", PRINTER_ALL_ACCESS);
      DeletePrinter(h);
      ClosePrinter(h);
    }
  }
  // With no settings file at all the count must still be set to 0.
  fs::remove(*qv::host_path(kFile));
  int count = 99;
  LTdelUnusedPort_P2P98(nullptr, &count);
  EXPECT_EQ(count, 0);
}

TEST(PrinterNames, FirstFreeCandidate) {
  SetWindowsVersion(10, 0);
  spltest::add_test_driver();
  char name[MAX_PATH] = "Model";
  // An odd starting value tells a suffix that was written from one that was left alone.
  int suffix = -7;
  EXPECT_EQ(makePrinterName(name, &suffix), 1);  // nothing installed: the name stays, no suffix written
  EXPECT_STREQ(name, "Model");
  EXPECT_EQ(suffix, -7);
  add_printer("Model", "NUL:");
  add_printer("Model(1)", "NUL:");
  // Model and Model(1) are taken, so the search ends at Model(2) and reports 2.
  EXPECT_EQ(makePrinterName(name, &suffix), 1);
  EXPECT_STREQ(name, "Model(2)");
  EXPECT_EQ(suffix, 2);
  std::strcpy(name, "model");
  EXPECT_EQ(makePrinterName(name, &suffix), 1);  // names are compared with their case
  // "model" is free because case counts, and the suffix is written as 0. With no printer installed
  // at all, as at the start of this test, it was left untouched.
  EXPECT_EQ(suffix, 0);

  // The 9x family holds 31 characters: the suffix goes over the end.
  SetWindowsVersion(4, 10, 1);
  // Thirty characters and "(1)" would make 33, two more than fit. The name is cut to 28 characters
  // so that the three of the suffix end at 31, and since the (1) form is taken as well the result
  // must end in (2).
  const std::string thirty(30, 'n');
  add_printer(thirty.c_str(), "NUL:");
  add_printer((thirty.substr(0, 28) + "(1)").c_str(), "NUL:");
  std::strcpy(name, thirty.c_str());
  EXPECT_EQ(makePrinterName(name, &suffix), 1);
  EXPECT_EQ(std::string(name), thirty.substr(0, 28) + "(2)");
  // A name that is too long but free is just cut to 31 characters and gets no suffix.
  const std::string forty(40, 'f');
  std::strcpy(name, forty.c_str());
  EXPECT_EQ(makePrinterName(name, &suffix), 1);
  EXPECT_EQ(std::string(name), forty.substr(0, 31));
  SetWindowsVersion(10, 0);
}

// The demo driver installed from the media's INF into the driver store, for queues on its ports.
class DemoPrinter : public ::testing::Test {
 protected:
  // The media must be laid out before the install reads the INF from them. The install fills d,
  // the record that the tests pass to LTAddPrinter and that TearDown releases.
  void SetUp() override {
    SetWindowsVersion(10, 0);
    LTStartup();
    LayDemoMedia();
    ASSERT_EQ(LTInstallPrinterDriver("C:\\media\\VS64", "C:\\media\\VS64\\QVPCLXL.inf", nullptr, 9, 2, nullptr, &d,
                                     nullptr, 0),
              0);
    // Type 2 makes LTAddPrinter create a standard TCP/IP port from the address, such as
    // IP_10.0.0.5. Tests that print to a port of their own set it to 1.
    d->PortType = 2;
  }
  void TearDown() override {
    LTfreeDriverData(d);
    ResetOsTypeCacheA();
  }
  // Calls LTAddPrinter with a fixed queue name, location and SNMP settings. With add_port 0 the
  // address is the name of a port that exists already. name and port receive the names really
  // used, and the tests pass MAX_PATH buffers for them.
  int add(const char *address, BYTE reuse, char *name, int *suffix, char *port = nullptr, int add_port = 1) {
    return LTAddPrinter(nullptr, d, "QV RXT410", address, add_port, reuse, "Lab 2", 1, 1, "public", name, suffix,
                        nullptr, nullptr, nullptr, 0, port);
  }
  static std::string data(const char *printer, const char *key, const char *value) {
    HANDLE h = spltest::open(qv::ansi_to_utf16(printer));
    // Zeroed so that the text is empty if the value has no data. Any error from the read becomes
    // "(missing)", which lets a test expect the lack of a value by plain comparison.
    WCHAR out[MAX_PATH] = {};
    DWORD type = 0, needed = 0;
    DWORD r = GetPrinterDataExW(h, qv::ansi_to_utf16(key).c_str(), qv::ansi_to_utf16(value).c_str(), &type,
                                reinterpret_cast<LPBYTE>(out), sizeof out, &needed);
    ClosePrinter(h);
    return r == 0 ? qv::utf16_to_ansi(out) : "(missing)";
  }
  // What a failure must leave as it was.
  static std::string state() {
    // The snapshot covers ports and printers as text. Driver files and colour profiles are not
    // part of it.
    std::string out;
    for (const auto &p : ports()) out += "port " + p + "\n";
    for (const auto &p : printers()) out += "printer " + p + "\n";
    return out;
  }
  DriverData *d = nullptr;
};

TEST_F(DemoPrinter, QueueWithPortProfileAndPnpData) {
  char name[MAX_PATH] = {}, port[MAX_PATH] = {};
  int suffix = -1;
  ASSERT_EQ(add("10.0.0.5", 1, name, &suffix, port), 0);
  EXPECT_STREQ(name, "QV RXT410");
  EXPECT_STREQ(port, "IP_10.0.0.5");
  EXPECT_EQ(suffix, -1);  // no printer before: no suffix
  ASSERT_EQ(add("10.0.0.5", 1, name, &suffix, port), 0);
  EXPECT_STREQ(name, "QV RXT410(1)");
  ASSERT_EQ(add("10.0.0.5", 1, name, &suffix, port), 0);
  EXPECT_STREQ(name, "QV RXT410(2)");
  EXPECT_EQ(suffix, 2);
  EXPECT_STREQ(port, "IP_10.0.0.5");  // the one port, reused

  // The third queue is examined, so the checks also cover a queue whose name got a suffix and
  // whose port was reused.
  HANDLE h = spltest::open(u"QV RXT410(2)");
  DWORD needed = 0;
  GetPrinterA(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterA(h, 2, buffer.data(), needed, &needed));
  ClosePrinter(h);
  const auto &info = *reinterpret_cast<PRINTER_INFO_2A *>(buffer.data());
  EXPECT_STREQ(info.pDriverName, "QV RXT410");
  EXPECT_STREQ(info.pPortName, "IP_10.0.0.5");
  EXPECT_STREQ(info.pLocation, "Lab 2");
  // Both bits are masked so that the check fails if the local bit is missing as well as if the
  // network bit is set.
  EXPECT_EQ(info.Attributes & (PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK), DWORD{PRINTER_ATTRIBUTE_LOCAL});

  EXPECT_EQ(data(name, "ColorProfiles", "QVRXT410.ICM"), "QVRXT410.ICM");
  EXPECT_EQ(data(name, "PnPData", "HardwareID"), "usbprint\\veldrarxt4107a2c");
  EXPECT_EQ(data(name, "PnPData", "Manufacturer"), "QVModels");
  EXPECT_EQ(data(name, "PnPData", "OEM URL"), "http://printers.example/");

  // Before Vista no PnP data is written.
  SetWindowsVersion(5, 1);
  // This makes a fourth queue, which is why the driver's list further down has 4 entries.
  ASSERT_EQ(add("10.0.0.5", 1, name, &suffix), 0);
  EXPECT_EQ(data(name, "PnPData", "HardwareID"), "(missing)");
  SetWindowsVersion(10, 0);

  // Which printers use the driver, and whether it is installed for a system.
  char *names = nullptr, *port_list = nullptr, *locations = nullptr;
  // Each list is a run of zero-terminated strings set end to end, so the second name starts one
  // past the end of the first. The caller releases all three with std::free.
  ASSERT_EQ(LTgetPrinterPortDriver("QV RXT410", &names, &port_list, &locations), 4);
  EXPECT_STREQ(names + std::strlen(names) + 1, "QV RXT410(1)");
  EXPECT_STREQ(port_list, "IP_10.0.0.5");
  EXPECT_STREQ(locations, "Lab 2");
  std::free(names);
  std::free(port_list);
  std::free(locations);
  // The driver name is compared with case, so nothing matches. Names and ports are then null, but
  // the locations are still an allocated empty string that has to be freed.
  ASSERT_EQ(LTgetPrinterPortDriver("qv rxt410", &names, &port_list, &locations), 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(port_list, nullptr);
  ASSERT_NE(locations, nullptr);
  EXPECT_STREQ(locations, "");
  std::free(locations);
  EXPECT_EQ(EnumPrinterDrivers("QV RXT410", 0x804100), 1);
  EXPECT_EQ(EnumPrinterDrivers("QV RXT410", 0x500), 0);
  EXPECT_EQ(EnumPrinterDrivers("QV RXT410", 0x3), 0);
  EXPECT_EQ(EnumPrinterDrivers("qv rxt410", 0x804100), 0);
}

TEST_F(DemoPrinter, ManyPrintersFillTheDriversLists) {
  SetWindowsVersion(5, 1);  // no PnP step, to keep it short
  // Twelve locations of 300 characters and their terminators take 3612 bytes, and the names take
  // over 2400, so the lists must grow far beyond the size of one MAX_PATH buffer.
  std::string location(300, 'L');
  for (int i = 0; i < 12; ++i) {
    char name[MAX_PATH] = {};
    ASSERT_EQ(LTAddPrinter(nullptr, d, std::string(200, 'p').c_str(), "NUL:", 0, 0, location.c_str(), 0, 0, nullptr,
                           name, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              0)
        << i;
  }
  char *names = nullptr, *port_list = nullptr, *locations = nullptr;
  ASSERT_EQ(LTgetPrinterPortDriver("QV RXT410", &names, &port_list, &locations), 12);
  const char *l = locations;
  for (int i = 0; i < 12; ++i, l += std::strlen(l) + 1) EXPECT_EQ(std::string(l), location) << i;
  const char *n = names;
  // Every queue after the first has a suffix on its name, so just the 200 characters they share
  // are compared.
  for (int i = 0; i < 12; ++i, n += std::strlen(n) + 1) EXPECT_EQ(std::string(n).substr(0, 200), std::string(200, 'p'));
  std::free(names);
  std::free(port_list);
  std::free(locations);
}

TEST_F(DemoPrinter, FailuresTakeBackOnlyWhatTheyMade) {
  // These two ports exist before any case runs. A failing LTAddPrinter that is given one of them
  // must not delete it while cleaning up.
  ASSERT_EQ(LTaddPort_NET("C:\\existing.prn"), 1);
  ASSERT_NE(LTaddPort_StdTCP("10.0.0.8", 0, 0, 0, "public"), nullptr);
  // The queue fails when the record names a driver the spooler does not have.
  auto without_driver = [&](const std::function<int()> &run) {
    // The pointer is swapped for the length of the call and put back, so TearDown releases the
    // record as the install built it.
    char *model = d->ModelName;
    d->ModelName = const_cast<char *>("No Such Driver");
    int r = run();
    d->ModelName = model;
    return r;
  };
  struct Case {
    const char *what;
    std::function<int(char *)> run;
    int result;  // 0: any nonzero result
  } cases[] = {
      {"no record", [&](char *name) {
         return LTAddPrinter(nullptr, nullptr, "X", "10.0.0.6", 1, 0, "", 0, 0, "", name, nullptr, nullptr, nullptr,
                             nullptr, 0, nullptr);
       }, -1},
      {"a new port for a driver the spooler lacks",
       [&](char *name) { return without_driver([&] { return add("10.0.0.6", 0, name, nullptr); }); },
       static_cast<int>(ERROR_UNKNOWN_PRINTER_DRIVER)},
      {"an existing port named by the caller",
       [&](char *name) { return without_driver([&] { return add("C:\\existing.prn", 0, name, nullptr, nullptr, 0); }); },
       static_cast<int>(ERROR_UNKNOWN_PRINTER_DRIVER)},
      {"a standard TCP/IP port that exists already",
       [&](char *name) { return without_driver([&] { return add("10.0.0.8", 1, name, nullptr); }); },
       static_cast<int>(ERROR_UNKNOWN_PRINTER_DRIVER)},
      {"not an administrator", [&](char *name) {
         spltest::set_admin(false);
         int r = add("10.0.0.6", 0, name, nullptr);
         spltest::set_admin(true);
         return r;
       }, -1},
      {"a missing colour profile", [&](char *name) {
         // The missing file makes the profile step fail after the queue is made. This case belongs
         // at the end: neither the profile nor the earlier state is restored.
         fs::remove(*qv::host_path(u"C:\\Windows\\System32\\spool\\drivers\\color\\QVRXT410.ICM"));
         return add("10.0.0.6", 0, name, nullptr);
       }, -99},
  };
  for (const auto &c : cases) {
    // Taken anew for each case, so what one case leaves behind is not charged to the next.
    std::string before = state();
    char name[MAX_PATH] = {};
    int r = c.run(name);
    EXPECT_EQ(r, c.result) << c.what;
    if (c.result != -99) {
      EXPECT_EQ(state(), before) << c.what;
    } else {
      // The queue stands without its profile.
      EXPECT_STREQ(name, "QV RXT410") << c.what;
    }
  }
}

TEST_F(DemoPrinter, PrintsThroughTheInstalledQueue) {
  d->PortType = 1;  // the caller's port as it is
  char name[MAX_PATH] = {};
  ASSERT_EQ(add("NUL:", 0, name, nullptr), 0);
  fs::path out = qvtest::root() / "installed.prn";
  std::string messages;
  // No driver folder: the print command keeps the driver the installer put there.
  int rc = qvtest::run("'" + std::string(QV_QVPRINT) + "' --root '" + qvtest::root().string() +
                           "' --driver-folder '" + (qvtest::root() / "none").string() + "' --printer '" + name +
                           "' '" + (qvtest::source_dir() / "samples" / "sample.qvp").string() + "' -o '" +
                           out.string() + "'",
                       &messages);
  ASSERT_EQ(rc, 0) << messages;
  std::vector<uint8_t> bytes = qvtest::read_file<std::vector<uint8_t>>(out);
  auto job = qv::pclxl::decode_job(bytes);
  ASSERT_TRUE(job.job) << job.error.message;
  // rfind with position 0 tests whether the prefix begins with this text, the escape sequence that
  // opens a PJL job.
  EXPECT_EQ(job.job->prefix.rfind("\x1b%-12345X@PJL", 0), 0u);
  EXPECT_EQ(job.job->all(0x43).size(), 2u);  // the sample's two pages
}

// Windows XP x64: the driver copied by the INF's file queues into the driver directory, then a queue on it
// that qvprint prints through.
TEST(CopiedDriver, PrintsOnWindowsXpX64) {
  SetWindowsVersion(5, 2);
  LTStartup();
  LayDemoMedia();
  DriverData *d = nullptr;
  ASSERT_EQ(LTInstallPrinterDriver("C:\\media\\VS64", "C:\\media\\VS64\\QVPCLXL.inf", nullptr, 7, 1, nullptr, &d,
                                   nullptr, 0),
            0);
  ASSERT_NE(d, nullptr);
  // On this version the driver files are copied to a folder of their own below the x64 driver
  // directory, and the record keeps its path.
  EXPECT_STREQ(d->CopyFolder, "C:\\Windows\\System32\\spool\\drivers\\x64\\veldrarxt4107a2c");
  char name[MAX_PATH] = {};
  ASSERT_EQ(LTAddPrinter(nullptr, d, "QV RXT410", "NUL:", 1, 0, "Lab 2", 1, 1, "public", name, nullptr, nullptr,
                         nullptr, nullptr, 0, nullptr),
            0);
  fs::path out = qvtest::root() / "copied.prn";
  std::string messages;
  int rc = qvtest::run("'" + std::string(QV_QVPRINT) + "' --root '" + qvtest::root().string() +
                           "' --driver-folder '" + (qvtest::root() / "none").string() + "' --printer '" + name +
                           "' '" + (qvtest::source_dir() / "samples" / "sample.qvp").string() + "' -o '" +
                           out.string() + "'",
                       &messages);
  ASSERT_EQ(rc, 0) << messages;
  std::vector<uint8_t> bytes = qvtest::read_file<std::vector<uint8_t>>(out);
  auto job = qv::pclxl::decode_job(bytes);
  ASSERT_TRUE(job.job) << job.error.message;
  EXPECT_EQ(job.job->all(0x43).size(), 2u);
  LTfreeDriverData(d);
  SetWindowsVersion(10, 0);
}

TEST_F(DemoPrinter, TestPageIsAJobThroughTheDriver) {
  d->PortType = 1;
  // The port is a file, so whatever the test page prints can be read back from it.
  ASSERT_EQ(LTaddPort_NET("C:\\testpage.prn"), 1);
  char name[MAX_PATH] = {};
  ASSERT_EQ(add("C:\\testpage.prn", 0, name, nullptr), 0);
  struct Case {
    DWORD major, minor, platform;
    int result;
  } cases[] = {{4, 0, 2, 0}, {4, 10, 1, 1}, {10, 0, 2, 1}};  // none on NT 4.0, the shell (9x), printui.dll
  for (const auto &c : cases) {
    // Removes the output of the case before, so that the bytes read below, or their absence on NT
    // 4.0, belong to this case.
    fs::remove(*qv::host_path(u"C:\\testpage.prn"));
    SetWindowsVersion(c.major, c.minor, c.platform);
    ASSERT_EQ(LTPrintTestPageA(nullptr, name), c.result) << c.major;
    SetWindowsVersion(10, 0);
    if (!c.result) {
      EXPECT_FALSE(fs::exists(*qv::host_path(u"C:\\testpage.prn")));
      continue;
    }
    std::string bytes = read_host(u"C:\\testpage.prn");
    auto job = qv::pclxl::decode_job(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    ASSERT_TRUE(job.job) << job.error.message;
    EXPECT_EQ(job.job->all(0x43).size(), 1u) << c.major;  // one page
  }
  // A missing printer: printui.dll takes the request (its outcome is its own), the other commands fail.
  EXPECT_EQ(LTPrintTestPageA(nullptr, "No Such Printer"), 1);
  EXPECT_EQ(LTPrinterCmdA(nullptr, "No Such Printer"), 0);
  EXPECT_EQ(LTPrinterPropertiesA(nullptr, "No Such Printer"), -1);
  PRINTER_INFO_2A *record = nullptr;
  BYTE *buffer = nullptr;
  EXPECT_EQ(LTgetSharedPrinterInfoA("\\\\srv\\lab", &record, &buffer), 0);
  EXPECT_EQ(record, nullptr);
}

TEST(InfFile, PathOrFolder) {
  SetWindowsVersion(10, 0);
  LayDemoMedia();
  // section starts as "x" so that the empty string expected below must have been written by the
  // call.
  char inf[MAX_PATH] = {}, section[MAX_PATH] = "x";
  EXPECT_EQ(LTGetInfFile("C:\\media\\VS64\\QVPCLXL.inf", "Printer", inf, section), 1);
  EXPECT_STREQ(inf, "C:\\media\\VS64\\QVPCLXL.inf");
  EXPECT_STREQ(section, "");
  write_host(u"C:\\media\\other\\NOT_AN.inf", "not an INF");
  EXPECT_EQ(LTGetInfFile("C:\\media\\other\\NOT_AN.inf", "Printer", inf, nullptr), 1);  // a file is not opened
  EXPECT_STREQ(inf, "C:\\media\\other\\NOT_AN.inf");
  // Given a folder, the call looks inside it for an INF of the wanted class: "Printer" finds the
  // demo INF and "USB" finds none. The path is compared without case because its last part comes
  // from that search.
  EXPECT_EQ(LTGetInfFile("C:\\media\\VS64", "Printer", inf, nullptr), 1);
  EXPECT_EQ(lstrcmpiA(inf, "C:\\media\\VS64\\QVPCLXL.inf"), 0);
  EXPECT_EQ(LTGetInfFile("C:\\media\\VS64", "USB", inf, nullptr), 0);
  EXPECT_EQ(LTGetInfFile("C:\\media\\nothing", "Printer", inf, nullptr), 0);  // searched as a folder
}

}  // namespace add_printer_test
