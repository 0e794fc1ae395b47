// Moves the test process into a network namespace of its own with only a loopback interface, so a peer may
// take the fixed SNMP port 161 on 127.0.0.1 without meeting another test's. Sockets and children made
// afterwards live there.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <string>

#include "qvtest.h"

namespace ddtest {

// Empty when the process now has its own network; otherwise why not (the test then skips).
inline std::string EnterPrivateNetwork() {
  if (geteuid() != 0) return "needs root to make a network namespace";
  if (qvtest::run("command -v ip >/dev/null") != 0) return "ip (Debian package iproute2) is not installed";
  if (unshare(CLONE_NEWNET) != 0) return "unshare(CLONE_NEWNET) failed";
  if (qvtest::run("ip link set lo up") != 0) return "cannot bring up the loopback interface";
  return {};
}

}  // namespace ddtest
