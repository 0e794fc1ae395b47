// The settings library's exports that its siblings bind by name, reached as they reach them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "display_strings.h"
#include "oemdev.h"
#include "oemdev_block.h"
#include "qv/paths.h"
#include "settings_helpers.h"
#include "qvtest.h"

namespace {

using FindOEMDevPtrFn = OEMDEV *(WINAPI *)(DEVMODEW *);

// The same steps run against both libraries, so a failure message carries the library's name to
// tell which one broke.
TEST(SettingsLibraryExports, FindOEMDevPtrLocatesTheBlockInADriverDevmode) {
  for (const char *name : {"QVPDRJ1U.DLL", "QVPDRA1U.DLL"}) {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / name).string());
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr) << name << " " << GetLastError();
    // GetProcAddress returns a generic function pointer; the stop at void (*)() keeps compilers
    // that check casts between function types quiet about the change of signature.
    auto find = reinterpret_cast<FindOEMDevPtrFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "FindOEMDevPtr")));
    ASSERT_NE(find, nullptr) << name;
    // A driver DEVMODE: the public part, 4 reserved bytes, the block at 224, the check dword after it.
    std::vector<BYTE> dm(7632);
    auto *pub = reinterpret_cast<DEVMODEW *>(dm.data());
    pub->dmSize = sizeof(DEVMODEW);
    pub->dmSpecVersion = DM_SPECVERSION;
    // The public DEVMODEW takes 220 bytes, and 220 + 7412 gives the 7632 of the buffer. The block
    // at 224 therefore starts 4 bytes into the private part.
    pub->dmDriverExtra = 7412;
    OEMDEV block = GetOEMDevTemplate();
    // Must come before the copy below, so that the bytes placed in the buffer already hold what
    // the update writes into the block.
    UpdateOEMDevChecksum(&block);
    std::memcpy(dm.data() + 224, &block, sizeof block);
    EXPECT_EQ(reinterpret_cast<BYTE *>(find(pub)), dm.data() + 224) << name;
    // The block's bytes stay in place at 224, so the null expected next has to come from the
    // declared size and not from missing content.
    pub->dmDriverExtra = 0;  // no private part: no block
    EXPECT_EQ(find(pub), nullptr) << name;
    FreeLibrary(lib);
  }
}

TEST(SettingsLibraryExports, DisplayStringFunctionsPutRowsOnADialog) {
  using ReplaceFn = int(WINAPI *)(HWND, const DisplayStringRow *);
  // One unshown window without children serves both libraries. The text is read back from this
  // window itself, so the row for id 130 is expected to change its own caption.
  HWND window = CreateWindowExW(0, u"STATIC", u"before", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  for (const char *name : {"QVPDRJ1U.DLL", "QVPDRA1U.DLL"}) {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / name).string());
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr) << name;
    auto replace = reinterpret_cast<ReplaceFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "ReplaceDlgDispString")));
    ASSERT_NE(replace, nullptr) << name;
    EXPECT_NE(GetProcAddress(lib, "ReplaceDlgDispStringCmnItem"), nullptr) << name;
    // The call takes no row count. The second row stays zeroed behind the one in use.
    DisplayStringRow rows[2] = {};
    rows[0].anControlId[0] = 130;
    // 7 characters of 2 bytes make 14. The terminator is not copied; it comes from the zeroed row.
    std::memcpy(rows[0].szText, u"Caption", 14);
    std::strcpy(rows[0].szKey, "Dlg_Test");
    EXPECT_EQ(replace(window, rows), 1);
    WCHAR text[16] = {};
    GetWindowTextW(window, text, 16);
    EXPECT_EQ(std::u16string(text), u"Caption") << name;
    // Puts the old text back, since otherwise the second library would pass on the caption the
    // first one left behind.
    SetWindowTextW(window, u"before");
    FreeLibrary(lib);
  }
  DestroyWindow(window);
}

}  // namespace

namespace {

// The names are looked up without being called. GetProcAddress compares case exactly, and EXPECT
// lets one run report several missing names.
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

// Covers a key that is found, a missing key in a known section and a known key under a missing
// section, so one wrong part is enough for FALSE.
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

namespace {

// The download tool counts as installed only when its App Paths folder holds the file.
TEST(SettingsLibraryExports, IsInstalledDLManagerLooksForTheRegisteredFile) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart, and the blank in the name puts a space into the
  // registered paths.
  const fs::path tools = fs::path(testing::TempDir()) / ("dl tool " + std::to_string(GetCurrentProcessId()));
  fs::create_directories(tools / "empty");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // library looks for it.
  std::ofstream(tools / "ZNPROFDL.EXE") << "tool";
  const std::u16string folder = qv::windows_path(tools.string());
  const std::u16string key = u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ZNPROFDL.EXE";
  // A directory with the tool's name: a check for mere existence would accept it.
  fs::create_directories(tools / "dir" / "ZNPROFDL.EXE");
  struct Case {
    const char *what;
    bool registered;
    std::u16string path;
    BOOL installed;
    DWORD type = REG_SZ;
    bool terminated = true;
  };
  // Padding that names the same folder: past 520 characters the value is refused, never cut to a shorter one.
  const std::u16string padded = folder + std::u16string(520 - folder.size(), u'\\');
  // The last two rows differ by one backslash, 520 against 521 characters. The padding needs a
  // folder shorter than 520, because the subtraction is unsigned.
  const Case cases[] = {
      {"not registered", false, u"", FALSE},
      {"an empty folder value", true, u"", FALSE},
      {"the folder (with a blank) holding the tool", true, folder, TRUE},
      {"the folder with its own backslash", true, folder + u"\\", TRUE},
      {"a folder without the tool", true, folder + u"\\empty", FALSE},
      {"a folder with a folder of the tool's name", true, folder + u"\\dir", FALSE},
      {"an expandable string", true, folder, FALSE, REG_EXPAND_SZ},
      {"a value without its terminator", true, folder, FALSE, REG_SZ, false},
      {"520 characters", true, padded, TRUE},
      {"521 characters", true, padded + u"\\", FALSE},
  };
  HMODULE lib = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1U.DLL").string()).c_str());
  ASSERT_NE(lib, nullptr);
  auto installed = reinterpret_cast<BOOL(WINAPI *)()>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "IsInstalledDLManager")));
  ASSERT_NE(installed, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case wrote, so "not registered" really starts without a key. The
    // result is ignored because the key may not exist yet.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key.c_str()));
    if (c.registered) {
      HKEY k = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key.c_str()), 0, nullptr, 0, KEY_WRITE,
                                nullptr, &k, nullptr),
                ERROR_SUCCESS);
      // The size is in bytes and decides whether the terminator is stored: 520 characters give
      // 1042 bytes with it, and the unterminated case is 2 bytes shorter than its text needs.
      RegSetValueExW(k, u"Path", 0, c.type, reinterpret_cast<const BYTE *>(c.path.c_str()),
                     DWORD((c.path.size() + (c.terminated ? 1 : 0)) * sizeof(WCHAR)));
      RegCloseKey(k);
    }
    EXPECT_EQ(installed(), c.installed);
  }
  FreeLibrary(lib);
  fs::remove_all(tools);
}

}  // namespace
