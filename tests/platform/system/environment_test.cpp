/*
 * Checks environment variables as the Windows calls present them: expansion of %NAME% text, size
 * rules, lookup without regard to case, and changes made by the program. Two tests first alter an
 * outside source, the saved settings or the host's environment, and then call reset before they
 * read through the API. The folder test also maps Windows paths to host paths to see that the
 * directories exist.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"

namespace {

std::u16string expand(const WCHAR *s) {
  WCHAR buf[512];
  DWORD n = ExpandEnvironmentStringsW(s, buf, 512);
  // The returned count includes the terminator. A value above 512 is the size needed, not a
  // success, so the buffer is not read then.
  return n && n <= 512 ? std::u16string(buf) : u"<fail>";
}

TEST(Environment, WindowsFoldersUnderDriveC) {
  auto s = qv::platform::settings();
  s.user_name = u"Bob";
  // Save comes before reset: the rows below expect Bob in the paths, so the new user name must be
  // in force by then.
  qv::platform::save_settings(s);
  qv::platform::reset();
  // Text that names no known variable stays as it is, percent signs included. In 50%%windir% the
  // first percent sign is kept as text and the second opens the name, which gives 50%C:\Windows.
  struct Case {
    const WCHAR *in, *out;
  } cases[] = {
      {u"%SystemRoot%\\system32", u"C:\\Windows\\system32"},
      {u"%windir%", u"C:\\Windows"},
      {u"%APPDATA%\\Vendor", u"C:\\Users\\Bob\\AppData\\Roaming\\Vendor"},
      {u"%temp%", u"C:\\Users\\Bob\\AppData\\Local\\Temp"},
      {u"%ProgramFiles%", u"C:\\Program Files"},
      {u"%NO_SUCH_VARIABLE_X%\\a", u"%NO_SUCH_VARIABLE_X%\\a"},
      {u"100% sure", u"100% sure"},
      {u"%%", u"%%"},
      {u"50%%windir%", u"50%C:\\Windows"},
  };
  for (const auto &c : cases) EXPECT_EQ(expand(c.in), c.out) << qv::to_utf8(c.in);
  // The folders exist, as they do on Windows.
  EXPECT_TRUE(std::filesystem::is_directory(*qv::host_path(u"C:\\Users\\Bob\\AppData\\Local\\Temp")));
  EXPECT_TRUE(std::filesystem::is_directory(*qv::host_path(u"C:\\Windows")));
}

TEST(Environment, SizesAndMissingNames) {
  const DWORD needed = ExpandEnvironmentStringsW(u"%windir%", nullptr, 0);
  EXPECT_EQ(needed, 11u);  // "C:\Windows" and the terminator
  WCHAR small[4];
  // A buffer that is too small gets the same answer as the size query: 11 cells needed.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%", small, 4), 11u);
  EXPECT_EQ(GetEnvironmentVariableW(u"WINDIR", nullptr, 0), 11u);
  WCHAR buf[32];
  // On success the count leaves out the terminator, so 10 here against 11 from the query above.
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", buf, 32), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  // Cleared first, so an error left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_SURELY_UNSET_NAME", buf, 32), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  char narrow[32];
  // Expansion counts the terminator even on success: four characters and one more.
  EXPECT_EQ(ExpandEnvironmentStringsA("%SystemDrive%\\x", narrow, 32), 5u);
  EXPECT_STREQ(narrow, "C:\\x");
}

TEST(Environment, SetOverridesAndDeletes) {
  ::setenv("QV_HOST_VARIABLE", "from-host", 1);
  // The host variable is set before the reset, and the lookup must then find it, even by a
  // lower-case name.
  qv::platform::reset();
  WCHAR buf[32];
  ASSERT_EQ(GetEnvironmentVariableW(u"qv_host_variable", buf, 32), 9u);
  EXPECT_EQ(std::u16string(buf), u"from-host");
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_HOST_VARIABLE", u"changed"));
  EXPECT_EQ(expand(u"[%QV_HOST_VARIABLE%]"), u"[changed]");
  // A null value deletes the name; the value from the host must not show through again.
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_HOST_VARIABLE", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_HOST_VARIABLE", buf, 32), 0u);
  // A name may not contain =, the character that parts name and value in the block read below.
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  ASSERT_TRUE(SetEnvironmentVariableA("QV_NARROW", "v\xE9"));
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_NARROW", buf, 32), 2u);
  EXPECT_EQ(std::u16string(buf), u"v\u00E9");
  LPWSTR block = GetEnvironmentStringsW();
  bool found = false;
  // The block is a run of terminated NAME=value strings closed by an empty one. Each step skips
  // the text and its terminator.
  for (LPWSTR p = block; *p; p += std::u16string_view(p).size() + 1) found |= std::u16string_view(p) == u"QV_NARROW=v\u00E9";
  FreeEnvironmentStringsW(block);
  EXPECT_TRUE(found);
  ::unsetenv("QV_HOST_VARIABLE");
}

}  // namespace
