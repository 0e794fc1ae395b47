// Mono drivers: a driver whose name ends "Mono" prints everything in black.
#pragma once

#include <windows.h>

#include "oemdev.h"

// True when the printer's driver name ends with "Mono" (case-sensitive). The handle is used when given, else
// the printer is opened by name.
BOOL IsMonoDriver(HANDLE printer, LPCWSTR printerName);
// nColorMode 1 and the stamp, numbering, header and device-overlay colours in black.
void ForceMonoSettings(OEMDEV *block);
