// Taking away what an installation made: printers and connections, ports, one version of a driver, the
// driver's sub-folder and the files and registry entries its description file's [Uninstall] lists, the OEM
// INF copies; and the spooler service's stop and start around these steps.
#pragma once
#include <setupapi.h>

#include "windows.h"

// 0 when the printer or connection is gone, else the system error.
DWORD LTDeletePrinter(LPCSTR printer);
// Nonzero when the port was deleted; 0 when a local printer still prints to it or the spooler refused.
int LTDeletePort(LPCSTR port);
// Deletes the driver of the column's environment and version (its files stay): 0, the system error, or -1.
LONG LTDeletePrinterDriverEx(LPCSTR driver, LONG column);
// The driver's hardware-id sub-folder: [Uninstall]'s files deleted in it, the folder removed when no other
// installed driver shares it.
DWORD LTDeleteDriverFiles(LPCSTR unf_path, LPCSTR driver, DWORD os_type);
// [Uninstall] of the description file for a driver of `os_type`: its files (never one another installed
// driver lists), its registry directives only for the running system's own type, the OEM INF copies or store
// packages of the driver and of the description file's [Version] Provider. 1 when
// the file and the queue opened; *reboot 1 when files in use remain.
int LTuninstFromUnf(LPCSTR unf_path, DWORD os_type, int *reboot);
// Removes the OEM INF copies of the description file's driver.
void LTDeleteOldOEMInf(LPCSTR unf_path, DWORD os_type);
// The OEM INFs of a driver are those whose first model for the environment is the driver and whose provider is
// `provider` (null: the installed driver's provider; when none is known, no INF is the driver's).
BOOL DeleteDriverOEMInf(LPCSTR driver, LPCSTR environment, LONG column, LPCSTR provider = nullptr);
// Deletes the driver-store package each of the driver's OEM INFs was published from (Vista and later).
BOOL DeleteDriverStorePackage(LPCSTR driver, LPCSTR environment, LPCSTR provider = nullptr);
// The INF's [Version] Provider: 1, or 0 when it names none.
int GetInfProvider(LPCSTR inf_path, char *provider, DWORD size);
BOOL UninstDelUpperFolderFile(LPCSTR unf_path, LPCSTR environment, LONG column);
// The driver an OEM INF installs for the environment (the first model of its models section): 1 or 0.
int GetOemInfDriverName(LPCSTR inf_path, LPCSTR environment, char *name, DWORD size);
UINT CALLBACK LTuninstQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);

// The spooler service: 1 when it runs after the start, is stopped after the stop, runs now.
int ServiceStart();
int ServiceStop();
int IsSpoolerRunning();
