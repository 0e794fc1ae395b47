// Driver installation from a printer INF: the models section for the target system, the model line for the
// port type, the DRIVER_INFO_6 and what else the printer creation needs, the files brought in through the
// driver store, and the registration with the spooler.
#pragma once
#include <setupapi.h>

#include "setuplib/lt_driver_data.h"
#include "windows.h"

// Parses, uploads and registers: 1 with *result the record (released when result is null), 0 on failure.
int InstallPrinterDriverFromInf(LPCSTR source_folder, LPCSTR inf_path, LPCSTR model_filter, LONG drv_os, LONG port_type,
                                DWORD *reboot_flags, DriverData **result, DWORD option);
// Parses only: no catalog, no file count, no copy, no registration.
int GetDriverData(LPCSTR inf_path, LPCSTR model_filter, LONG drv_os, LONG port_type, DriverData **result);
// The number of files the INF's install and needed sections copy.
LONG GetCopyFileCount(HINF inf, DriverData *data);
// The driver description from the open INF into the record: 1 or 0.
int getDriverData(HINF inf, DriverData *data);
// Registers the record's driver (and its language monitor when asked): 1 or 0. The option word is unused.
int AddPrinterDriver(DriverData *data, BOOL add_monitor, DWORD option);
// The per-driver sub-folder name for a hardware id: letters, digits, '.' and '_' kept, '-' and '/' become
// '_'; false for any other character, a name of ".", "..", "3" or "color", or an empty one.
bool MakeHardwareIdFolderName(const char *hardware_id, char *out, size_t size);
// Appends the INFs the install section's first Include line names (its field 1, split at commas).
void appendIncludedInfs(HINF inf, const char *section);
