// The address lookup on real spooler printers: each kind of port answers through its own step, in the chain's
// order, and the stored copy comes last. ExtractUrlHost is checked against Python's urllib.parse.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "port_address.h"
#include "qv/platform.h"
#include "qv/spooler.h"
#include "qv/text.h"
#include "qvtest.h"
#include "test_printers.h"

namespace {

constexpr const char16_t *kDriver = u"QV Address Driver";
const std::u16string kMonitors = u"System\\CurrentControlSet\\Control\\Print\\Monitors\\";

void SetOs(DWORD major, DWORD minor) {
  qv::platform::Settings s = qv::platform::settings();
  s.os_major = major;
  s.os_minor = minor;
  qv::platform::save_settings(s);
}

void SetRegistryText(const std::u16string &path, const char16_t *name, const std::u16string &value,
                     DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE *>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(key);
}

class PortAddressTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAddressCalls(); }
  void TearDown() override {
    for (HANDLE h : open_) ClosePrinter(h);
    ResetAddressCalls();
  }
  static void AddLocalPort(const std::u16string &port) { settingstest::AddLocalPort(port); }
  static void AddTcpPort(const std::u16string &port, const std::u16string &ip) { settingstest::AddTcpPort(port, ip); }
  HANDLE AddPrinter(const std::u16string &name, const std::u16string &port) {
    HANDLE h = settingstest::AddPrinterOn(name, port, kDriver);
    open_.push_back(h);
    return h;
  }
  // GetPortAddress into a 64-byte buffer: the address, or "<none>".
  static std::string Lookup(HANDLE printer, BOOL useStored = FALSE) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    DWORD size = 0;
    if (!GetPortAddress(printer, useStored, u"", out, sizeof out, &size)) return "<none>";
    EXPECT_EQ(size, std::strlen(out) + 1);
    return out;
  }

  std::vector<HANDLE> open_;
};

TEST_F(PortAddressTest, TcpPortAnswersThroughItsMonitorBeforeTheRegistry) {
  AddTcpPort(u"IP_10.1.2.3", u"10.1.2.3");
  HANDLE p = AddPrinter(u"Tcp Printer", u"IP_10.1.2.3");
  // The monitor's registry copy says otherwise: the Xcv answer must win.
  SetRegistryText(kMonitors + u"Standard TCP/IP Port\\Ports\\IP_10.1.2.3", u"IPAddress", u"10.9.9.9");
  EXPECT_EQ(Lookup(p), "10.1.2.3");
  // Without XcvDataW, and on systems before NT 5, the registry answers.
  SetAddressCalls({nullptr, GetAddressCalls().crackUrl});
  EXPECT_EQ(Lookup(p), "10.9.9.9");
  ResetAddressCalls();
  SetOs(4, 0);
  EXPECT_EQ(Lookup(p), "10.9.9.9");
}

TEST_F(PortAddressTest, RegistryMonitorsUrlAndUncPorts) {
  AddLocalPort(u"lprq");
  SetRegistryText(kMonitors + u"LPR Port\\Ports\\lprq", u"Server Name", u"lpr.example");
  AddLocalPort(u"digi1");
  SetRegistryText(kMonitors + u"Digital Network Port\\Ports\\digi1", u"TCP/IP Address", u"10.5.5.5");
  AddLocalPort(u"binary1");  // a value that is not text does not count
  SetRegistryText(kMonitors + u"JRW Port\\Ports\\binary1", u"IPAddress", u"10.6.6.6", REG_BINARY);
  AddLocalPort(u"http://ipp.example:631/ipp/print");
  AddLocalPort(u"HTTPS://secure.example/IPP");
  AddLocalPort(u"http://web.example:631/print");
  AddLocalPort(u"\\\\srv01\\queue");
  AddLocalPort(u"\\\\srv02");
  struct Case {
    const char16_t *port;
    const char *address;
  } cases[] = {
      {u"lprq", "lpr.example"},
      {u"digi1", "10.5.5.5"},
      {u"binary1", "<none>"},
      {u"http://ipp.example:631/ipp/print", "ipp.example:631"},
      {u"HTTPS://secure.example/IPP", "secure.example"},
      {u"http://web.example:631/print", "<none>"},
      {u"\\\\srv01\\queue", "srv01"},
      {u"\\\\srv02", "srv02"},
  };
  int n = 0;
  for (const Case &c : cases) {
    HANDLE p = AddPrinter(u"Printer " + qv::to_utf16(std::to_string(++n)), c.port);
    EXPECT_EQ(Lookup(p), c.address) << qv::to_utf8(c.port);
  }
}

