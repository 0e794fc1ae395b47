// Processes: starting programs with a Windows command line, waiting, exit codes, termination.
#pragma once
#include "win/threads.h"
#include "win/types.h"

#define DEBUG_PROCESS 0x00000001u
#define DEBUG_ONLY_THIS_PROCESS 0x00000002u
#define DETACHED_PROCESS 0x00000008u
// Asks for a fresh console and therefore contradicts DETACHED_PROCESS, which asks for none. Do not
// combine the two.
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
// Says that lpEnvironment points to wide characters. The parameter is untyped, so the flag is
// needed even with CreateProcessW; without it the block is taken as single-byte strings.
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define CREATE_DEFAULT_ERROR_MODE 0x04000000u
#define CREATE_NO_WINDOW 0x08000000u

// The STARTF bits say which STARTUPINFO fields count. wShowWindow is ignored without this bit, so
// a zero left in it is not read as SW_HIDE.
#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESIZE 0x00000002u
#define STARTF_USEPOSITION 0x00000004u
// Covers the three standard handles together, so set each of them even when only one is
// redirected. They must be inheritable and bInheritHandles must be true.
#define STARTF_USESTDHANDLES 0x00000100u
#ifndef SW_HIDE
// Only this name is tested by the guard, so another header that defines it first must supply the
// remaining SW values too.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#endif

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_CREATE_THREAD 0x0002u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_DUP_HANDLE 0x0040u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

typedef struct _STARTUPINFOW {
  // The caller stores the structure's size here and zeroes the remaining fields before setting
  // those it needs.
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;
// Padding after cb puts the pointers at 8, the eight DWORDs run from 32 to 64, and the two WORDs
// with 4 bytes of padding reach 72. The last four pointer-sized fields then end at 104.
static_assert(sizeof(STARTUPINFOW) == 104);

// Has the same size and offsets as the wide form, so a cast between the two goes unnoticed by the
// size checks while its strings are misread.
typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
static_assert(sizeof(STARTUPINFOA) == 104);

// A successful start gives the caller two open handles, and both need closing even if only the
// process is waited for. The ids are plain numbers that can be reused after the process ends.
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;
static_assert(sizeof(PROCESS_INFORMATION) == 24);

// lpCommandLine is not const because the call may modify the buffer, so pass a writable array and
// not a string literal. With a null lpApplicationName the program is taken from the first word of
// the command line, so quote a path that contains spaces.
QVAPI BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                 LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                 BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                 LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                 LPPROCESS_INFORMATION lpProcessInformation);
QVAPI BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                 LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                 BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                 LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                 LPPROCESS_INFORMATION lpProcessInformation);
// The running program's command line: what its parent passed to CreateProcess, else its path and arguments.
QVAPI LPWSTR WINAPI GetCommandLineW(void);
QVAPI LPSTR WINAPI GetCommandLineA(void);
// A running process reports 259, which a program could also return itself. Wait on the handle
// first to be certain that the code is final.
QVAPI BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
QVAPI BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
// Failure gives null, not INVALID_HANDLE_VALUE. The caller closes a handle it gets, which does not
// affect the process.
QVAPI HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
QVAPI void WINAPI ExitProcess(UINT uExitCode);
QVAPI DWORD WINAPI GetProcessId(HANDLE Process);
// nSize counts characters, not bytes: for a WCHAR array pass its element count.
QVAPI DWORD WINAPI GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
QVAPI DWORD WINAPI K32GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
