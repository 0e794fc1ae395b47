// Text of the job header's values: UTF-16 turned into UTF-8 or the ANSI code page in bounded buffers, and
// the job's user and host names. Every value here may come from a user, a document or a device, so each
// conversion also makes the text safe inside one PJL line: it can neither end the line nor close a quoted
// value (qv::render::MakePjlValueSafe: controls and DEL become blanks, a double quote an apostrophe;
// no byte of a multi-byte UTF-8 or DBCS character is among them).
#pragma once

#include <windows.h>

#include <cstddef>

#include "devmode.h"

constexpr DWORD kJobUserNameChars = 260;

// Converts `count` characters (-1: up to the terminator) with code page `codePage` into `room` bytes,
// zero-filled first: at most room - 1 bytes of text, so the value is always terminated, and made safe with
// MakePjlValueSafe. 1; 0 only when the working buffer cannot be allocated. A failed conversion leaves the
// output empty.
int WideToCodePage(const WCHAR *text, int count, char *out, size_t room, UINT codePage);
// The conversion itself, without the PJL safety: the length of the text written (at most room - 1, the
// output zero-filled first). `no_memory` reports a working buffer that could not be had.
size_t WideToCodePageBytes(const WCHAR *text, int count, char *out, size_t room, UINT codePage, bool *no_memory);
// Text of the print stream (font names, resident-font codes): code page -1 is the ANSI code page; returns
// the length written, the output always terminated and empty when the conversion fails.
int WideToCodePageText(const WCHAR *text, int count, char *out, size_t room, int codePage);
// ANSI bytes to UTF-16 into `room` bytes (room / 2 characters, the last always 0); the characters written.
int AnsiToWideText(const char *text, int count, WCHAR *out, size_t room);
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

// The device-settings part of the working DEVMODE (DeviceSettingsBlock) holds the host name at byte 1185,
// in the part after the device-option block.
constexpr DWORD kDeviceSettingsHostNameAt = 1185;
constexpr DWORD kDeviceSettingsHostNameChars = 17;
static_assert(kDeviceSettingsHostNameAt >= offsetof(DeviceSettingsBlock, reserved1104) &&
              kDeviceSettingsHostNameAt + kDeviceSettingsHostNameChars * sizeof(WCHAR) <= kDeviceSettingsSize);
// The host-name field converted as GetUserNameText does (kind 1 UTF-8, 2 ANSI): 1, with an empty field
// leaving the output untouched; 0 for other kinds or no record.
int GetHostNameText(const BYTE *deviceSettings, size_t room, char *out, int kind);
