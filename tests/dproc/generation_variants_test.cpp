// The two builds of the settings library, reached as their hosts reach them: each loads its own model file and
// builds its own default block, so a 2012 variant showing in the 2016 library (or missing from the 2012 one) fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "oemdev.h"
#include "qv/paths.h"
#include "settings_helpers.h"
#include "qvtest.h"

namespace {

using ResetDocFn = BOOL(WINAPI *)(DEVMODEW *, OEMDEV *, ULONG_PTR, LPCWSTR);

OEMDEV DefaultBlockOf(const char *library) {
  OEMDEV block{};
  std::u16string path = qv::windows_path((qvtest::driver_dir() / library).string());
  HMODULE lib = LoadLibraryW(path.c_str());
  EXPECT_NE(lib, nullptr) << library << " " << GetLastError();
  if (!lib) return block;
  auto reset = reinterpret_cast<ResetDocFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "Prc_ResetDocDMode")));
  EXPECT_NE(reset, nullptr) << library;
  if (reset) {
    EXPECT_TRUE(reset(nullptr, &block, 0, nullptr)) << library;
  }
  FreeLibrary(lib);
  return block;
}

TEST(SettingsLibraryGenerations, EachBuildStartsFromItsOwnDefaultBlock) {
  const OEMDEV pcl = DefaultBlockOf("QVPDRJ1U.DLL"), ps = DefaultBlockOf("QVPDRA1U.DLL");
  struct Case {
    const char *field;
    std::function<long(const OEMDEV &)> read;
    long of2016, of2012;
  };
  // The demo model's two files ask for the same things: print-with-black by the driver ("PrnBk_Text"), trapping
  // and black overprint on ("BlackOverPrintTextAndGraphics").
  const Case cases[] = {
      {"PDL name starts with P", [](const OEMDEV &b) { return long(b.szPdlName[0] == 'P'); }, 1, 1},
      {"PDL name is PS", [](const OEMDEV &b) { return long(std::string(b.szPdlName) == "PS"); }, 0, 1},
      {"auto-apply marker", [](const OEMDEV &b) { return long(b.szPdlName[12] | b.szPdlName[13] | b.szPdlName[14] |
                                                             b.szPdlName[15]); }, 0, 0},
      {"CoverPrinter.nSeparatorMode", [](const OEMDEV &b) { return long(b.CoverPrinter.nSeparatorMode); }, 1, 2},
      {"nFontDownLoad", [](const OEMDEV &b) { return long(b.nFontDownLoad); }, 1, 0},
      // The 2016 list comes from the font data library's matches of "XLFontSubList"; the 2012 one stays built in.
      {"SubFontEntryNum", [](const OEMDEV &b) { return long(+b.SubFontEntryNum); }, 10, 9},
      {"nPrintBlack", [](const OEMDEV &b) { return long(b.nPrintBlack); }, 2, 0},
      {"bAutoTrapping", [](const OEMDEV &b) { return long(b.bAutoTrapping); }, 0, 1},
      {"bBlackOverPrint", [](const OEMDEV &b) { return long(b.bBlackOverPrint); }, 0, 1},
      {"nBlackOverPrint", [](const OEMDEV &b) { return long(b.nBlackOverPrint); }, 0, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.read(pcl), c.of2016) << "QVPDRJ1U " << c.field;
    EXPECT_EQ(c.read(ps), c.of2012) << "QVPDRA1U " << c.field;
  }
}

// Each build starts up with its own generation's image, template and device-data libraries.
TEST(SettingsLibraryGenerations, EachBuildLoadsItsOwnSiblings) {
  struct Case {
    const char *library;
    std::vector<const char16_t *> siblings;
  };
  const Case cases[] = {{"QVPDRJ1U.DLL", {u"QVPDRJ1R.DLL", u"QVPDRJ1S.DLL", u"QVPDRJ1D.DLL"}},
                        {"QVPDRA1U.DLL", {u"QVPDRA1R.DLL", u"QVPDRA1S.DLL", u"QVPDRA1D.DLL"}}};
  for (const Case &c : cases) {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / c.library).string());
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr) << c.library;
    auto reset = reinterpret_cast<ResetDocFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "Prc_ResetDocDMode")));
    ASSERT_NE(reset, nullptr) << c.library;
    OEMDEV block{};
    reset(nullptr, &block, 0, nullptr);  // the first call starts the library up
    for (const char16_t *sibling : c.siblings)
      EXPECT_NE(GetModuleHandleW(sibling), nullptr) << c.library << " " << std::string(sibling, sibling + 12);
    FreeLibrary(lib);
  }
}

// Each build reads the texts of its own model file, for its pages and for the siblings that ask by module.
TEST(SettingsLibraryGenerations, DisplayStringsComeFromTheLibrarysOwnModel) {
  struct Case {
    const char *library;
    BOOL found;
    std::u16string text;
  };
  for (const Case &c : {Case{"QVPDRJ1U.DLL", FALSE, u""}, Case{"QVPDRA1U.DLL", TRUE, u"Auto Trapping"}}) {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / c.library).string());
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr) << c.library;
    auto get = reinterpret_cast<SetDispStringSingleFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib, "SetDispStringSingle")));
    ASSERT_NE(get, nullptr) << c.library;
    WCHAR text[291] = {};
    EXPECT_EQ(get(lib, "Property_6", "AutoTrapping", text), c.found) << c.library;
    EXPECT_EQ(std::u16string(text), c.text) << c.library;
    FreeLibrary(lib);
  }
}

}  // namespace
