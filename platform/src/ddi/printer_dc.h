// The printer device behind a device context: GDI hands printer DCs here when it makes and deletes them.
#pragma once

#include "winddi.h"

namespace qv::ddi {

// Opens the printer, loads its drivers and enables the device for `hdc`; false (last error set) when the
// printer or its graphics driver cannot be used.
bool attach_printer_device(HDC hdc, LPCWSTR printer, const DEVMODEW *pdm, bool info_only);
// Disables and unloads the device of `hdc`, if it has one.
void detach_printer_device(HDC hdc);

}  // namespace qv::ddi
