// Network namespaces made by a test (iproute2): a bridge in the manager's namespace and one namespace per
// agent joined to it by a veth pair, on 10.77.0.0/24. Everything is removed again, processes first.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvtest.h"

namespace snmptest {

class NetnsLab {
 public:
  // Skips the calling test when namespaces cannot be made (not root, no iproute2).
  explicit NetnsLab(int agents) : prefix_("qv" + std::to_string(getpid()) + "n") {
    if (geteuid() != 0) {
      why_ = "needs root to create network namespaces";
      return;
    }
    if (!make(manager()) ) {
      why_ = "ip netns add failed (iproute2 missing or no namespace support)";
      return;
    }
    ok_ = sh("ip -n " + manager() + " link set lo up") && sh("ip -n " + manager() + " link add br0 type bridge") &&
          sh("ip -n " + manager() + " addr add 10.77.0.1/24 brd + dev br0") &&
          sh("ip -n " + manager() + " link set br0 up");
    for (int i = 0; ok_ && i < agents; ++i) {
      std::string ns = agent(i), a = link(i), b = prefix_ + std::to_string(i) + "b";
      ok_ = make(ns) && sh("ip -n " + ns + " link set lo up") &&
            sh("ip link add " + a + " netns " + ns + " type veth peer name " + b + " netns " + manager()) &&
            sh("ip -n " + ns + " addr add " + address(i) + "/24 brd + dev " + a) && sh("ip -n " + ns + " link set " + a + " up") &&
            sh("ip -n " + manager() + " link set " + b + " master br0") && sh("ip -n " + manager() + " link set " + b + " up");
    }
    if (!ok_) why_ = "could not set up the namespaces: " + last_;
  }
  ~NetnsLab() {
    for (int pid : pids_) kill(pid, SIGKILL);
    for (const auto &ns : made_) qvtest::run("ip netns pids " + ns + " | xargs -r kill -9; ip netns del " + ns);
  }
  // Moves the calling thread, and every thread it starts from then on, into a namespace of the lab; the
  // thread goes back when this ends. A program under test then runs in the test's own process.
  class Inside {
   public:
    explicit Inside(const std::string &ns) : home_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
      const int there = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      entered_ = home_ >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0;
      if (there >= 0) close(there);
    }
    ~Inside() {
      if (entered_) setns(home_, CLONE_NEWNET);
      if (home_ >= 0) close(home_);
    }
    Inside(const Inside &) = delete;
    Inside &operator=(const Inside &) = delete;
    bool entered() const { return entered_; }

   private:
    int home_;
    bool entered_ = false;
  };

  bool ok() const { return ok_; }
  const std::string &why() const { return why_; }
  std::string manager() const { return prefix_ + "m"; }
  std::string agent(int i) const { return prefix_ + std::to_string(i); }
  static std::string address(int i) { return "10.77.0." + std::to_string(2 + i); }
  // The agent's end of its link to the bridge, inside the agent's namespace.
  std::string link(int i) const { return prefix_ + std::to_string(i) + "a"; }

  // Starts a command inside a namespace in the background; killed when the lab goes.
  bool start(const std::string &ns, const std::string &command, const std::string &log) {
    std::string out;
    if (qvtest::run("ip netns exec " + ns + " " + command + " >" + log + " 2>&1 & echo $!", &out) != 0) return false;
    pids_.push_back(std::atoi(out.c_str()));
    return pids_.back() > 0;
  }
  // A program the loader could not start (a passing shortage of memory on a loaded machine) is tried once
  // more: it never ran, so its exit says nothing about the code under test.
  int run(const std::string &ns, const std::string &command, std::string *out) {
    int rc = qvtest::run("ip netns exec " + ns + " " + command, out);
    if (rc == 127 && out && out->find("error while loading shared libraries") != std::string::npos)
      rc = qvtest::run("ip netns exec " + ns + " " + command, out);
    return rc;
  }

 private:
  bool make(const std::string &ns) {
    if (!sh("ip netns add " + ns)) return false;
    made_.push_back(ns);
    return true;
  }
  bool sh(const std::string &command) {
    std::string out;
    if (qvtest::run(command, &out) == 0) return true;
    last_ = command + ": " + out;
    return false;
  }
  std::string prefix_;
  bool ok_ = false;
  std::string why_, last_;
  std::vector<std::string> made_;
  std::vector<int> pids_;
};

}  // namespace snmptest
