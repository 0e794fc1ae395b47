// A test's own snmpd answering on 127.0.0.1 inside a network namespace the test makes, and the dialog-template
// library loaded for the dialogs that ask it.
#pragma once

#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "page_frame.h"
#include "private_agent.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qvtest.h"

class SnmpAgentTest : public testing::Test {
 protected:
  // Skips the test without a namespace or the net-snmp tools; fails when the agent does not answer.
  void StartAgent(const std::string &config) {
    const std::string why = ddtest::EnterPrivateAgentNetwork();
    if (!why.empty()) GTEST_SKIP() << why;
    agent_ = ddtest::StartPrivateAgent(config);
    ASSERT_TRUE(agent_);
    InitCommonControls();
    qv::ui_test::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    templates_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
    // The image library, as the sheet binds it, for the dialogs' owner-drawn pictures.
    pictures_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1R.DLL").string()).c_str());
    ASSERT_TRUE(templates_ && pictures_);
    SetDialogTemplateLibrary(templates_);
    SetImgResInst(pictures_);
  }
  void TearDown() override {
    SetDialogTemplateLibrary(nullptr);
    SetImgResInst(nullptr);
    if (templates_) FreeLibrary(templates_);
    if (pictures_) FreeLibrary(pictures_);
    templates_ = pictures_ = nullptr;
    qv::ui_test::reset();
  }

  std::unique_ptr<snmptest::Snmpd> agent_;
  HMODULE templates_ = nullptr, pictures_ = nullptr;
};
