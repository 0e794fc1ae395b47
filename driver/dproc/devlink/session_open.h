// Opening a session to a device: configuration, access and capability, directly or through a cache, and what
// the stored control information is then worth.
#pragma once

#include <windows.h>

#include <string>

#include "linkapi_session.h"

namespace qv::devlink {

// How an open treats the cached middle-server control information: the caller says so, or the user's stored
// UpdateFlag does (kUpdateModeStored; 1 when it is missing). The value is only read, never set around an open.
inline constexpr int kUpdateModeStored = -1;
inline constexpr int kUpdateModeNone = 0;
inline constexpr int kUpdateModeWhenStale = 1;
inline constexpr int kUpdateModePrintStart = 2;

// A session with configuration and capability (through `cache` when given), or null.
LinkApiSession *OpenSession(HANDLE printer, const char *address, LinkApiCache *cache, int updateMode);

}  // namespace qv::devlink
