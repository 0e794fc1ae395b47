// A test's own snmpd answering on 127.0.0.1 inside a network namespace the test makes, and the dialog-template
// library loaded for the dialogs that ask it.
#pragma once

#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "net_snmp.h"
#include "page_frame.h"
#include "private_network.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qvtest.h"

class SnmpAgentTest : public testing::Test {
 protected:
  // Skips the test without a namespace or the net-snmp tools; fails when the agent does not answer.
  void StartAgent(const std::string &config) {
    const std::string why = ddtest::EnterPrivateNetwork();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!snmptest::have_tool("snmpd") || !snmptest::have_tool("snmpget"))
      GTEST_SKIP() << "snmpd and snmpget (Debian packages snmpd, snmp) are needed";
    agent_ = std::make_unique<snmptest::Snmpd>("public", config, false, 161);
    ASSERT_TRUE(agent_->started());
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i)
      ready = qvtest::run("snmpget -v1 -c public -t 0.1 -r 0 127.0.0.1 .1.3.6.1.2.1.1.1.0 >/dev/null 2>&1") == 0;
    ASSERT_TRUE(ready) << agent_->log();
    InitCommonControls();
    qv::ui_test::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    templates_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
    ASSERT_TRUE(templates_);
    SetDialogTemplateLibrary(templates_);
  }
  void TearDown() override {
    SetDialogTemplateLibrary(nullptr);
    if (templates_) FreeLibrary(templates_);
    templates_ = nullptr;
    qv::ui_test::reset();
  }

  std::unique_ptr<snmptest::Snmpd> agent_;
  HMODULE templates_ = nullptr;
};
