// Whether a printer sits on a USB printer port: its port is one that a USBPRINT device of the machine's device
// tree names. The settings library and the render core's job header ask the same question.
#pragma once

#include <windows.h>

namespace qv::auth {

// The devices' "PortName" values under Enum\USBPRINT, compared without regard to case.
BOOL IsUsbPortName(const WCHAR *portName);
BOOL IsUsbPrinterPort(HANDLE printer);
// Status and attributes (level 2) and whether jobs wait in the queue.
BOOL GetPrinterStatusInfo(HANDLE printer, DWORD *status, DWORD *attributes, BOOL *hasJobs);

}  // namespace qv::auth
