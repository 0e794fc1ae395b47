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

// The middle server's control information made current for the session's capability: the cached copy when
// its RenewalFlag is the capability's id, else fetched and stored; new control information raises UpdateCount
// (0x7FFFFFFE wraps to 1) and drops the stored interim answers (ResetFlag 1).
enum class ControlInfoRefresh { Current, NotCurrent, NoMemory };
ControlInfoRefresh RefreshControlInfo(LinkApiSession *session, HANDLE printer);
DWORD NextUpdateCount(DWORD count);

// A session with configuration and capability (through `cache` when given), or null.
LinkApiSession *OpenSession(HANDLE printer, const char *address, LinkApiCache *cache, int updateMode);

}  // namespace qv::devlink
