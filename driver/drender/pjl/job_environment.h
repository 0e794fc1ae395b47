// The job's environment: the registry hive of the user the render core works for (by the SID of the
// thread's or process's token), the printer name that user's settings lie under, one item of the printer's
// spooler information, and the user's stored device-option block.
#pragma once

#include <windows.h>

constexpr DWORD kJobPrinterNameChars = 260;

// The SID text of the token's user: 0; ERROR_INSUFFICIENT_BUFFER when `buffer` is none or too small;
// ERROR_INVALID_PARAMETER without `size`. `size` (characters) comes back as the text's length plus one
// whenever the text was had.
DWORD GetTokenSidString(HANDLE token, WCHAR *buffer, DWORD *size);
// Opens (with `create`, creates) HKEY_USERS\<caller's SID>[\<subKey>] with full access; HKEY_CURRENT_USER
// when no token or SID can be had. A registry error code.
LONG OpenTokenUserKey(BOOL create, const WCHAR *subKey, HKEY *key);
// The same; the job does not change the result.
LONG OpenJobUserKey(HANDLE printer, DWORD jobId, BOOL create, const WCHAR *subKey, HKEY *key);

// The name the user's settings lie under. A job from another computer than this one gets this computer's
// name as the server prefix.
DWORD ResolveJobPrinterName(const WCHAR *printer, const WCHAR *jobMachine, WCHAR out[kJobPrinterNameChars]);
DWORD ResolvePrinterNameForJob(const WCHAR *printer, HANDLE hPrinter, DWORD jobId, WCHAR out[kJobPrinterNameChars]);

// Selectors of GetPrinterInfoItem: items of the spooler's level-2 printer information.
enum PrinterInfoSelector : int {
  kPrinterInfoDriverName = 0,
  kPrinterInfoPrintProcessor = 4,
  kPrinterInfoDevMode = 10,
  kPrinterInfoDriverName2 = 11,
  kPrinterInfoPortName = 12,
  kPrinterInfoAttributes = 13,
  kPrinterInfoPrinterName = 14,
};
// Clears the buffer and fills it with the item: texts cut to the buffer and terminated, the DEVMODE's
// public and private parts (at most the buffer), the attributes into 4 bytes or more. FALSE otherwise.
BOOL GetPrinterInfoItem(HANDLE printer, HANDLE unused, void *buffer, DWORD size, int selector);

constexpr DWORD kUserDeviceOptionBlockSize = 972;
// The value "QA521149_HKCU" of the open key (at most 972 bytes) over the start of `block`; FALSE and the
// block untouched when it cannot be read.
BOOL ReadUserDeviceOptionBlock(BYTE block[kUserDeviceOptionBlockSize], HKEY key);
