// Suites of the plug-in's parts run against the demo model's tables, loaded once for the suite.
#pragma once

#include <gtest/gtest.h>

#include "ps_plugin.h"
#include "qv/paths.h"
#include "qvtest.h"

class DemoModelTables : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    qv::ps::LoadTablesFrom(qv::windows_path(qvtest::driver_dir().string()) + u"\\");
    ASSERT_NE(qv::ps::Tables().model, nullptr);
  }
};
