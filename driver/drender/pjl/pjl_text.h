// Text of the job header's values: UTF-16 turned into UTF-8 or the ANSI code page in bounded buffers, and
// the job's user and host names. Every value here may come from a user, a document or a device, so each
// conversion also makes the text safe inside one PJL line: it can neither end the line nor close a quoted
// value (see SanitizePjlValue).
#pragma once

#include <windows.h>

#include <cstddef>

constexpr DWORD kJobUserNameChars = 260;

// Replaces every byte that could end a PJL line, close a quoted value or start a printer-language escape
// (CR, LF, the other C0 controls including ESC, DEL and '"') with a blank. `room` bytes at most; stops at
// the first NUL. Multi-byte UTF-8 and DBCS characters are left alone (none of their bytes is in that set).
void SanitizePjlValue(char *text, size_t room);

// Converts `count` characters (-1: up to the terminator) with code page `codePage` into `room` bytes,
// zero-filled first: at most room - 1 bytes of text, so the value is always terminated, and made safe with
// SanitizePjlValue. 1; 0 only when the working buffer cannot be allocated. A failed conversion leaves the
// output empty.
int WideToCodePage(const WCHAR *text, int count, char *out, size_t room, UINT codePage);
// The same with UTF-8 (1 also without memory, the output then empty). The cut at `room` counts bytes and
// may fall inside a character.
int WideToUtf8(const WCHAR *text, int count, char *out, size_t room);
// UTF-8 when `utf8`, else the system's ANSI code page; an empty text zero-fills the output. 1.
int WideToPjlText(const WCHAR *text, BOOL utf8, char *out, size_t room);

// The spooler job's owner (GetJobW level 2), at most 259 characters. FALSE when the job cannot be read or
// has no user name.
BOOL GetJobUserName(HANDLE printer, DWORD jobId, WCHAR out[kJobUserNameChars]);
// The calling thread's user name; "system" and "SYSTEM" (the spooler's own account) and an empty answer
// are replaced by the job's owner. 0 with the output untouched when no name can be had.
int GetUserNameUtf8(HANDLE printer, DWORD jobId, char *out, size_t room);
int GetUserNameAnsi(HANDLE printer, DWORD jobId, char *out, size_t room);
// kind 1 UTF-8, kind 2 ANSI, other kinds nothing. 1.
int GetUserNameText(HANDLE printer, char *out, size_t room, int kind, DWORD jobId);

// The device-settings part of the working DEVMODE (1248 bytes) holds the host name at byte 1185.
constexpr DWORD kDeviceSettingsSize = 1248;
constexpr DWORD kDeviceSettingsHostNameAt = 1185;
constexpr DWORD kDeviceSettingsHostNameChars = 17;
// The host-name field converted as GetUserNameText does (kind 1 UTF-8, 2 ANSI): 1, with an empty field
// leaving the output untouched; 0 for other kinds or no record.
int GetHostNameText(const BYTE *deviceSettings, size_t room, char *out, int kind);
