// The address change against snmpd: a pass script stands in for the device's address objects, records each
// SET and refuses or delays the steps a case asks for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "engine/setup_mang.h"
#include "net_snmp.h"
#include "snmp/drv_snmp.h"
#include "read_file.h"

namespace {

using namespace snmptest;

// Runs DrvSNMP_SetIPAddress against a real snmpd on loopback that hands the address objects to a
// shell script. SetUp writes the script before it starts the agent, waits until the agent answers,
// and only then gives the driver its write community and port. A test steers the script with
// marker files in dir_, calls change() and compares the logged SETs with the expected lines. The
// driver's setup pointer and port are global, so TearDown puts both back.
class AddressChange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("snmpd") || !have_tool("snmpget")) GTEST_SKIP() << "snmpd and snmpget (Debian packages snmpd, snmp) are needed";
    dir_ = qvtest::root() / "device";
    std::filesystem::create_directories(dir_);
    // Anything but a SET (-s) exits without output. A SET is logged before the marker files are
    // looked at, so a refused one still shows in sets.log, and a marker works even when it is
    // created after the agent has started.
    std::ofstream(dir_ / "pass.sh") << "#!/bin/sh\n"
                                       "d=" << dir_.string() << "\n"
                                       "[ \"$1\" = -s ] || exit 0\n"
                                       "echo \"$2 $3 $4\" >>$d/sets.log\n"
                                       "case \"$2\" in *.1.1.1.4.1) [ -f $d/reject-mask ] && { echo wrong-value; exit 0; };; esac\n"
                                       "case \"$2\" in *.1.1.1.3.1) [ -f $d/silent-address ] && sleep 4;; esac\n"
                                       "exit 0\n";
    chmod((dir_ / "pass.sh").c_str(), 0755);
    agent_ = std::make_unique<Snmpd>("qv-read", "rwcommunity qv-write 127.0.0.1\npass .1.3.6.1.4.1.57013.1.1.2.1.5.7.1 " +
                                                    (dir_ / "pass.sh").string() + "\n");
    ASSERT_TRUE(agent_->started());
    bool ready = false;
    // Each probe waits at most 0.2 s without a retry; the first answer ends the loop, so the
    // change never starts against an agent that is still coming up.
    for (int i = 0; i < 60 && !ready; ++i)
      ready = qvtest::run("snmpget -v1 -c qv-read -t 0.2 -r 0 127.0.0.1:" + std::to_string(agent_->port()) +
                          " 1.3.6.1.2.1.1.3.0 >/dev/null 2>&1") == 0;
    ASSERT_TRUE(ready) << agent_->log();
    setup_.write_community = "qv-write";
    DrvSNMP_UseSetup(&setup_);
    qvsetup::g_snmpAgentPort = agent_->port();
  }
  void TearDown() override {
    DrvSNMP_UseSetup(nullptr);
    qvsetup::g_snmpAgentPort = 161;
  }
  std::string sets() {
    return qvtest::read_file(dir_ / "sets.log");
  }
  int change() {
    return DrvSNMP_SetIPAddress(htonl(INADDR_LOOPBACK), inet_addr("10.1.2.3"), inet_addr("255.255.0.0"),
                                inet_addr("10.1.0.1"));
  }

  SocketLibrary library_;
  SetupMang setup_;
  std::filesystem::path dir_;
  std::unique_ptr<Snmpd> agent_;
};

// The mask and gateway go out before the new address, which is the last of the four.
const char kAllFour[] =
    ".1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.6.1 integer 0\n"
    ".1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.4.1 ipaddress 255.255.0.0\n"
    ".1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.5.1 ipaddress 10.1.0.1\n"
    ".1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.3.1 ipaddress 10.1.2.3\n";

TEST_F(AddressChange, FourStepsInOrderWithTheWriteCommunity) {
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(change(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(7500)) << "each step waits out its time";
  EXPECT_EQ(sets(), kAllFour);
}

TEST_F(AddressChange, ARefusedMaskEndsTheChange) {
  std::ofstream(dir_ / "reject-mask") << "";
  EXPECT_EQ(change(), 0);
  // Keeps the first two lines: the cut falls just behind the newline that precedes the gateway's
  // OID. The mask line belongs to them because the script logs it before refusing it.
  EXPECT_EQ(sets(), std::string(kAllFour).substr(0, std::string(kAllFour).find("\n.1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.5.1") + 1));
}

TEST_F(AddressChange, AnUnansweredLastStepIsNoSuccess) {
  // The script now sleeps 4 s before it answers the address SET, longer than the driver waits.
  std::ofstream(dir_ / "silent-address") << "";
  EXPECT_EQ(change(), 0);
}

TEST_F(AddressChange, TheReadCommunityIsNotEnough) {
  setup_.write_community = "qv-read";
  EXPECT_EQ(change(), 0);
  // The agent itself turns the write down, so the script never runs and nothing is logged.
  EXPECT_EQ(sets(), "");
}

// Without a setup given, the communities are the ones the run read from Setup.ini.
TEST_F(AddressChange, TheRunsSetupDataWithoutOneGiven) {
  DrvSNMP_UseSetup(nullptr);
  // This object is shared by the whole process, so the old community is put back below; the checks
  // between are EXPECTs, which do not leave the test early.
  const std::string community = TheSetupMang().write_community;
  TheSetupMang().write_community = "qv-write";
  EXPECT_EQ(change(), 1);
  EXPECT_EQ(sets(), kAllFour);
  TheSetupMang().write_community = community;
}

}  // namespace
