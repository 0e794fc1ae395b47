// What the job header needs of the device-configuration and authentication services before those are built:
// only whether the printer sits on a USB port (a user's stored device options are not used for a USB
// printer, whose options come from the local port instead).
#pragma once

#include <windows.h>

// TRUE when the printer's (first) port is a USB printer port ("USB" and digits, as "USB001").
BOOL IsUsbPrinterPort(HANDLE printer);
