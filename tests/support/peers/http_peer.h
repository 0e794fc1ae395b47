// Starts the loopback HTTP/HTTPS peer (http_peer.py) for a test and stops it again; the HTTPS peer has a
// self-signed certificate made with openssl for 127.0.0.1.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "qvtest.h"
#include "read_file.h"

namespace peers {

class HttpPeer {
 public:
  // files: a folder served under /files/, or empty.
  explicit HttpPeer(bool tls, const std::string &files = {}) {
    std::string dir = (qvtest::root() / ("http_peer" + std::to_string(counter()++))).string();
    qvtest::run("mkdir -p " + dir);
    port_file_ = dir + "/port";
    log_ = dir + "/log";
    std::string extra;
    if (tls) {
      if (qvtest::run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
                      "/cert.pem -days 2 -subj /CN=127.0.0.1 2>/dev/null") != 0)
        return;
      extra = " --tls " + dir + "/cert.pem " + dir + "/key.pem";
    }
    std::string out;
    std::string script = (qvtest::source_dir() / "tests/support/peers/http_peer.py").string();
    // The system's Python starts fastest (a version manager's shim costs seconds per start).
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (qvtest::run(python + " " + script + " " + port_file_ + " " + log_ + " " + files + extra + " >" + dir +
                        "/err 2>&1 & echo $!",
                    &out) != 0)
      return;
    pid_ = std::atoi(out.c_str());
    // The peer writes its port once it listens; a peer that never comes up fails the test's first request.
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream f(port_file_);
      if (!(f >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~HttpPeer() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  int port() const { return port_; }
  std::string log() const {
    return qvtest::read_file(log_);
  }
  std::u16string url(const std::string &path, bool tls = false) const {
    std::string u = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    return std::u16string(u.begin(), u.end());
  }

 private:
  static int &counter() {
    static int n = 0;
    return n;
  }
  std::string port_file_, log_;
  int pid_ = 0;
  int port_ = 0;
};

}  // namespace peers
