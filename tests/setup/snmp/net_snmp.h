// Real net-snmp peers for the tests: an snmpd on 127.0.0.1 with a configuration the test writes, and the
// command-line tools.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qvtest.h"
#include "read_file.h"
#include "snmp_peer.h"

namespace snmptest {

inline bool have_tool(const std::string &name) { return qvtest::run("command -v " + name + " >/dev/null") == 0; }

// A free UDP port on 127.0.0.1 (bound and released).
inline uint16_t free_port() {
  UdpSocket probe;
  return probe.port();
}

// snmpd with only the test's configuration, in the foreground, logging to a file.
class Snmpd {
 public:
  // ipv6: listens on udp6:[::1] instead of udp:127.0.0.1; port: a fixed port (in a namespace of the test's
  // own) in place of a free one; listen: an IPv4 address (0.0.0.0: all) in place of 127.0.0.1, answering every
  // peer, for an agent started inside a namespace of the test's own.
  Snmpd(const std::string &community, const std::string &extra_config, bool ipv6 = false, uint16_t port = 0,
        const std::string &listen = {})
      : port_(port ? port : free_port()) {
    dir_ = qvtest::root() / "snmpd";
    std::filesystem::create_directories(dir_ / "persist");
    std::ofstream conf(dir_ / "snmpd.conf");
    if (!listen.empty())
      conf << "agentaddress udp:" << listen << ":" << port_ << "\nrocommunity " << community << " default\n";
    else if (ipv6)
      conf << "agentaddress udp6:[::1]:" << port_ << "\nrocommunity6 " << community << " ::1\n";
    else
      conf << "agentaddress udp:127.0.0.1:" << port_ << "\nrocommunity " << community << " 127.0.0.1\n";
    conf << extra_config;
    conf.close();
    std::string out;
    std::string command = "SNMP_PERSISTENT_DIR=" + (dir_ / "persist").string() + " MIBS= snmpd -C -c " +
                          (dir_ / "snmpd.conf").string() + " -f -Lf " + (dir_ / "log").string() +
                          " -I -smux >/dev/null 2>&1 & echo $!";
    if (qvtest::run(command, &out) == 0) pid_ = std::atoi(out.c_str());
  }
  // Waits until the agent is gone (or a zombie): a test that starts another agent on the same fixed port
  // right after would otherwise find the port still held.
  ~Snmpd() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 500 && alive(pid_); ++i) usleep(10000);
    if (alive(pid_)) kill(pid_, SIGKILL);
    for (int i = 0; i < 100 && alive(pid_); ++i) usleep(10000);
  }
  bool started() const { return pid_ > 0; }
  uint16_t port() const { return port_; }
  std::string log() const {
    return qvtest::read_file(dir_ / "log");
  }

 private:
  // The agent was started in the background by a shell, so it is not our child and cannot be waited for.
  static bool alive(int pid) {
    if (kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
  }

  uint16_t port_;
  int pid_ = -1;
  std::filesystem::path dir_;
};

}  // namespace snmptest
