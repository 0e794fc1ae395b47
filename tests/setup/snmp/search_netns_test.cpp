// The printer search over broadcast and the IPv6 all-nodes group: two snmpsim agents, each in its own
// network namespace on one bridge with an IPv4 and an IPv6 address; the search runs in a third namespace.
#include <gtest/gtest.h>

#include "netns.h"
#include "qvtest.h"
#include "snmpsim.h"

namespace {

using snmptest::NetnsLab;
using snmptest::Snmpsim;

TEST(SearchInNamespaces, EveryAgentGivesAnIPv4AndAnIPv6Record) {
  if (!Snmpsim::installed()) GTEST_SKIP() << "snmpsimd (Debian package snmpsim) is not installed";
  if (qvtest::run("command -v ip >/dev/null && command -v snmpget >/dev/null") != 0)
    GTEST_SKIP() << "ip and snmpget (Debian packages iproute2, snmp) are needed";
  NetnsLab lab(2);
  if (!lab.ok()) GTEST_SKIP() << lab.why();
  // IPv6 on the bridge without link-local addresses, so each local address of the searcher is one global one.
  std::string m = lab.manager();
  std::string setup = "ip -n " + m + " addr add fd77::1/64 dev br0 nodad && ip -n " + m +
                      " -6 addr flush dev br0 scope link";
  for (int i = 0; i < 2; ++i)
    setup += " && ip -n " + lab.agent(i) + " addr add fd77::" + std::to_string(2 + i) + "/64 dev " +
             "$(ip -n " + lab.agent(i) + " -o link show type veth | cut -d: -f2 | cut -d@ -f1 | tr -d ' ')" + " nodad";
  std::string out;
  ASSERT_EQ(qvtest::run(setup + " 2>&1", &out), 0) << out;
  qvtest::run("for d in $(ip -n " + m + " -o link show master br0 | cut -d: -f2 | cut -d@ -f1); do ip -n " + m +
              " -6 addr flush dev $d scope link; done");

  std::vector<std::unique_ptr<Snmpsim>> agents;
  const char *macs[] = {"0200000a0b0c", "0200000a0b"};
  for (int i = 0; i < 2; ++i) {
    std::string name = "Printer-" + std::to_string(i + 1);
    agents.push_back(std::make_unique<Snmpsim>(
        "ns" + std::to_string(i),
        std::map<std::string, std::string>{{"public", "1.3.6.1.2.1.1.1.0|4|" + std::string(600, 'x') + "\n"
                                                      "1.3.6.1.2.1.1.2.0|6|1.3.6.1.4.1.57013.1.1.2\n"
                                                      "1.3.6.1.2.1.1.5.0|4|" + name + "\n"
                                                      "1.3.6.1.2.1.1.6.0|4|Room-" + std::to_string(i) + "\n"
                                                      "1.3.6.1.2.1.2.2.1.6.1|4x|" + macs[i] + "\n"}}));
    ASSERT_TRUE(lab.start(lab.agent(i),
                          agents.back()->command("--agent-udpv4-endpoint=0.0.0.0:161 --agent-udpv6-endpoint=[::]:161"),
                          agents.back()->log_path()));
  }
  for (int i = 0; i < 2; ++i) {
    bool ready = false;
    for (int k = 0; k < 60 && !ready; ++k)
      ready = lab.run(m, "snmpget -v1 -c public -t 0.3 -r 0 " + NetnsLab::address(i) + " 1.3.6.1.2.1.1.5.0", &out) == 0;
    ASSERT_TRUE(ready) << agents[i]->log();
  }

  ASSERT_EQ(lab.run(m, (qvtest::test_bin_dir() / "drvsnmp_probe").string() + " 10.77.0.255", &out), 0) << out;
  for (const char *line : {"RECORD 4 10.77.0.2 Printer-1 02:00:00:0A:0B:0C 499 Room-0\n",
                           "RECORD 4 10.77.0.3 Printer-2 - 499 Room-1\n",
                           "RECORD 6 fd77::2 Printer-1 02:00:00:0A:0B:0C 499 Room-0\n",
                           "RECORD 6 fd77::3 Printer-2 - 499 Room-1\n", "COUNT 4\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
  // Newest first: the IPv4 answers came last.
  EXPECT_LT(out.find("RECORD 4"), out.find("RECORD 6")) << out;
}

}  // namespace
