// The device-data library's fixed-answer exports in both generations' builds: found by name and by their
// ordinal alike, answering their constant for any arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <windows.h>

#include "qv/paths.h"
#include "qvtest.h"

namespace {

using Constant = LONG_PTR(WINAPI *)(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR);

// One export with its ordinal and the value it must return. The ordinal is part of the contract,
// since a program can import by number alone.
struct Case {
  WORD ordinal;
  const char *name;
  LONG_PTR answer;
};
// Both libraries are held to this one table, so a changed ordinal or answer has to change in both.
constexpr Case kConstants[] = {
    {2, "DDProc_CheckPPSSettingChangeCBTray", 0}, {3, "DDProc_CheckStopEntryPaper", 0},
    {4, "DDProc_CheckStopPBCoverTray", 0},        {5, "DDProc_Chk_AvailablePunch", 1},
    {6, "DDProc_Chk_AvailableStaple", 1},         {7, "DDProc_Chk_ChangeMessage_Punch", 1},
    {8, "DDProc_Chk_ChangeMessage_Staple", 1},    {19, "DDProc_IsEnableBdcLib", 1},
    {34, "DDProc_FeatureNameItemTable", 0},       {35, "DDProc_FeatureNameValuePtr", 0},
    {38, "DDProc_lGetMaxCheckValue", 0},          {39, "DDProc_InfinitePaperStatus", 0},
    {40, "DDProc_EntryPaperNameStatus", 0},       {41, "SetChildInfo", 0},
};

// The parameter is the library's file name; the instantiation at the end of the file runs the
// tests once for each of the two.
class DeviceDataFrame : public ::testing::TestWithParam<const char *> {};

TEST_P(DeviceDataFrame, ConstantExportsAnswerByNameAndOrdinal) {
  std::u16string path = qv::windows_path((qvtest::driver_dir() / GetParam()).string());
  HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(lib, nullptr);
  for (const Case &c : kConstants) {
    SCOPED_TRACE(c.name);
    FARPROC by_name = GetProcAddress(lib, c.name);
    ASSERT_NE(by_name, nullptr);
    // GetProcAddress takes an ordinal in the low word of the name pointer with the higher bits
    // zero, so 2 is passed as the pointer value 2. Widening the unsigned WORD keeps those bits
    // zero.
    EXPECT_EQ(GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(c.ordinal))), by_name);
    // The step through void * converts between unrelated function pointer types without a compiler
    // warning.
    auto call = reinterpret_cast<Constant>(reinterpret_cast<void *>(by_name));
    EXPECT_EQ(call(0, 0, 0, 0), c.answer);
    // The second call passes values that would be bad pointers, such as -1. An export that began
    // to use its arguments would crash or give another answer here.
    EXPECT_EQ(call(-1, 12345, 1, -7), c.answer);
  }
  // Ordinals nobody was given stay unresolved.
  EXPECT_EQ(GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(42))), nullptr);
  EXPECT_TRUE(FreeLibrary(lib));
}

// The device query exports: one entry by name and by ordinal.
TEST_P(DeviceDataFrame, QueryExportsCarryTheirOrdinals) {
  std::u16string path = qv::windows_path((qvtest::driver_dir() / GetParam()).string());
  HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(lib, nullptr);
  // These are only looked up and compared, not called, since they need real arguments.
  const std::pair<WORD, const char *> exports[] = {
      {10, "DDProc_GetPrinterInfo_MIB2"}, {11, "MIB_ModelCheckInfo"},  {12, "MIB_OptionReqInfo"},
      {13, "MIB_MrkSupReqInfo"},          {14, "MIB_OvlReqInfo"},      {15, "MIB_CMProfReqInfo"},
      {16, "DDProc_GetPrinterInfo_MIB"},  {21, "MIB_IsAccessOK"},      {22, "MIB_IsModelOK"},
      {23, "MIB_OptionRequest"},          {24, "MIB_MrkSupRequest"},   {25, "MIB_OverlayRequest"},
      {26, "MIB_FreeOverlayInfo"},        {27, "MIB_ProfileRequest"},  {28, "MIB_FreeProfileInfo"},
      {29, "GET_MrkSupItemList"},         {36, "DDProc_GetPrinterIPAddress"}, {9, "DDProc_DeletePrinterStatus_USB"},
      {17, "DDProc_GetPrinterStatus_USB"}, {18, "DDProc_InputTrayStatus_USB"}, {20, "DDProc_IsSupportModel_USB"},
      {37, "DDProc_OptionRequest_USB"},   {1, "DrawPrinterView"},      {30, "DrawLogoImage"},
      {31, "DrawLogoVersionTab"},         {32, "DDProc_DeviceCapabilities"},
  };
  for (const auto &[ordinal, name] : exports) {
    SCOPED_TRACE(name);
    FARPROC by_name = GetProcAddress(lib, name);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal))), by_name);
  }
  EXPECT_TRUE(FreeLibrary(lib));
}

