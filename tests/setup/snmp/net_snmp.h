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
  // own) in place of a free one.
  Snmpd(const std::string &community, const std::string &extra_config, bool ipv6 = false, uint16_t port = 0)
      : port_(port ? port : free_port()) {
    dir_ = qvtest::root() / "snmpd";
    std::filesystem::create_directories(dir_ / "persist");
    std::ofstream conf(dir_ / "snmpd.conf");
    if (ipv6)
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
  ~Snmpd() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // A test may start the next agent on the same port at once: this one has to be gone first (bounded).
    for (int i = 0; i < 200 && Running(pid_); ++i) usleep(25000);
  }
  bool started() const { return pid_ > 0; }
  // Whether the process is there and not yet a zombie.
  static bool Running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] != 'Z';
  }
  uint16_t port() const { return port_; }
  std::string log() const {
    std::ifstream in(dir_ / "log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  uint16_t port_;
  int pid_ = -1;
  std::filesystem::path dir_;
};

}  // namespace snmptest
