// shdocvw.dll's DllGetVersion, reached as callers reach it: by name from the loaded library.
#include <gtest/gtest.h>
#include <windows.h>

#include "qv/modules.h"
#include "shlwapi.h"

// Calls the function with a full record, a short one and none, then checks that the library can be
// hidden from LoadLibraryW and shown again.
TEST(DllGetVersion, ShdocvwAnswersACurrentBrowserAndRefusesAShortRecord) {
  HMODULE m = LoadLibraryW(u"shdocvw.dll");
  ASSERT_NE(m, nullptr);
  auto get = reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void *>(GetProcAddress(m, "DllGetVersion")));
  ASSERT_NE(get, nullptr);
  DLLVERSIONINFO info{};
  info.cbSize = sizeof info;
  ASSERT_EQ(get(&info), S_OK);
  EXPECT_GE(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwPlatformID, static_cast<DWORD>(DLLVER_PLATFORM_NT));
  DLLVERSIONINFO shorter{};
  // The callee learns the record's size from cbSize alone, so four bytes too few must be refused.
  shorter.cbSize = sizeof shorter - 4;
  EXPECT_EQ(get(&shorter), E_INVALIDARG);
  EXPECT_EQ(get(nullptr), E_INVALIDARG);
  FreeLibrary(m);

  qv::hide_system_module(u"shdocvw.dll", true);
  EXPECT_EQ(LoadLibraryW(u"shdocvw.dll"), nullptr);
  qv::hide_system_module(u"shdocvw.dll", false);
}
