// What stands in for the plug-and-play manager's announcements: a device library of a test (the media's USB
// library fixture) tells the windows that asked for it that a device of an interface class came or went.
#pragma once

#include <string_view>

#include "win/dbt.h"

namespace qv::devices {

// Sends WM_DEVICECHANGE with `event` (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE) and a device-interface
// record of `interface_class` and `path` to every window registered for that class (or for all classes), in
// registration order; the number of windows told. A destroyed window's registration is dropped.
QV_PLATFORM_API int announce_interface(WPARAM event, const GUID &interface_class, std::u16string_view path);

}  // namespace qv::devices
