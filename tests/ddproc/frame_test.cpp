// The device-data library's fixed-answer exports in both generations' builds: found by name and by their
// ordinal alike, answering their constant for any arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include "qv/paths.h"
#include "qvtest.h"

namespace {

using Constant = LONG_PTR(WINAPI *)(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR);

struct Case {
  WORD ordinal;
  const char *name;
  LONG_PTR answer;
};
constexpr Case kConstants[] = {
    {2, "DDProc_CheckPPSSettingChangeCBTray", 0}, {3, "DDProc_CheckStopEntryPaper", 0},
    {4, "DDProc_CheckStopPBCoverTray", 0},        {5, "DDProc_Chk_AvailablePunch", 1},
    {6, "DDProc_Chk_AvailableStaple", 1},         {7, "DDProc_Chk_ChangeMessage_Punch", 1},
    {8, "DDProc_Chk_ChangeMessage_Staple", 1},    {19, "DDProc_IsEnableBdcLib", 1},
    {34, "DDProc_FeatureNameItemTable", 0},       {35, "DDProc_FeatureNameValuePtr", 0},
    {38, "DDProc_lGetMaxCheckValue", 0},          {39, "DDProc_InfinitePaperStatus", 0},
    {40, "DDProc_EntryPaperNameStatus", 0},       {41, "SetChildInfo", 0},
};

class DeviceDataFrame : public ::testing::TestWithParam<const char *> {};

TEST_P(DeviceDataFrame, ConstantExportsAnswerByNameAndOrdinal) {
  std::u16string path = qv::windows_path((qvtest::driver_dir() / GetParam()).string());
  HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(lib, nullptr);
  for (const Case &c : kConstants) {
    SCOPED_TRACE(c.name);
    FARPROC by_name = GetProcAddress(lib, c.name);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(c.ordinal))), by_name);
    auto call = reinterpret_cast<Constant>(reinterpret_cast<void *>(by_name));
    EXPECT_EQ(call(0, 0, 0, 0), c.answer);
    EXPECT_EQ(call(-1, 12345, 1, -7), c.answer);
  }
  // Ordinals nobody was given stay unresolved.
  EXPECT_EQ(GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(42))), nullptr);
  EXPECT_TRUE(FreeLibrary(lib));
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, DeviceDataFrame, ::testing::Values("QVPDRJ1D.DLL", "QVPDRA1D.DLL"));

}  // namespace
