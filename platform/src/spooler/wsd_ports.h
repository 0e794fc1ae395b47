// Web-service device ports (monitor "WSD Port"): a port's configuration is its device id.
#pragma once

#include <string_view>

#include "state.h"

namespace qv::spooler {

inline constexpr std::u16string_view kWsdMonitor = u"WSD Port";

// The port's Xcv answers: "IPAddress" has nothing (size 0, as the real monitor answers for a device that is
// found by discovery) and "DeviceID" gives the device id as text.
DWORD wsd_port_command(const PortRecord &port, std::u16string_view cmd, PBYTE out, DWORD cb_out, PDWORD needed);

}  // namespace qv::spooler
