// Acquisition Setting (template 154): whether the device's options are acquired automatically and which device
// is asked (the one behind the printer's port, or one named by address or printer name). Edits three fields of
// the sheet's device-option block; Cancel puts exactly those three back.
#pragma once

#include <windows.h>

#include "devmode.h"

constexpr int kAcquisitionTemplate = 154;

// The address behind the printer's port stored as printer data "IPAddress" (REG_SZ); FALSE when the port gives
// no address or the store is refused (nothing is written then).
BOOL StorePortAddressAsPrinterData(HANDLE printer, LPCWSTR printerName);
// The printer's default device-option block: printer data "DefaultDevOption" when it holds exactly 972 bytes,
// else the model's defaults.
DeviceOptionBlock ReadDefaultDeviceOptions(HANDLE printer);

INT_PTR CALLBACK AcquisitionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
