// Printer discovery against snmpsim on loopback: the search records (texts, hardware address, cut fields,
// error answers), the IPP query, the font walks, the duplex probe, the range search and the community check.
// The agent's data files are its communities; each case points the setup configuration at one of them.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

#include "engine/setup_mang.h"
#include "net_snmp.h"
#include "snmp/drv_snmp.h"
#include "snmpsim.h"

namespace {

using namespace snmptest;

// Longer than the 500-character description field, so that the search has to cut it.
const std::string kLongDescr(800, 'D');

// One snmpsim record per line, as OID, type tag and value; an x after the tag marks a value in
// hex. The lines must stay in ascending OID order, because the agent finds the GETNEXT successor
// by it. The hardware address is given as plain hex digits, two per byte.
std::string system_group(const std::string &name, const std::string &mac_hex) {
  return "1.3.6.1.2.1.1.1.0|4|" + kLongDescr + "\n" +
         "1.3.6.1.2.1.1.2.0|6|1.3.6.1.4.1.57013.1.1.2\n"
         "1.3.6.1.2.1.1.5.0|4|" + name + "\n" +
         "1.3.6.1.2.1.1.6.0|4x|5261756d2053c3bc64\n"  // "Raum Süd" in UTF-8
         "1.3.6.1.2.1.2.2.1.6.1|4x|" + mac_hex + "\n";
}

// Two tables, three fonts under 6.6.1 and two under 6.6.2. 102 is directly followed by 200 in the
// agent's data, so a first list that ends after 102 also shows that the walk does not run on into
// the second table.
const std::string kFonts =
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.1.1.3.1.1|2|100\n"
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.1.1.3.1.2|2|101\n"
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.1.1.3.1.3|2|102\n"
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.2.1.3.1.1|2|200\n"
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.2.1.3.1.2|2|201\n";

// A negative argument leaves the object out, so that asking for it gives an error. The IPPS line
// comes first because arc 8 sorts before arc 14.
std::string ipp(int ipps, int ipp) {
  std::string out;
  if (ipps >= 0) out += "1.3.6.1.4.1.57013.1.1.2.1.5.7.8.1.1.11.1|2|" + std::to_string(ipps) + "\n";
  if (ipp >= 0) out += "1.3.6.1.4.1.57013.1.1.2.1.5.7.14.1.1.1.2.1|2|" + std::to_string(ipp) + "\n";
  return out;
}

// Numbers the rows from 1 in the order of the list, so {5, 3} puts the 3 in row 2 and a probe has
// to go past the first row to see it.
std::string media_paths(std::initializer_list<int> types) {
  std::string out;
  int row = 1;
  for (int t : types) out += "1.3.6.1.2.1.43.13.4.1.9.1." + std::to_string(row++) + "|2|" + std::to_string(t) + "\n";
  return out;
}

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Snmpsim::installed()) GTEST_SKIP() << "snmpsimd (Debian package snmpsim) is not installed";
    if (!have_tool("snmpget")) GTEST_SKIP() << "snmpget (Debian package snmp) is not installed";
    port_ = free_port();
    // The parts are joined in ascending OID order: system and interface objects, media paths, then
    // the vendor's fonts and IPP objects. All communities share one address and port, so a test
    // changes devices by changing the community alone.
    agent_ = std::make_unique<Snmpsim>("loop", std::map<std::string, std::string>{
        {"printer", system_group("Printer-1", "0200000a0b0c") + media_paths({5, 3}) + kFonts + ipp(2, 1)},
        {"simplex", system_group("Printer-2", "0200000a0b0d") + media_paths({5, 5}) + ipp(-1, 0)},
        {"shortmac", system_group("Printer-3", "0200000a0b") + ipp(-1, 1)},
        // The search's last object has nothing after it: the GETNEXT is answered with noSuchName.
        {"ends", "1.3.6.1.2.1.1.1.0|4|Ends early\n1.3.6.1.2.1.1.2.0|6|1.3.6.1.4.1.57013.1.1.2\n"},
    });
    ASSERT_TRUE(agent_->start("--agent-udpv4-endpoint=127.0.0.1:" + std::to_string(port_)));
    bool ready = false;
    // Each try sends one packet and waits 0.2 seconds, so an agent that stays silent is given up
    // after about 12 seconds.
    for (int i = 0; i < 60 && !ready; ++i)
      ready = qvtest::run("snmpget -v1 -c printer -t 0.2 -r 0 127.0.0.1:" + std::to_string(port_) +
                          " 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1") == 0;
    ASSERT_TRUE(ready) << "snmpsim did not answer:\n" << agent_->log();
    qvsetup::g_snmpAgentPort = port_;
    // The library keeps the pointer, so a community that a test sets in setup_ later takes effect
    // with the next call.
    DrvSNMP_UseSetup(&setup_);
  }
  void TearDown() override {
    // setup_ is destroyed with the fixture, so the library must let go of it first. The port is
    // global as well and would otherwise carry over into later tests.
    DrvSNMP_UseSetup(nullptr);
    qvsetup::g_snmpAgentPort = 161;
  }
  // Searches the agent as the community's device; the records are freed with the fixture.
  std::vector<DrvSNMP_PrinterInfo> search(const std::string &community) {
    setup_.read_community = community;
    DrvSNMP_PrinterInfo *found = nullptr;
    int n = DrvSNMP_SearchAddrV4(&found, htonl(INADDR_LOOPBACK));
    // The count is used only when there is a list. The records are copied by value before the list
    // is freed, so the result does not depend on it.
    std::vector<DrvSNMP_PrinterInfo> out(found, found + (found ? n : 0));
    DrvSNMP_FreeRecords(found);
    return out;
  }
  static std::u16string w(const WCHAR *text) { return std::u16string(text); }

  // Members are destroyed in reverse order, so library_ is set up before the agent and goes after
  // it.
  SocketLibrary library_;
  SetupMang setup_;
  std::unique_ptr<Snmpsim> agent_;
  uint16_t port_ = 0;
};

