// The helper exports of the settings library, reached by name as its siblings and hosts reach them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "qv/paths.h"
#include "qvtest.h"
#include "user_key.h"

namespace {

using CompanyNameFn = void(WINAPI *)(WCHAR *, UINT);
using PageProcFn = INT_PTR(CALLBACK *)(HWND, UINT, WPARAM, LPARAM);

// Looks up an export and gives it the type named by the caller, which must match its real
// signature and calling convention, as nothing checks it. A missing name gives null.
template <class Fn>
Fn Bind(HMODULE lib, const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, name)));
}

class HelperExports : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / GetParam()).string());
    lib_ = LoadLibraryW(path.c_str());
    ASSERT_NE(lib_, nullptr) << GetLastError();
  }
  // TearDown also runs after a failed SetUp, so the handle may be null.
  void TearDown() override {
    if (lib_) FreeLibrary(lib_);
  }
  HMODULE lib_ = nullptr;
};

TEST_P(HelperExports, CompanyNameIsCutToTheCount) {
  auto company = Bind<CompanyNameFn>(lib_, "GetCompanyName");
  ASSERT_NE(company, nullptr);
  WCHAR buffer[64];
  company(buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"VELDRA QUORSEN");
  // The count includes the terminator: 7 leaves room for the six letters of VELDRA. The fill of x
  // makes a missing terminator show.
  WCHAR small[7];
  std::fill_n(small, 7, u'x');
  company(small, 7);
  EXPECT_EQ(std::u16string(small), u"VELDRA");
}

TEST_P(HelperExports, UnusedPageNamesFindAnEmptyProcedure) {
  for (const char *name : {"FPB_Request_Abbr", "SetChildInfo", "Prc_DocFaxProc", "Prc_DocCoverPageProc_T2",
                           "Prc_DocCoverPageProc_T3", "Prc_DocFinishingProc_T2", "Prc_DocQualityMonoProc",
                           "Prc_DocQualityPrnMonoProc"}) {
    auto proc = Bind<PageProcFn>(lib_, name);
    // A missing export ends the loop here, before the null pointer would be called.
    ASSERT_NE(proc, nullptr) << name;
    EXPECT_EQ(proc(nullptr, WM_INITDIALOG, 0, 0), 0) << name;
  }
}

// Both tests run once for each of the two libraries, making four runs.
INSTANTIATE_TEST_SUITE_P(SettingsLibraries, HelperExports, ::testing::Values("QVPDRJ1U.DLL", "QVPDRA1U.DLL"));

}  // namespace
