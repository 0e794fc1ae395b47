// The shell's ShellExecuteW. No program is started: each call is recorded (qv/shell_calls.h) and answered as
// the shell would for a URL or an existing file (42) or a missing one (SE_ERR_FNF).
#pragma once

#include "win/types.h"

#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

QVAPI HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                     LPCWSTR lpDirectory, INT nShowCmd);

// Printer commands of the shell: the printer's property sheet and its test page.
#define PRINTACTION_OPEN 0
#define PRINTACTION_PROPERTIES 1
#define PRINTACTION_NETINSTALL 2
#define PRINTACTION_NETINSTALLLINK 3
#define PRINTACTION_TESTPAGE 4
#define PRINTACTION_OPENNETPRN 5
#define PRINTACTION_DOCUMENTDEFAULTS 6
#define PRINTACTION_SERVERPROPERTIES 7
QVAPI BOOL WINAPI SHInvokePrinterCommandW(HWND hwnd, UINT uAction, LPCWSTR lpBuf1, LPCWSTR lpBuf2, BOOL fModal);
QVAPI BOOL WINAPI SHInvokePrinterCommandA(HWND hwnd, UINT uAction, LPCSTR lpBuf1, LPCSTR lpBuf2, BOOL fModal);
// printui.dll's command line: "/n <printer>" names the printer, "/k" prints its test page. 0 or an error code.
QVAPI DWORD WINAPI PrintUIEntryW(HWND hwnd, HINSTANCE hinst, LPCWSTR lpszCmdLine, int nCmdShow);
