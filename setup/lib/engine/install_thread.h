// The install thread's steps: the port monitor, the drivers, the queues with their update requests, the tools.
#pragma once
#include <string>

#include "engine/component_set.h"
#include "windows.h"

class DrvMang;

DWORD WINAPI threadInstallPrinters(LPVOID manager);
// A component's settings library: a bare file name in the driver directory; empty when the name is not one.
std::u16string DriverIfLibraryPath(const std::u16string &driver_if_path);
void SendUpdateRequests(const ComponentSet &set, LPCSTR queue, LPCSTR address);
// The tool's command line with "%L" (the selected driver code) and "%W" (the progress control's handle).
std::string ExpandToolCommand(const std::string &command, DWORD driver_code, HWND control);
int silenExec(LPCSTR command, LPCSTR folder);
