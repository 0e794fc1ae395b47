// Printer discovery across real networks: two snmpsim agents, each in its own network namespace on one bridge
// with an IPv4 and an IPv6 address; the searches run in a third namespace through a probe program. The
// broadcast and the IPv6 all-nodes group, single devices by IPv4 and IPv6, an IPv4 range, a device reached
// from two local addresses, and the questions asked of a found device over either family.
#include <gtest/gtest.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../platform/spooler/spooler_fixture.h"
#include "printer_lab.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace {

using snmptest::NetnsLab;
using snmptest::PrinterLab;

const std::string kFontsAndIpp =
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.1.1.3.1.1|2|100\n"
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.1.1.3.1.2|2|101\n"
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.1.1.3.1.3|2|102\n"
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.2.1.3.1.1|2|200\n"
    "1.3.6.1.4.1.57013.1.1.1.1.6.6.2.1.3.1.2|2|201\n"
    // IPPS state 2 (off), then IPP state 1 (on).
    "1.3.6.1.4.1.57013.1.1.2.1.5.7.8.1.1.11.1|2|2\n"
    "1.3.6.1.4.1.57013.1.1.2.1.5.7.14.1.1.1.2.1|2|1\n";

class SearchInNamespaces : public testing::Test {
 protected:
  void SetUp() override {
    // The first printer has duplex (a simplex path, then a long-edge one), fonts and IPP.
    switch (printers_.Start({"1.3.6.1.2.1.43.13.4.1.9.1.1|2|5\n1.3.6.1.2.1.43.13.4.1.9.1.2|2|3\n" + kFontsAndIpp})) {
      case PrinterLab::State::kRunning: break;
      case PrinterLab::State::kUnavailable: GTEST_SKIP() << printers_.why();
      case PrinterLab::State::kBroken: FAIL() << printers_.why();
    }
    lab_ = &printers_.net();
  }
  // The probe's output for its arguments, run in the searcher's namespace.
  std::string probe(const std::string &args) {
    std::string out;
    EXPECT_EQ(lab_->run(lab_->manager(), (qvtest::test_bin_dir() / "drvsnmp_probe").string() + " " + args, &out), 0)
        << out;
    return out;
  }
  static void expect_lines(const std::string &out, std::initializer_list<const char *> lines) {
    for (const char *line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
  }

  PrinterLab printers_;
  NetnsLab *lab_ = nullptr;
};

TEST_F(SearchInNamespaces, EveryAgentGivesAnIPv4AndAnIPv6Record) {
  std::string out = probe("10.77.0.255");
  expect_lines(out, {"RECORD 4 10.77.0.2 Printer-1 02:00:00:0A:0B:0C 499 Room-0\n",
                     "RECORD 4 10.77.0.3 Printer-2 - 499 Room-1\n",
                     "RECORD 6 fd77::2 Printer-1 02:00:00:0A:0B:0C 499 Room-0\n",
                     "RECORD 6 fd77::3 Printer-2 - 499 Room-1\n", "COUNT 4\n"});
  // Newest first: the IPv4 answers came last.
  EXPECT_LT(out.find("RECORD 4"), out.find("RECORD 6")) << out;
}

TEST_F(SearchInNamespaces, SingleDevicesAndRanges) {
  struct Case {
    const char *args;
    std::initializer_list<const char *> lines;
  } cases[] = {
      {"bc fd77::3", {"RECORD 6 fd77::3 Printer-2 - 499 Room-1\n", "COUNT 1\n"}},
      {"bc 10.77.0.2", {"RECORD 4 10.77.0.2 Printer-1 02:00:00:0A:0B:0C 499 Room-0\n", "COUNT 1\n"}},
      // A single-address search has no broadcast permission: a broadcast address reaches nobody.
      {"bc 10.77.0.255", {"COUNT 0\n"}},
      // The third address of the range has no device.
      {"uc 10.77.0.2 10.77.0.4", {"RECORD 4 10.77.0.2 Printer-1", "RECORD 4 10.77.0.3 Printer-2", "COUNT 2\n"}},
      {"uc 10.77.0.5 10.77.0.5", {"COUNT 0\n"}},
  };
  for (auto &c : cases) expect_lines(probe(c.args), c.lines);
  // From each of two local addresses the device answers once.
  std::string out;
  ASSERT_EQ(qvtest::run("ip -n " + lab_->manager() + " addr add 10.77.0.9/24 dev br0 2>&1", &out), 0) << out;
  out = probe("addr 10.77.0.3");
  expect_lines(out, {"COUNT 2\n"});
  EXPECT_NE(out.find("RECORD 4 10.77.0.3 Printer-2"), out.rfind("RECORD 4 10.77.0.3 Printer-2")) << out;
}

TEST_F(SearchInNamespaces, QuestionsToAFoundDevice) {
  // Over IPv4: IPP on and IPPS off, three PCL and two PS fonts, a duplex path.
  expect_lines(probe("ask 10.77.0.2"), {"COUNT 1\n", "IPP 1 0\n", "PCL 100 101 102\n", "PS 200 201\n", "DUPLEX 0\n"});
  // Over IPv6 the fonts come the same way; IPP is not offered there.
  expect_lines(probe("ask fd77::2"), {"COUNT 1\n", "IPP 0 0\n", "PCL 100 101 102\n", "PS 200 201\n"});
  // A device without these tables: empty lists and no media path answered.
  expect_lines(probe("ask 10.77.0.3"), {"COUNT 1\n", "IPP 0 0\n", "PCL\n", "PS\n", "DUPLEX 2\n"});
}

// The install engine's search over the lab: the supported agents by name with their IPP capability, the one a
// queue of the package already prints to marked installed, one entry per device whichever family answered
// first for the IP mode, and the destination code chosen by the first answering device's font lists.
TEST_F(SearchInNamespaces, EngineSearchReportsTheSupportedAgents) {
  namespace fs = std::filesystem;
  const fs::path lab = *qv::host_path(u"C:\\lab");
  fs::create_directories(lab / "Driver");
  std::ofstream(lab / "Driver" / "Driver.ini")
      << "[Common]\r\nPrinterName=QV Lab Printer\r\nDriverDate=20261201\r\nComponentNum=1\r\nCompDefault=1\r\n"
         "DriverCodes=0409\r\nSearchUSBID=04B8,0005\r\nSearchSNMPID=1.3.6.1.4.1.57013.1.1.2\r\n[Comp.1]\r\n"
         "Name=Driver\r\nType=inf\r\nDriverName=QV Test Driver\r\nInfPath=x.inf\r\nUninstInfo=u.ini\r\n"
         "CompDate=20261201\r\nCompURL=http://127.0.0.1:1/x\r\n";
  // The first device has PCL font 101: destination 0002 (0001 wants a PS font it lacks).
  std::ofstream(lab / "Setup.ini") << "[Dest]\r\nDestCodes=0001,0002\r\nDestCond.0001=PS\r\nSupportPSFont.0001=999\r\n"
                                      "DestCond.0002=PCL\r\nSupportPCLFont.0002=101\r\n";
  // A queue of the package prints to the second device.
  ASSERT_TRUE(PrinterLab::Serve(1));
  // The first device answers with its hardware address: one entry, by the family the mode puts first. The
  // second's address is too short to be one: its two answers are never each other's duplicates.
  struct Case {
    int ip_mode;
    const char *first, *second, *second_v6;  // the addresses reported
  } cases[] = {{46, "10.77.0.2", "10.77.0.3", "fd77::3"}, {64, "fd77::2", "10.77.0.3", "fd77::3"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ip_mode);
    std::string out;
    ASSERT_EQ(lab_->run(lab_->manager(),
                        (qvtest::test_bin_dir() / "engine_search_probe").string() + " 'C:\\lab\\Driver' " +
                            "'C:\\lab\\Setup.ini' " + std::to_string(c.ip_mode),
                        &out),
              0)
        << out;
    std::map<std::string, std::string> entries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("ENTRY ", 0) == 0) entries[line.substr(6, line.find(' ', 6) - 6)] = line;
    ASSERT_EQ(entries.size(), 3u) << out;
    ASSERT_TRUE(entries.count(c.first) && entries.count(c.second) && entries.count(c.second_v6)) << out;
    // IPP is asked of IPv4 devices only.
    EXPECT_NE(entries[c.first].find(c.ip_mode == 46 ? " Printer-1 1 0 -" : " Printer-1 0 0 -"), std::string::npos)
        << entries[c.first];
    EXPECT_NE(entries[c.second].find(" Printer-2 0 1 QV Test Printer"), std::string::npos)
        << "its queue prints there: " << entries[c.second];
    EXPECT_NE(entries[c.second_v6].find(" Printer-2 0 0 -"), std::string::npos) << entries[c.second_v6];
  }
  // Which device answers first decides the destination code: asked alone (the subnet search's directed
  // broadcast is the address OR the inverted mask, here 10.77.0.2 itself), the first one's fonts give 0002.
  std::string out;
  ASSERT_EQ(lab_->run(lab_->manager(),
                      (qvtest::test_bin_dir() / "engine_search_probe").string() +
                          " 'C:\\lab\\Driver' 'C:\\lab\\Setup.ini' 46 10.77.0.0 255.255.255.253",
                      &out),
            0)
      << out;
  EXPECT_NE(out.find("ENTRY 10.77.0.2 Printer-1 1 0 -"), std::string::npos) << out;
  EXPECT_EQ(out.find("10.77.0.3"), std::string::npos) << "only the subnet asked: " << out;
  EXPECT_NE(out.find("DEST 0002"), std::string::npos) << out;
}

}  // namespace