TEST_F(PortAddressTest, WebServicePortsFindTheirDeviceOnEitherSystem) {
  qv::spooler::add_wsd_port(u"WSD-1", u"urn:uuid:dev-1");
  HANDLE p = AddPrinter(u"Wsd Printer", u"WSD-1");
  SetRegistryText(u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider\\urn:uuid:dev-1", u"LocationInformation",
                  u"http://[fe80::2]:5357/dev-1");
  SetRegistryText(u"SYSTEM\\CurrentControlSet\\Enum\\urn:uuid:dev-1\\UMB\\a-other", u"Class", u"Printer");
  SetRegistryText(u"SYSTEM\\CurrentControlSet\\Enum\\urn:uuid:dev-1\\UMB\\a-other", u"LocationInformation",
                  u"http://10.0.0.1/");
  SetRegistryText(u"SYSTEM\\CurrentControlSet\\Enum\\urn:uuid:dev-1\\UMB\\b-print", u"Class", u"wsdprintdevice");
  SetRegistryText(u"SYSTEM\\CurrentControlSet\\Enum\\urn:uuid:dev-1\\UMB\\b-print", u"LocationInformation",
                  u"http://10.4.4.4:5357/dev");
  EXPECT_EQ(Lookup(p), "fe80::2");  // Windows 10
  SetOs(6, 1);
  EXPECT_EQ(Lookup(p), "10.4.4.4");
  SetOs(5, 1);  // before NT 6 the device enumeration is not asked
  EXPECT_EQ(Lookup(p), "<none>");

  // On NT 6.0/6.1 without a print-device subkey, the IP bus enumerator's entry of the device answers.
  qv::spooler::add_wsd_port(u"WSD-2", u"urn:uuid:dev-2");
  HANDLE q = AddPrinter(u"Wsd Printer 2", u"WSD-2");
  SetRegistryText(u"SYSTEM\\CurrentControlSet\\Enum\\urn:uuid:dev-2\\UMB\\x", u"Class", u"Printer");
  SetRegistryText(u"SYSTEM\\CurrentControlSet\\Enum\\IPBusEnumRoot\\UMB\\2&URN:UUID:DEV-2&0", u"LocationInformation",
                  u"http://printer.local/");
  SetOs(6, 0);
  EXPECT_EQ(Lookup(q), "printer.local");
}

TEST_F(PortAddressTest, StoredCopyComesLastAndOnlyWhenAsked) {
  AddLocalPort(u"C:\\out\\file.prn");
  HANDLE p = AddPrinter(u"File Printer", u"C:\\out\\file.prn");
  EXPECT_EQ(Lookup(p, TRUE), "<none>");
  std::u16string stored = u"10.7.7.7";
  ASSERT_EQ(SetPrinterDataW(p, const_cast<LPWSTR>(u"IPAddress"), REG_SZ, reinterpret_cast<LPBYTE>(stored.data()),
                            18),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Lookup(p, TRUE), "10.7.7.7");
  EXPECT_EQ(Lookup(p, FALSE), "<none>");
  // A found port address wins over the stored copy.
  AddTcpPort(u"IP_10.1.1.1", u"10.1.1.1");
  HANDLE t = AddPrinter(u"Tcp Stored", u"IP_10.1.1.1");
  SetPrinterDataW(t, const_cast<LPWSTR>(u"IPAddress"), REG_SZ, reinterpret_cast<LPBYTE>(stored.data()), 18);
  EXPECT_EQ(Lookup(t, TRUE), "10.1.1.1");
  // A value of another type is no address.
  SetPrinterDataW(p, const_cast<LPWSTR>(u"IPAddress"), REG_BINARY, reinterpret_cast<LPBYTE>(stored.data()), 18);
  EXPECT_EQ(Lookup(p, TRUE), "<none>");
}

