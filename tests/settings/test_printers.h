// Spooler printers for the settings tests: a driver whose files are placeholders, local and TCP/IP ports made
// through the monitors' Xcv commands, and printers on them.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>

namespace settingstest {

// Installs a driver named `driver` (once per test root).
void AddPlaceholderDriver(const std::u16string &driver);
void AddLocalPort(const std::u16string &port);
void AddTcpPort(const std::u16string &port, const std::u16string &ip);
// Adds a printer on `port` with `driver` (installed first) and returns it opened with full access.
HANDLE AddPrinterOn(const std::u16string &name, const std::u16string &port, const std::u16string &driver,
                    DWORD attributes = 0);

}  // namespace settingstest
