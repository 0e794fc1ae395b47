// Typed printer addresses into entries: shared printers, http and https URLs (the printer's own certificate
// accepted, a login never sent to a peer it did not verify), existing ports, a silent address and SNMP
// answers of a listed and an unlisted model from snmpsim on loopback.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "../../platform/spooler/spooler_fixture.h"
#include "../../support/peers/http_peer.h"
#include "../setuplib/os_version.h"
#include "../snmp/net_snmp.h"
#include "../snmp/snmpsim.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/printer_address.h"
#include "engine/setup_mang.h"
#include "entry_text.h"
#include "qv/text.h"
#include "snmp/drv_snmp.h"

namespace {

using entrytest::Text;

class ResolveHost : public ::testing::Test {
 protected:
  // As the first member it is constructed before SetUp runs and destroyed after TearDown and after
  // manager_, so it spans the whole of each test.
  snmptest::SocketLibrary library_;
  void SetUp() override {
    SetWindowsVersion(6, 1);
    // The detected system type is cached, so the cache is dropped after the version changes; in
    // the other order the old type could be picked up again.
    ResetOsTypeCache();
    manager_.media_set.name = u"QV Page Printer";
    // This one object identifier makes a model a listed one. The SNMP test serves it under one
    // community and a different identifier under the other.
    manager_.media_set.snmp_ids[0] = u"1.3.6.1.4.1.57013.1.1.2";
    manager_.media_set.snmp_id_count = 1;
    // No agent listens on this port: a device address stays silent.
    qvsetup::g_snmpAgentPort = snmptest::free_port();
    DrvSNMP_UseSetup(&TheSetupMang());
  }
  void TearDown() override {
    DrvSNMP_UseSetup(nullptr);
    // The port is a process-wide variable, so the standard SNMP port 161 is put back for the tests
    // that follow.
    qvsetup::g_snmpAgentPort = 161;
    ResetOsTypeCache();
    ResetOsTypeCacheA();
  }
  // The resolver hands over a raw pointer that the caller must delete, or null when there is no
  // entry. The outcome code comes back separately through status.
  std::unique_ptr<PrinterEntry> Resolve(const std::u16string &text, int *status) {
    return std::unique_ptr<PrinterEntry>(ResolvePrinterHost(manager_, text.c_str(), status));
  }
  DrvMang manager_;
};

TEST_F(ResolveHost, PrinterUrlCheck) {
  peers::HttpPeer http(false), https(true);
  // Port 0 means that a peer did not start. The test stops here because the URLs below are built
  // from these ports.
  ASSERT_NE(http.port(), 0);
  ASSERT_NE(https.port(), 0);
  struct Case {
    std::u16string url;
    int ok;
  } cases[] = {
      {http.url("/data/5"), 1},
      {http.url("/missing"), 0},
      {http.url("/"), 0},  // the bare root is no printer
      {u"http//broken", 0},
      {https.url("/data/5", true), 1},  // the printer's own certificate
      {u"http://u:p@127.0.0.1:" + qv::to_utf16(std::to_string(http.port())) + u"/auth", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(CheckHttpPrinterUrl(c.url.c_str()), c.ok) << qv::to_utf8(c.url);

  // A login in an https URL is never handed to a peer whose certificate did not hold.
  std::u16string secured = u"https://u:p@127.0.0.1:" + qv::to_utf16(std::to_string(https.port())) + u"/auth";
  // The same login is accepted over plain http in the table above, so the refusal here comes from
  // the certificate and not from the user name or password.
  EXPECT_EQ(CheckHttpPrinterUrl(secured.c_str()), 0);
  // The request has to show up in the peer's log; otherwise the missing login could simply mean
  // that no connection was made. "Basic" is the scheme word that an HTTP login header would carry.
  EXPECT_NE(https.log().find("/auth -"), std::string::npos) << https.log();
  EXPECT_EQ(https.log().find("Basic"), std::string::npos) << https.log();
}

TEST_F(ResolveHost, UrlsPortsSharesAndSilentAddresses) {
  peers::HttpPeer http(false), https(true);
  // 5 is none of the expected outcomes, so a call that leaves status untouched fails the next
  // check.
  int status = 5;
  EXPECT_EQ(Resolve(u"", &status), nullptr);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(Resolve(u"\\\\no-such-server\\p", &status), nullptr);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(Resolve(http.url("/"), &status), nullptr);

  struct Case {
    std::u16string text;
    LONG type;
  } cases[] = {{http.url("/data/5"), kConnHttp}, {https.url("/data/5", true), kConnHttps}};
  for (const auto &c : cases) {
    auto e = Resolve(c.text, &status);
    ASSERT_NE(e, nullptr) << qv::to_utf8(c.text);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(e->connection_type, c.type);
    EXPECT_EQ(Text(e->device_name), u"");
    // A fresh entry has duplex 2, so 1 shows that the resolver filled the field in.
    EXPECT_EQ(e->duplex, 1);
    EXPECT_EQ(Text(e->display_name), u"QV Page Printer");
    EXPECT_EQ(Text(e->address), c.text);
    // The owner is a borrowed pointer to the fixture's manager, which outlives the entry held in
    // this loop.
    EXPECT_EQ(e->owner, &manager_);
  }

  // The port has to exist in the spooler first. Its name is then typed like an address and is
  // recognised as an existing port.
  std::u16string file_port = spltest::add_file_port(u"C:\\out.prn");
  auto port = Resolve(file_port, &status);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->connection_type, kConnPort);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Text(port->display_name), u"QV Page Printer");
  EXPECT_EQ(port->duplex, 2) << "only address entries learn about duplex";

  // A silent device still yields an entry, together with status -1, whereas the empty text gave -1
  // and no entry. A caller has to look at both the pointer and the status.
  auto silent = Resolve(u"127.0.0.1", &status);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->connection_type, kConnAddress);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(Text(silent->address), u"127.0.0.1");
  EXPECT_EQ(Text(silent->display_name), u"QV Page Printer");
  EXPECT_EQ(silent->duplex, 1);
}