TEST_F(PortAddressTest, AnAddressThatDoesNotFitIsAFailureWithTheSize) {
  AddTcpPort(u"IP_10.11.12.13", u"10.11.12.13");
  HANDLE p = AddPrinter(u"Small Buffer", u"IP_10.11.12.13");
  char out[4] = {'a', 'b', 'c', 'd'};
  DWORD size = 0;
  SetLastError(0);
  EXPECT_FALSE(GetPortAddress(p, TRUE, u"", out, sizeof out, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(out[0], '\0');
  size = 0;
  EXPECT_FALSE(GetPortAddress(p, TRUE, u"", nullptr, 0, &size));
  EXPECT_EQ(size, 12u);
  char exact[12];
  EXPECT_TRUE(GetPortAddress(p, TRUE, u"", exact, sizeof exact, &size));
  EXPECT_STREQ(exact, "10.11.12.13");
}

TEST_F(PortAddressTest, ByNameStoresTheAddressAndAndCloseClosesTheHandle) {
  AddTcpPort(u"IP_10.2.2.2", u"10.2.2.2");
  HANDLE p = AddPrinter(u"Named Printer", u"IP_10.2.2.2");
  EXPECT_TRUE(GetPrinterAddressByName(u"Named Printer"));
  BYTE value[64] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(p, const_cast<LPWSTR>(u"IPAddress"), &type, value, sizeof value, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(value)), u"10.2.2.2");
  EXPECT_FALSE(GetPrinterAddressByName(u"No Such Printer"));

  HANDLE own = nullptr;
  std::u16string name = u"Named Printer";
  ASSERT_TRUE(OpenPrinterW(name.data(), &own, nullptr));
  char out[64];
  DWORD size = 0;
  EXPECT_TRUE(GetPrinterAddressAndClose(u"Named Printer", out, &size, &own));
  EXPECT_STREQ(out, "10.2.2.2");
  EXPECT_EQ(own, nullptr);
}

TEST(XcvPortName, NamesTheServerWhenThereIsOne) {
  WCHAR *local = BuildXcvPortName(nullptr, u"IP_1");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(std::u16string(local), u",XcvPort IP_1");
  LocalFree(local);
  WCHAR *remote = BuildXcvPortName(u"\\\\server", u"IP_1");
  EXPECT_EQ(std::u16string(remote), u"\\\\server\\,XcvPort IP_1");
  LocalFree(remote);
}

// The URL table both ways (with InternetCrackUrlW and by parsing) against Python's urllib.parse.
TEST(ExtractUrlHostPeer, AgreesWithPythonUrllib) {
  const std::vector<std::u16string> urls = {
      u"http://192.168.0.10/ipp/print",
      u"http://192.168.0.10:631/ipp/print",
      u"ipp://printer.example:631/ipp/print",
      u"http://[fe80::1]/WSD/DEVICE",
      u"http://[fe80::1%254]:5357/x",
      u"http://[2001:db8::5]:3911/",
      u"http://[::1]",
      u"http://user:secret@printer.example:80/",
      u"http://user@10.0.0.5/ipp",
      u"http://pr%69nter.local/ipp",
      u"https://host.example?query=1",
      u"http://host.example#frag",
      u"http://host.example",
      u"https://MixedCase.Example:443/ipp/print",
  };
  std::filesystem::path table = qvtest::root() / "urls.txt";
  {
    std::ofstream out(table);
    for (const auto &u : urls) out << qv::to_utf8(u) << "\n";
  }
  std::string peer;
  ASSERT_EQ(qvtest::run("python3 -c 'import sys, urllib.parse as p\n"
                        "for line in open(sys.argv[1]):\n"
                        "    h = p.urlsplit(line.strip()).hostname or \"\"\n"
                        "    print(p.unquote(h) + \"\\t\" + h)' " +
                            table.string(),
                        &peer),
            0);
  std::istringstream lines(peer);
  // Through InternetCrackUrlW (ICU_DECODE) the host is unescaped; parsed without it, it stays as written.
  std::vector<std::string> decoded, raw;
  for (std::string line; std::getline(lines, line);) {
    std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    decoded.push_back(line.substr(0, tab));
    raw.push_back(line.substr(tab + 1));
  }
  ASSERT_EQ(decoded.size(), urls.size());
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (bool crack : {true, false}) {
    ResetAddressCalls();
    if (!crack) {
      SetAddressCalls({GetAddressCalls().xcvData, nullptr});
    } else {
      ASSERT_NE(GetAddressCalls().crackUrl, nullptr);
    }
    const std::vector<std::string> &expected = crack ? decoded : raw;
    for (std::size_t i = 0; i < urls.size(); ++i) {
      WCHAR host[kUrlHostChars];
      BOOL ok = ExtractUrlHost(urls[i].c_str(), host, kUrlHostChars);
      EXPECT_EQ(ok != FALSE, !expected[i].empty()) << qv::to_utf8(urls[i]);
      if (ok) {
        EXPECT_EQ(lower(qv::to_utf8(host)), expected[i]) << qv::to_utf8(urls[i]) << " crack " << crack;
      }
    }
  }
  ResetAddressCalls();
}

TEST(ExtractUrlHost, RefusesWhatItCannotTakeApart) {
  for (bool crack : {true, false}) {
    ResetAddressCalls();
    if (!crack) SetAddressCalls({nullptr, nullptr});
    WCHAR host[8];
    EXPECT_FALSE(ExtractUrlHost(u"no-slashes-here", host, 8));
    EXPECT_FALSE(ExtractUrlHost(u"http:///path", host, 8));
    EXPECT_FALSE(ExtractUrlHost(u"http://[fe80::1/", host, 8));
    // A host longer than the output is refused, never cut.
    EXPECT_FALSE(ExtractUrlHost(u"http://printer.example/", host, 8));
    EXPECT_EQ(host[0], 0);
    EXPECT_TRUE(ExtractUrlHost(u"http://abcdefg/", host, 8));
    EXPECT_EQ(std::u16string(host), u"abcdefg");
  }
  ResetAddressCalls();
}

}  // namespace
