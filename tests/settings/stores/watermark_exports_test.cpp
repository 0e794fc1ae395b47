// Prc_RegDefWMarkA/W reached as the installer reaches them: by name from the settings library, which reads the
// default watermarks of the demo model beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "qv/paths.h"
#include "qvtest.h"
#include "spooler_fixture.h"
#include "watermark_store.h"

namespace {

using namespace qv::stores;
using RegisterW = BOOL(WINAPI *)(LPWSTR);
using RegisterA = BOOL(WINAPI *)(LPSTR);

// The step through void (*)() avoids the compiler's warning about casting between unlike function
// types. A name that is not exported stays null, which SetUp checks.
template <class Fn>
Fn Bind(HMODULE lib, const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, name)));
}

// The titles are copied out before the record array is released with LocalFree; the array may be
// null when there are none.
std::vector<std::u16string> PublicTitles(HANDLE h) {
  WatermarkRecord *records = nullptr;
  DWORD n = ReadPublicWatermarks(h, &records);
  std::vector<std::u16string> titles;
  for (DWORD i = 0; i < n; ++i) titles.push_back(WatermarkTitle(records[i]));
  if (records) LocalFree(records);
  return titles;
}

// The title must fit szWmkTitle with room to spare, as the zeroed record supplies its terminator.
WatermarkRecord Titled(const char16_t *title) {
  WatermarkRecord r{};
  std::u16string t = title;
  std::copy(t.begin(), t.end(), r.szWmkTitle);
  return r;
}

// The parameter is the file name of a settings library in the driver directory. The exports are
// called through the loaded library, while the watermarks are written and read by the functions
// linked into the test.
class WatermarkExports : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    spltest::add_test_driver();
    spltest::add_test_printer(u"NUL:");
    h_ = spltest::open(spltest::kPrinter, PRINTER_ALL_ACCESS);
    std::u16string path = qv::windows_path((qvtest::driver_dir() / GetParam()).string());
    lib_ = LoadLibraryW(path.c_str());
    ASSERT_NE(lib_, nullptr) << GetLastError();
    w_ = Bind<RegisterW>(lib_, "Prc_RegDefWMarkW");
    a_ = Bind<RegisterA>(lib_, "Prc_RegDefWMarkA");
    ASSERT_NE(w_, nullptr);
    ASSERT_NE(a_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the library may not be loaded.
    if (lib_) FreeLibrary(lib_);
    ClosePrinter(h_);
  }
  BOOL RegisterByWideName() { return w_(const_cast<LPWSTR>(spltest::kPrinter)); }
  HANDLE h_ = nullptr;
  HMODULE lib_ = nullptr;
  RegisterW w_ = nullptr;
  RegisterA a_ = nullptr;
};

TEST_P(WatermarkExports, WriteTheModelDefaultsUnlessThePrinterHoldsAsMany) {
  const std::vector<std::u16string> defaults = {u"Confidential", u"Draft"};
  // The printer holds fewer than the model's two watermarks at this point, so both defaults are
  // written.
  ASSERT_TRUE(RegisterByWideName());
  EXPECT_EQ(PublicTitles(h_), defaults);

  std::vector<WatermarkRecord> one = {Titled(u"Own")};
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, one.data(), 1));
  // The narrow name must denote the same printer as kPrinter, because the result is read through
  // h_.
  ASSERT_TRUE(a_(const_cast<LPSTR>("QV Test Printer")));
  EXPECT_EQ(PublicTitles(h_), defaults);  // one is fewer than the model's two: the defaults go over it

  std::vector<WatermarkRecord> three = {Titled(u"A"), Titled(u"B"), Titled(u"C")};
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, three.data(), 3));
  // Three are more than the model's two, so the call succeeds but leaves the printer's own list in
  // place.
  ASSERT_TRUE(RegisterByWideName());
  EXPECT_EQ(PublicTitles(h_), (std::vector<std::u16string>{u"A", u"B", u"C"}));

  EXPECT_FALSE(w_(const_cast<LPWSTR>(u"No Such Printer")));
  EXPECT_FALSE(w_(nullptr));
  EXPECT_FALSE(a_(nullptr));
}

// Runs the test once for each of the two libraries.
INSTANTIATE_TEST_SUITE_P(SettingsLibraries, WatermarkExports, ::testing::Values("QVPDRJ1U.DLL", "QVPDRA1U.DLL"));

}  // namespace
