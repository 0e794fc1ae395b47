/*
 * Keeps one last-error code per thread, zero until first set.
 */
#include "win/errors.h"

namespace {
thread_local DWORD t_last_error = 0;
}

QVAPI DWORD WINAPI GetLastError(void) { return t_last_error; }
QVAPI void WINAPI SetLastError(DWORD code) { t_last_error = code; }
