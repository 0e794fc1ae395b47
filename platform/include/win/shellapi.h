// The shell's ShellExecuteW. No program is started: each call is recorded (qv/shell_calls.h) and answered as
// the shell would for a URL or an existing file (42) or a missing one (SE_ERR_FNF).
#pragma once

#include "win/types.h"

#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

QVAPI HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                     LPCWSTR lpDirectory, INT nShowCmd);
