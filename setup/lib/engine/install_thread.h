// The install thread's steps: the port monitor, the drivers, the queues with their update requests, the tools.
#pragma once
#include <string>
#include <vector>

#include "engine/component_set.h"
#include "engine/setup_mang.h"
#include "windows.h"

class DrvMang;

DWORD WINAPI threadInstallPrinters(LPVOID manager);
// A component's settings library: a bare file name in the driver directory; empty when the name is not one.
std::u16string DriverIfLibraryPath(const std::u16string &driver_if_path);
void SendUpdateRequests(const ComponentSet &set, LPCSTR queue, LPCSTR address);
// The tool's command line with "%L" (the selected driver code) and "%W" (the progress control's handle).
std::string ExpandToolCommand(const std::string &command, DWORD driver_code, HWND control);
int silenExec(LPCSTR command, LPCSTR folder);
// The setup program's language name: the row of that language, else the last row of its primary language.
LPCSTR MonitorLanguageName(const std::vector<MonitorLanguage> &table, LANGID lang);
// Polls the USB devices until there are some and every one the set accepts has its model text: true then;
// false when the USB library is missing or after `polls` looks `interval_ms` apart.
bool UsbDevicesConfigured(const ComponentSet &set, int polls, DWORD interval_ms);
void waitUSBinstallation(DrvMang &manager);
