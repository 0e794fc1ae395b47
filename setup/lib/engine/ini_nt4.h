// The UTF-16-capable profile reader used in place of GetPrivateProfileStringW on NT 4.0: one loaded
// ORegManC per file, kept for the process.
#pragma once
#include "windows.h"

// The contract of GetPrivateProfileStringW for one section and key.
DWORD ReadIniStringNT4(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR out, DWORD size, LPCWSTR file);
// Releases and destroys every kept file (at program exit).
void ReleaseIniStringNT4Cache();
