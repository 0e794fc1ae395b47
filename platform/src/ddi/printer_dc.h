// The printer device behind a device context: GDI hands printer DCs here when it makes and deletes them.
#pragma once

#include <functional>

#include "winddi.h"

namespace qv::ddi {

// Opens the printer, loads its drivers and enables the device for `hdc`; false (last error set) when the
// printer or its graphics driver cannot be used.
bool attach_printer_device(HDC hdc, LPCWSTR printer, const DEVMODEW *pdm, bool info_only);
// Disables and unloads the device of `hdc`, if it has one.
void detach_printer_device(HDC hdc);
// On a banding surface the page's drawing is kept and played once per band with the band's origin; false
// when the DC draws straight to the surface (or is no printer DC).
bool journal_drawing(HDC hdc, std::function<void(POINTL band_origin)> draw);
// GetDeviceCaps on a printer DC, answered from the driver's GDIINFO; false for other DCs.
bool printer_device_cap(HDC hdc, int index, int &value);

}  // namespace qv::ddi
