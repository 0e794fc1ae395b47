// The Configure page of the printer sheet: the model's installable options and the values in force, asked of
// the device on Refresh (and at every visit with automatic acquisition), the device's encryption key, and the
// device's web page.
#pragma once

#include <windows.h>

#include <string>

#include "device_options.h"
#include "devmode.h"

constexpr int kConfigurePageId = 102;

namespace qv::printer {

// The page lists an option that has more than one value and a selection slot in the block (the block holds
// 64 slots; options past them are neither listed nor written).
bool IsListedDeviceOption(const DeviceOptionFeature &option);

// The device's web page for an address the device link resolved: "http://<IPv4>/", "http://[<IPv6>]/" with
// any zone dropped, or "http://<host name>/"; empty (nothing is opened) for any other text.
std::u16string DeviceWebPageUrl(const char *address);

// After input-tray option `changed` took its current value: an "Ena" value enables every numbered tray below
// it, any other value disables every one above it (OpInTrayUnit counts as tray 0). TRUE when a slot changed.
BOOL CascadeInputTrays(const DeviceOptionFeature *list, DeviceOptionBlock *block, const DeviceOptionFeature &changed);

// The widest shown option name in pixels as list 1078's tab stop in dialog units.
int OptionTabStop(int widestPixels, LONG dialogBaseUnits);

}  // namespace qv::printer

extern "C" QV_EXPORT INT_PTR WINAPI Prc_PrnDeviceOptionProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
