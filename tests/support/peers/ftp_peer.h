// Starts the loopback anonymous FTP peer (ftp_peer.py, pyftpdlib) over a folder and stops it again.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "qvtest.h"

namespace peers {

class FtpPeer {
 public:
  explicit FtpPeer(const std::string &root) {
    std::string dir = (qvtest::root() / ("ftp_peer" + std::to_string(counter()++))).string();
    qvtest::run("mkdir -p " + dir);
    const std::string port_file = dir + "/port";
    std::string out;
    std::string script = (qvtest::source_dir() / "tests/support/peers/ftp_peer.py").string();
    // pyftpdlib comes with the system's Python (Debian's python3-pyftpdlib), which another python3 may lack.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (qvtest::run(python + " " + script + " " + port_file + " " + root + " >" + dir + "/err 2>&1 & echo $!", &out) != 0)
      return;
    pid_ = std::atoi(out.c_str());
    // The peer writes its port once it listens; a peer that never comes up fails the test's first request.
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream f(port_file);
      if (!(f >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FtpPeer() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  int port() const { return port_; }
  std::u16string url(const std::string &path) const {
    std::string u = "ftp://127.0.0.1:" + std::to_string(port_) + path;
    return std::u16string(u.begin(), u.end());
  }

 private:
  static int &counter() {
    static int n = 0;
    return n;
  }
  int pid_ = 0;
  int port_ = 0;
};

}  // namespace peers
