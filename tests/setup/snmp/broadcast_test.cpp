// One broadcast GET collects the answers of two snmpsim agents, each in its own network namespace on one
// bridge; the engine runs in a third namespace (the probe program).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "netns.h"
#include "qvtest.h"

namespace {

using snmptest::NetnsLab;

bool have(const std::string &tool) { return qvtest::run("command -v " + tool + " >/dev/null") == 0; }

TEST(SnmpBroadcast, CollectsTheAnswersOfTwoAgents) {
  if (!have("snmpsimd")) GTEST_SKIP() << "snmpsimd (Debian package snmpsim) is not installed";
  if (!have("ip")) GTEST_SKIP() << "ip (Debian package iproute2) is not installed";
  NetnsLab lab(2);
  if (!lab.ok()) GTEST_SKIP() << lab.why();

  // snmpsim drops its privileges to nobody: its data and cache live in a folder anyone may read.
  std::filesystem::path dir = qvtest::root() / "snmpsim";
  std::filesystem::create_directories(dir);
  chmod(qvtest::root().c_str(), 0755);
  for (int i = 0; i < 2; ++i) {
    std::filesystem::path data = dir / ("agent" + std::to_string(i)), cache = dir / ("cache" + std::to_string(i));
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(cache);
    std::ofstream(data / "qv-bcast.snmprec") << "1.3.6.1.2.1.1.1.0|4|Printer " << i << "\n"
                                             << "1.3.6.1.2.1.1.2.0|6|1.3.6.1.4.1.57013.1.1." << 40 + i << "\n";
    for (const auto &p : {dir, data, cache}) chmod(p.c_str(), 0777);
    std::string command = "snmpsimd --data-dir=" + data.string() + " --cache-dir=" + cache.string() +
                          " --agent-udpv4-endpoint=0.0.0.0:1161 --process-user=nobody --process-group=nogroup";
    ASSERT_TRUE(lab.start(lab.agent(i), command, (dir / ("log" + std::to_string(i))).string()));
  }

  std::string out;
  std::string probe = (qvtest::test_bin_dir() / "osnmp_probe").string() + " 10.77.0.255 1161 qv-bcast 2000 " +
                      NetnsLab::address(0) + " " + NetnsLab::address(1);
  ASSERT_EQ(lab.run(lab.manager(), probe, &out), 0) << out;
  EXPECT_NE(out.find("ANSWER 10.77.0.2 Printer 0 1.3.6.1.4.1.57013.1.1.40\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ANSWER 10.77.0.3 Printer 1 1.3.6.1.4.1.57013.1.1.41\n"), std::string::npos) << out;
  size_t answers = 0;
  for (size_t at = out.find("ANSWER"); at != std::string::npos; at = out.find("ANSWER", at + 1)) ++answers;
  EXPECT_EQ(answers, 2u) << out;
  EXPECT_NE(out.find("TIMEOUT"), std::string::npos) << out;
}

}  // namespace