// The descriptor exports hand out the tables in their fixed layouts.
TEST_P(DeviceDataFrame, DescriptorsHandOutTheTables) {
  std::u16string path = qv::windows_path((qvtest::driver_dir() / GetParam()).string());
  HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(lib, nullptr);
  using Info = const BYTE *(WINAPI *)();
  // Finds a parameterless export by name and calls it. The pointer it returns leads into the
  // loaded library, so the reads below must come before FreeLibrary.
  auto info = [&](const char *name) { return reinterpret_cast<Info>(reinterpret_cast<void *>(GetProcAddress(lib, name)))(); };
  const BYTE *check = info("MIB_ModelCheckInfo");
  // The descriptor starts with 16 zero bytes. Its first row follows, with the name at 0, the
  // object at 32, the suffix at 288 and the expected description at 324.
  EXPECT_EQ(std::count(check, check + 16, 0), 16);
  EXPECT_STREQ(reinterpret_cast<const char *>(check + 16), "OpMachine1");
  EXPECT_STREQ(reinterpret_cast<const char *>(check + 16 + 32), ".1.3.6.1.2.1.1.1");
  EXPECT_STREQ(reinterpret_cast<const char *>(check + 16 + 288), ".0");
  EXPECT_STREQ(reinterpret_cast<const char *>(check + 16 + 324), "ORVAN RX-T410");
  const BYTE *options = info("MIB_OptionReqInfo");
  // The count is a 32-bit value at 0 and the table pointer stands at 8, after four bytes of
  // padding: the layout of a 64-bit build.
  EXPECT_EQ(*reinterpret_cast<const int32_t *>(options), 13);
  const BYTE *groups = *reinterpret_cast<const BYTE *const *>(options + 8);
  // A group takes 48 bytes, so groups + 48 is the second one. Within it the name is at 0, the row
  // count at 32 and the pointer to the rows at 40.
  EXPECT_STREQ(reinterpret_cast<const char *>(groups + 48), "OpMemory");
  EXPECT_EQ(*reinterpret_cast<const int32_t *>(groups + 48 + 32), 8);
  EXPECT_EQ(*reinterpret_cast<const BYTE *const *>(groups + 40), check + 16);  // the model-check row itself
  const BYTE *supplies = info("MIB_MrkSupReqInfo");
  EXPECT_STREQ(reinterpret_cast<const char *>(supplies), ".1.3.6.1.2.1.43.11.1.1.8");
  EXPECT_EQ(*reinterpret_cast<const int32_t *>(supplies + 512), 13);
  const BYTE *items = info("GET_MrkSupItemList");
  // The descriptor and the item list export must give the same table, not two copies.
  EXPECT_EQ(*reinterpret_cast<const BYTE *const *>(supplies + 520), items);
  // Items are 80 bytes apart: index 10 is the eleventh, and index 12 is the last of the 13 counted
  // above.
  EXPECT_STREQ(reinterpret_cast<const char *>(items + 10 * 80), "Consumable11");
  EXPECT_EQ(*reinterpret_cast<const int32_t *>(items + 12 * 80 + 32), 999);
  EXPECT_EQ(*reinterpret_cast<const int32_t *>(info("MIB_OvlReqInfo") + 768), 3);
  EXPECT_EQ(*reinterpret_cast<const int32_t *>(info("MIB_CMProfReqInfo") + 1024), 5);
  EXPECT_TRUE(FreeLibrary(lib));
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, DeviceDataFrame, ::testing::Values("QVPDRJ1D.DLL", "QVPDRA1D.DLL"));

}  // namespace
