// The uninstall run: the marked drivers' queues (their settings saved first in an update), their ports, the
// drivers for this and other systems with the files their description files list, and the traces their USB
// devices left; plus the settings list an update restores and the update's driver steps.
#pragma once
#include <aclapi.h>

#include <string>
#include <vector>

#include "windows.h"

class DrvMang;

// The update's settings list in the backup folder.
inline constexpr const char *kUpdateSettingsList = "UPIINFO.DAT";

// 1 when the run started on its own thread; the backup folder is taken as it is now.
int StartUninstallThread(DrvMang &manager, HWND window);
DWORD WINAPI UninstallThread(LPVOID run);
// The queue's settings into "UPI<time><n>.ini" beside the list, and the queue in the list: 1, else 0 and the
// list unchanged.
int ExportPrinterSettings(LPCSTR list_file, LPCSTR printer);
void ImportAllPrinterSettings(LPCSTR list_file);
// The listed queues and their settings files in list order (what ImportAllPrinterSettings walks).
std::vector<std::pair<std::string, std::string>> ReadPrinterSettingsList(LPCSTR list_file);
int ReinstallDriverForUpdate(HWND window, UINT message, DrvMang &manager, DWORD os_type, int index);
void DeleteOldOEMInf(DrvMang &manager);

// Closes a printer's queue window of the shell: only a window whose title is the printer name.
BOOL CALLBACK DeletePrinterDlg(HWND window, LPARAM printer_name);
// Removes the print functions of the device "USB\VID_v&PID_p" and the device itself; the number removed.
int RemoveUsbDevice(WORD vendor, WORD product);
// The device's registry keys in every control set; 1 when none is left.
int deletePnPreg(WORD vendor, WORD product);
// Adds full access for the administrators to a registry object's list; *previous (when given) receives the
// list it had, which RestoreAccess writes back.
int GrantFullAccess(LPCWSTR object, std::vector<BYTE> *previous);
void RestoreAccess(LPCWSTR object, const std::vector<BYTE> &previous);
// Empties the sub-key (which the caller then deletes): 1 when every key below it went.
int DeleteRegistryTree(HKEY parent, LPCWSTR sub_key);
// Whether a queue of one of the package's drivers prints to a port of that USB device (to any USB port when
// the USB library cannot tell the device's ports).
bool UsbDeviceInUse(const DrvMang &manager, WORD vendor, WORD product);