TEST_F(Discovery, SearchMakesOneRecordPerLocalAddressWithTheDevicesTexts) {
  auto records = search("printer");
  ASSERT_FALSE(records.empty());
  // The number of records depends on the addresses of the machine that runs the test, so it is not
  // fixed here; every record has to describe the same device.
  for (const auto &r : records) {
    EXPECT_EQ(r.Sender.Family.sa_family, AF_INET);
    EXPECT_EQ(ntohl(r.Sender.V4.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(w(r.DeviceName), u"Printer-1");
    EXPECT_EQ(w(r.DeviceType), u"1.3.6.1.4.1.57013.1.1.2");
    EXPECT_EQ(w(r.HardwareAddress), u"02:00:00:0A:0B:0C");
    EXPECT_EQ(w(r.Location), u"Raum S\u00fcd");
    // 800 characters are cut to the 500-character field, NUL included; the field after it is untouched.
    EXPECT_EQ(w(r.Description), std::u16string(499, u'D'));
    // The search leaves the IPP, duplex and font fields at 0, as separate calls fill them. A font
    // list that has been read ends with -1 instead.
    EXPECT_EQ(r.IppEnabled, 0u);
    EXPECT_EQ(r.DuplexState, 0u);
    EXPECT_EQ(r.PclFonts[0], 0);
  }
}

TEST_F(Discovery, AnswersThatCannotMakeARecord) {
  EXPECT_TRUE(search("ends").empty()) << "an answer with an error status makes no record";
  auto records = search("shortmac");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(w(records[0].DeviceName), u"Printer-3");
  EXPECT_EQ(w(records[0].HardwareAddress), u"") << "a 5-byte hardware address gives no text";

  qvsetup::g_snmpAgentPort = free_port();  // nobody there
  EXPECT_TRUE(search("printer").empty());
}

TEST_F(Discovery, ACommunityLongerThanThePduFieldIsRefused) {
  OSnmpPdu pdu{};
  setup_.read_community = std::string(33, 'c');
  EXPECT_EQ(DrvSNMP_SetCommunity(&pdu, 0), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(search(std::string(33, 'c')).empty());
  // A search that sends has to wait for answers; returning well before that shows that the
  // community was refused first.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500)) << "nothing is sent";
  setup_.write_community = std::string(32, 'w');
  // The second argument selects the community: 0 reads read_community, 1 write_community. 32
  // characters are still accepted and fill the field completely.
  EXPECT_EQ(DrvSNMP_SetCommunity(&pdu, 1), 1);
  EXPECT_EQ(pdu.communityLength, 32);
  EXPECT_EQ(pdu.version, 0);
}

TEST_F(Discovery, IppQuery) {
  struct Case {
    const char *community;
    DWORD ipp, ipps;
  } cases[] = {
      {"printer", 1, 0},   // IPP 1, IPPS 2
      {"simplex", 0, 0},   // IPP 0: the IPPS question is not asked
      {"shortmac", 1, 0},  // the IPPS question is answered with an error: IPP stays
  };
  for (const auto &c : cases) {
    auto records = search(c.community);
    ASSERT_FALSE(records.empty()) << c.community;
    DrvSNMP_PrinterInfo r = records[0];
    // Starts from a value that no answer gives, so the expected 0 proves that the call writes the
    // field even when the IPPS question is not asked.
    r.IppsEnabled = 7;
    DrvSNMP_GetIPPSupport(&r);
    EXPECT_EQ(r.IppEnabled, c.ipp) << c.community;
    EXPECT_EQ(r.IppsEnabled, c.ipps) << c.community;
  }
  DrvSNMP_PrinterInfo v6{};
  v6.Sender.V6.sin6_family = AF_INET6;
  // Both flags start at 1, so a sum of 0 shows that the call resets them for an IPv6 record.
  v6.IppEnabled = v6.IppsEnabled = 1;
  DrvSNMP_GetIPPSupport(&v6);
  EXPECT_EQ(v6.IppEnabled + v6.IppsEnabled, 0u);
}

TEST_F(Discovery, FontWalksFillTheirListUpToTheFirstMissingEntry) {
  auto records = search("printer");
  ASSERT_FALSE(records.empty());
  DrvSNMP_PrinterInfo r = records[0];
  // The first argument selects the list: 1 fills PclFonts, 0 fills PsFonts.
  DrvSNMP_GetFonts(1, &r);
  DrvSNMP_GetFonts(0, &r);
  EXPECT_EQ(std::vector<LONG>(r.PclFonts, r.PclFonts + 5), (std::vector<LONG>{100, 101, 102, -1, -1}));
  EXPECT_EQ(std::vector<LONG>(r.PsFonts, r.PsFonts + 4), (std::vector<LONG>{200, 201, -1, -1}));
  EXPECT_EQ(r.PclFonts[499], -1);

  // The record still holds the address of the first device, which serves here too. The entry 100
  // from the earlier walk must give way to -1, or old fonts would stay listed.
  setup_.read_community = "simplex";  // no font table
  DrvSNMP_GetFonts(1, &r);
  EXPECT_EQ(r.PclFonts[0], -1);
  EXPECT_EQ(r.PsFonts[0], 200) << "the other list is left alone";
}

TEST_F(Discovery, DuplexProbeWalksTheMediaPaths) {
  DrvSNMP_PrinterInfo r{};
  r.Sender.V4.sin_family = AF_INET;
  r.Sender.V4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  struct Case {
    const char *community;
    DWORD state;
  } cases[] = {{"printer", kDuplexSeen}, {"simplex", kDuplexNone}, {"ends", kDuplexUnknown}};
  // One record serves all three cases, so each probe must overwrite the state the previous one
  // left, including the agent without media paths, which gives kDuplexUnknown.
  for (const auto &c : cases) {
    setup_.read_community = c.community;
    DrvSNMP_GetVQInfo(&r);
    EXPECT_EQ(r.DuplexState, c.state) << c.community;
  }
}

TEST_F(Discovery, RangeSearchEndsWhenEveryRequestExpired) {
  setup_.read_community = "printer";
  DrvSNMP_PrinterInfo *found = nullptr;
  // First and last are the same address, given in network order, so the range holds one device and
  // gives exactly one record.
  int n = DrvSNMP_SearchUC(&found, htonl(INADDR_LOOPBACK), htonl(INADDR_LOOPBACK));
  ASSERT_EQ(n, 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(w(found[0].DeviceName), u"Printer-1");
  DrvSNMP_FreeRecords(found);
  // The first address lies after the last, so the range is empty. found still points to the freed
  // list at this moment; the call has to set it to null itself.
  EXPECT_EQ(DrvSNMP_SearchUC(&found, htonl(INADDR_LOOPBACK + 1), htonl(INADDR_LOOPBACK)), 0);
  EXPECT_EQ(found, nullptr);
}

}  // namespace
