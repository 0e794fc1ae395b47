// The settings library's exports that its siblings bind by name, reached as they reach them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "display_strings.h"
#include "oemdev.h"
#include "oemdev_block.h"
#include "qv/paths.h"
#include "settings_helpers.h"
#include "qvtest.h"

namespace {

using FindOEMDevPtrFn = OEMDEV *(WINAPI *)(DEVMODEW *);

TEST(SettingsLibraryExports, FindOEMDevPtrLocatesTheBlockInADriverDevmode) {
  for (const char *name : {"QVPDRJ1U.DLL", "QVPDRA1U.DLL"}) {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / name).string());
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr) << name << " " << GetLastError();
    auto find = reinterpret_cast<FindOEMDevPtrFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "FindOEMDevPtr")));
    ASSERT_NE(find, nullptr) << name;
    // A driver DEVMODE: the public part, 4 reserved bytes, the block at 224, the check dword after it.
    std::vector<BYTE> dm(7632);
    auto *pub = reinterpret_cast<DEVMODEW *>(dm.data());
    pub->dmSize = sizeof(DEVMODEW);
    pub->dmSpecVersion = DM_SPECVERSION;
    pub->dmDriverExtra = 7412;
    OEMDEV block = GetOEMDevTemplate();
    UpdateOEMDevChecksum(&block);
    std::memcpy(dm.data() + 224, &block, sizeof block);
    EXPECT_EQ(reinterpret_cast<BYTE *>(find(pub)), dm.data() + 224) << name;
    pub->dmDriverExtra = 0;  // no private part: no block
    EXPECT_EQ(find(pub), nullptr) << name;
    FreeLibrary(lib);
  }
}

TEST(SettingsLibraryExports, DisplayStringFunctionsPutRowsOnADialog) {
  using ReplaceFn = int(WINAPI *)(HWND, const DisplayStringRow *);
  HWND window = CreateWindowExW(0, u"STATIC", u"before", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  for (const char *name : {"QVPDRJ1U.DLL", "QVPDRA1U.DLL"}) {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / name).string());
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr) << name;
    auto replace = reinterpret_cast<ReplaceFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "ReplaceDlgDispString")));
    ASSERT_NE(replace, nullptr) << name;
    EXPECT_NE(GetProcAddress(lib, "ReplaceDlgDispStringCmnItem"), nullptr) << name;
    DisplayStringRow rows[2] = {};
    rows[0].anControlId[0] = 130;
    std::memcpy(rows[0].szText, u"Caption", 14);
    std::strcpy(rows[0].szKey, "Dlg_Test");
    EXPECT_EQ(replace(window, rows), 1);
    WCHAR text[16] = {};
    GetWindowTextW(window, text, 16);
    EXPECT_EQ(std::u16string(text), u"Caption") << name;
    SetWindowTextW(window, u"before");
    FreeLibrary(lib);
  }
  DestroyWindow(window);
}

}  // namespace

namespace {

TEST(SettingsLibraryExports, TheSettingsCoreExportsAreThere) {
  for (const char *name : {"QVPDRJ1U.DLL", "QVPDRA1U.DLL"}) {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / name).string());
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr) << name;
    for (const char *e : {"Prc_GetDriverVersion", "Prc_ResetDocDMode", "Prc_ResetDevDMode", "Prc_ResetDevOption",
                          "Prc_UpdateCmnDModeArea", "Prc_MergeDMode", "Prc_NormalizeDMode", "Prc_GetDefaultInPaperKey",
                          "Prc_DeviceCapabilities", "SetDispStringSingle", "GetFormFileName", "SetUIAesKeyInfo",
                          "DoConstraints", "ReplaceDlgDispString"})
      EXPECT_NE(GetProcAddress(lib, e), nullptr) << name << " " << e;
    FreeLibrary(lib);
  }
}

TEST(SettingsLibraryExports, SetDispStringSingleReadsTheModelBesideTheModule) {
  std::u16string path = qv::windows_path((qvtest::driver_dir() / "QVPDRJ1U.DLL").string());
  HMODULE lib = LoadLibraryW(path.c_str());
  ASSERT_NE(lib, nullptr);
  auto get = reinterpret_cast<SetDispStringSingleFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(lib, "SetDispStringSingle")));
  ASSERT_NE(get, nullptr);
  WCHAR text[291] = {};
  EXPECT_TRUE(get(lib, "Property_2", "prop_layout", text));  // keys match without regard to case
  EXPECT_EQ(std::u16string(text), u"Layout");
  EXPECT_FALSE(get(lib, "Property_2", "Prop_Missing", text));
  EXPECT_FALSE(get(lib, "No_Section", "Prop_Layout", text));
  FreeLibrary(lib);
}

}  // namespace