TEST_F(ResolveHost, SnmpAnswersOfListedAndUnlistedModels) {
  if (!snmptest::Snmpsim::installed()) GTEST_SKIP() << "snmpsimd (Debian package snmpsim) is not installed";
  uint16_t port = snmptest::free_port();
  // Each line is a simulator record of identifier, type and value: type 4 is text, 6 an object
  // identifier and 4x text given in hex. The sysObjectID line decides whether the model is listed.
  auto system = [](const std::string &oid, const std::string &name) {
    return "1.3.6.1.2.1.1.1.0|4|A page printer\n1.3.6.1.2.1.1.2.0|6|" + oid + "\n1.3.6.1.2.1.1.5.0|4|" + name +
           "\n1.3.6.1.2.1.1.6.0|4|Room 4\n1.3.6.1.2.1.2.2.1.6.1|4x|0200000a0b0c\n";
  };
  // The simulator picks the data set by community name, so one agent can play both models.
  snmptest::Snmpsim agent("resolve", {{"listed", system("1.3.6.1.4.1.57013.1.1.2", "Printer with a long sysName 1234")},
                                      {"unlisted", system("1.3.6.1.4.1.9999.1", "Other")}});
  ASSERT_TRUE(agent.start("--agent-udpv4-endpoint=127.0.0.1:" + std::to_string(port)));
  bool ready = false;
  // The agent needs time to start. Each try waits 0.2 seconds without a retry, so 60 tries allow
  // for roughly 12 seconds.
  for (int i = 0; i < 60 && !ready; ++i)
    ready = qvtest::run("snmpget -v1 -c listed -t 0.2 -r 0 127.0.0.1:" + std::to_string(port) +
                        " 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1") == 0;
  ASSERT_TRUE(ready) << agent.log();
  qvsetup::g_snmpAgentPort = port;

  TheSetupMang().read_community = "listed";
  int status = 5;
  auto e = Resolve(u"127.0.0.1", &status);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e->connection_type, kConnAddress);
  EXPECT_EQ(Text(e->display_name), u"Printer with a long sysName 1234");
  // The sysName has 32 characters. The printer name keeps 31 and loses the final 4; the short name
  // keeps 14 and ends before the blank that follows "a".
  EXPECT_EQ(Text(e->printer_name), u"Printer with a long sysName 123");
  EXPECT_EQ(Text(e->short_printer_name), u"Printer with a");
  EXPECT_EQ(Text(e->location), u"Room 4");
  EXPECT_EQ(e->ipv4, htonl(INADDR_LOOPBACK));

  TheSetupMang().read_community = "unlisted";
  EXPECT_EQ(Resolve(u"localhost", &status), nullptr);
  // An unlisted model that answers gives -2 and no entry, unlike the silent address, which gives
  // -1 and an entry.
  EXPECT_EQ(status, -2);
  // The setup object is shared by the whole process, so the community is set back for later tests.
  TheSetupMang().read_community = "public";
}

}  // namespace
