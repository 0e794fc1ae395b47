// The callers' loader: QVPDRJ1F.DLL found beside a module path, its exports bound, and a library that is
// not there leaving the feature off.
#include <gtest/gtest.h>

#include "qv/paths.h"
#include "qvtest.h"
#include "sibling_path.h"
#include "xlfont_support.h"

namespace {

TEST(XLFontLoader, SiblingPathsReplaceTheFileNameOnly) {
  struct Case {
    const char16_t *module, *expected;
  };
  const Case cases[] = {
      {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVPDRJ1U.DLL",
       u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVPDRJ1F.DLL"},
      {u"C:\\drv\\a-much-longer-name.dll", u"C:\\drv\\QVPDRJ1F.DLL"},
      {u"Z:/tmp/x.so", u"Z:/tmp/QVPDRJ1F.DLL"},
      {u"QVPDRJ1U.DLL", u"QVPDRJ1F.DLL"},
  };
  for (const Case &c : cases) EXPECT_EQ(SiblingPath(c.module, kXLFontLibraryName), c.expected);
}

TEST(XLFontLoader, BindsTheFourExportsBesideAnotherModulesPath) {
  const std::u16string beside = qv::windows_path((qvtest::driver_dir() / "QVPDRJ1U.DLL").string());
  const XLFontLibrary lib(beside);
  ASSERT_TRUE(lib.loaded());
  EXPECT_TRUE(lib.bound());
  std::vector<XLFontEntry> fonts;
  ASSERT_TRUE(lib.ReadFonts(kXLFontsFromMetrics, &fonts));
  ASSERT_EQ(fonts.size(), 32u);
  EXPECT_EQ(fonts[4].nResourceId, 17);
  EXPECT_EQ(lib.count()(), 0) << "ReadFonts pairs its init with a term";
}

TEST(XLFontLoader, FindsTheLibraryBesideALoadedModule) {
  const std::u16string path = xlfonttest::PrivateLibrary("beside", nullptr);
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  const XLFontLibrary lib(module);
  EXPECT_TRUE(lib.bound());
  FreeLibrary(module);
}

TEST(XLFontLoader, AnAbsentLibraryLeavesEveryExportUnbound) {
  const std::filesystem::path empty = qvtest::root() / "empty";
  std::filesystem::create_directories(empty);
  const std::u16string missing = qv::windows_path((empty / "QVPDRJ1F.DLL").string());
  EXPECT_EQ(LoadLibraryW(missing.c_str()), nullptr);
  const XLFontLibrary lib(qv::windows_path((empty / "QVPDRJ1U.DLL").string()));
  EXPECT_FALSE(lib.loaded());
  EXPECT_FALSE(lib.bound());
  EXPECT_EQ(lib.init(), nullptr);
  std::vector<XLFontEntry> fonts(3);
  EXPECT_FALSE(lib.ReadFonts(kXLFontsFromMetrics, &fonts));
}

}  // namespace
