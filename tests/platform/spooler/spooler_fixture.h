// Builds what the spooler tests stand on: a driver whose files lie in a folder of drive C:, a local port
// whose output is a file, and a printer on both.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <string>
#include <vector>

namespace spltest {

inline constexpr const char16_t *kDriver = u"QV Test Driver";
inline constexpr const char16_t *kPrinter = u"QV Test Printer";

// Installs kDriver (its UI file is the recording test driver when `with_ui`).
void add_test_driver(bool with_ui = false);
// Installs kDriver again from C:\media as it lies there now, with the given copy flags, UI file and an
// extra dependent file when one is named; AddPrinterDriverExW's answer.
BOOL install_test_driver(DWORD flags, const std::u16string &ui_file = u"TSTDRV1C.DLL",
                         const std::u16string &extra_dependent = {});
// Adds a local port named by a file path; returns the port name and sets `host_file` to its host path.
std::u16string add_file_port(const std::u16string &windows_file, std::string *host_file = nullptr);
// Adds kPrinter on `port` with kDriver.
void add_test_printer(const std::u16string &port);
// Adds a plain local printer of that name on `port` with kDriver.
void add_printer(const std::u16string &name, const std::u16string &port);
// Shares a printer under `share`.
void share_printer(const std::u16string &name, const std::u16string &share);
// Opens a printer; fails the test when it cannot.
HANDLE open(const std::u16string &name, ACCESS_MASK access = PRINTER_ACCESS_USE);
std::string read_file(const std::string &host_path);
std::vector<std::string> ui_driver_log();
// Switches the platform's administrator flag.
void set_admin(bool admin);

}  // namespace spltest
