// The driver job id: the host adapter's address (12 hexadecimal digits) and the time stamp, which the device and
// the notification library use to tie a job to its user. The UI driver makes it at STARTDOC, the PostScript
// plug-in at the beginning of the stream.
#pragma once

#include <windows.h>

#include <string>

inline constexpr size_t kDriverJobIdBytes = 27;  // 26 characters and the terminator

// The first adapter's address (adapters in sorted order) through NetBIOS adapter status; FALSE when netapi32.dll
// or an answer is missing.
BOOL GetHostMacAddressText(CHAR (&out)[13]);
// The time stamp of a given system time: month, day, hour, minute, second (two digits each), milliseconds (four).
void FormatTimeStamp(const SYSTEMTIME &t, CHAR (&out)[15]);
// The stamp of the current system time; FALSE when the system's time calls cannot be reached.
BOOL GetTimeStampText(CHAR (&out)[15]);
// Address and stamp: when netapi32.dll is already loaded in the process, or the address cannot be read, the
// address part is "ACDE48" and six random hexadecimal digits. False (and `out` empty) without a time stamp or
// random bytes.
bool MakeDriverJobIdText(CHAR (&out)[kDriverJobIdBytes]);
// Calls `BdcSetNotifyPrint` of the library at `libraryPath` with the job id and the printer's name (level 1,
// ANSI); nothing when the library or its entry point is missing.
void CallPrintNotification(HANDLE printer, LPCSTR jobId, const std::u16string &libraryPath);
