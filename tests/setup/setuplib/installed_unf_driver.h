// A driver installed for an environment with the media fixture's .unf files among its dependent files.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <string>

#include "../engine/media.h"

// Installs a driver for an environment with the media .unf files among its dependent files.
inline void InstallDriver(const char16_t *env, const char16_t *name, const std::string &unf_folder) {
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(env), 1, reinterpret_cast<LPBYTE>(dir),
                                         sizeof dir, &needed));
  const auto host = std::filesystem::path(*qv::host_path(dir));
  std::filesystem::create_directories(host);
  for (const char *f : {"QVDRV.DLL", "QVUI.DLL", "QVDATA.VMD"}) mediatest::WriteFile(std::u16string(dir) + u"\\" + qv::to_utf16(f), "x");
  std::u16string deps;
  for (const auto &e : std::filesystem::directory_iterator(qvtest::source_dir() / "tests/setup/media" / unf_folder)) {
    std::filesystem::copy_file(e.path(), host / e.path().filename(), std::filesystem::copy_options::overwrite_existing);
    deps += qv::to_utf16(e.path().filename().string()) + u'\0';
  }
  deps += u'\0';
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = const_cast<LPWSTR>(name);
  info.pEnvironment = const_cast<LPWSTR>(env);
  info.pDriverPath = const_cast<LPWSTR>(u"QVDRV.DLL");
  info.pDataFile = const_cast<LPWSTR>(u"QVDATA.VMD");
  info.pConfigFile = const_cast<LPWSTR>(u"QVUI.DLL");
  info.pDependentFiles = deps.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
}

