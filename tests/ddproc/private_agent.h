// net-snmp's snmpd as the device, on the fixed port 161 of 127.0.0.1 inside a network namespace of the test
// process's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net_snmp.h"
#include "private_network.h"
#include "qvtest.h"

namespace ddtest {

// EnterPrivateNetwork, and the net-snmp tools a private agent needs; empty when all is there, else why not (the
// test then skips).
inline std::string EnterPrivateAgentNetwork() {
  std::string why = EnterPrivateNetwork();
  if (!why.empty()) return why;
  if (!snmptest::have_tool("snmpd") || !snmptest::have_tool("snmpget"))
    return "snmpd and snmpget (Debian packages snmpd, snmp) are needed";
  return {};
}

// snmpd (community "public") with the test's configuration, once it answers a GET; null, with a failure that
// carries the agent's log, when it does not start or never answers.
inline std::unique_ptr<snmptest::Snmpd> StartPrivateAgent(const std::string &config) {
  auto agent = std::make_unique<snmptest::Snmpd>("public", config, false, 161);
  if (!agent->started()) {
    ADD_FAILURE() << "snmpd did not start";
    return nullptr;
  }
  for (int i = 0; i < 100; ++i)
    if (qvtest::run("snmpget -v1 -c public -t 0.1 -r 0 127.0.0.1 .1.3.6.1.2.1.1.1.0 >/dev/null 2>&1") == 0)
      return agent;
  ADD_FAILURE() << "snmpd never answered:\n" << agent->log();
  return nullptr;
}

}  // namespace ddtest
