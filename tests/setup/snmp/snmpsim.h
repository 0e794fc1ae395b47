// snmpsim as the tests' SNMP device: one data file per community (the file name is the community), on a
// UDP endpoint the test picks. Run as root it drops to nobody, so its folders are open to everyone.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "qvtest.h"
#include "read_file.h"

namespace snmptest {

class Snmpsim {
 public:
  // data: community -> snmprec lines (OID|tag|value, in OID order).
  Snmpsim(const std::string &name, const std::map<std::string, std::string> &data) {
    dir_ = qvtest::root() / ("snmpsim-" + name);
    std::filesystem::create_directories(dir_ / "data");
    std::filesystem::create_directories(dir_ / "cache");
    for (const auto &[community, lines] : data) std::ofstream(dir_ / "data" / (community + ".snmprec")) << lines;
    chmod(qvtest::root().c_str(), 0755);
    for (const auto &p : {dir_, dir_ / "data", dir_ / "cache"}) chmod(p.c_str(), 0777);
  }
  ~Snmpsim() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  static bool installed() { return qvtest::run("command -v snmpsimd >/dev/null") == 0; }

  // The command line for endpoints such as "--agent-udpv4-endpoint=127.0.0.1:1161".
  std::string command(const std::string &endpoints) const {
    std::string user = geteuid() == 0 ? " --process-user=nobody --process-group=nogroup" : "";
    return "snmpsimd --data-dir=" + (dir_ / "data").string() + " --cache-dir=" + (dir_ / "cache").string() + " " +
           endpoints + user;
  }
  std::string log_path() const { return (dir_ / "log").string(); }
  std::string log() const {
    return qvtest::read_file(log_path());
  }
  // Starts it in the background here (loopback tests).
  bool start(const std::string &endpoints) {
    std::string out;
    if (qvtest::run(command(endpoints) + " >" + log_path() + " 2>&1 & echo $!", &out) != 0) return false;
    pid_ = std::atoi(out.c_str());
    return pid_ > 0;
  }

 private:
  std::filesystem::path dir_;
  int pid_ = -1;
};

}  // namespace snmptest
