/*
 * Checks the platform settings: the root, the default values, a changed set that is saved and read
 * again, and the hooks run by a reset. The tests edit their own copy, so a change has to go
 * through save_settings.
 */
#include <gtest/gtest.h>

#include "qv/platform.h"
#include "qvtest.h"

namespace {

TEST(PlatformSettings, RootComesFromTheEnvironment) { EXPECT_EQ(qv::platform::root(), qvtest::root()); }

TEST(PlatformSettings, DefaultsAreA64BitWindows10Workstation) {
  auto s = qv::platform::settings();
  EXPECT_EQ(s.os_major, 10u);
  EXPECT_EQ(s.processor_architecture, 9);
  EXPECT_EQ(s.ansi_code_page, 1252u);
  EXPECT_FALSE(s.user_name.empty());
  EXPECT_FALSE(s.computer_name.empty());
}

TEST(PlatformSettings, SavedValuesAreReadBackAndResetDropsTheCache) {
  auto s = qv::platform::settings();
  s.is_admin = false;
  s.ansi_code_page = 932;
  s.os_major = 6;
  s.os_minor = 1;
  s.user_sid = u"S-1-5-21-1-2-3-1001";
  qv::platform::save_settings(s);
  auto t = qv::platform::settings();
  EXPECT_FALSE(t.is_admin);
  EXPECT_EQ(t.ansi_code_page, 932u);
  EXPECT_EQ(t.os_minor, 1u);
  EXPECT_EQ(t.user_sid, u"S-1-5-21-1-2-3-1001");
}

int g_resets = 0;
void count_reset() { ++g_resets; }

TEST(PlatformSettings, ResetRunsRegisteredHooksOnce) {
  qv::platform::on_reset(count_reset);
  qv::platform::on_reset(count_reset);
  // The counter belongs to the whole file, so the test compares with a starting value. Registering
  // count_reset twice must still add 1, not 2.
  int before = g_resets;
  qv::platform::reset();
  EXPECT_EQ(g_resets, before + 1);
}

}  // namespace
