// Exports of the settings library that read the model: the default input paper for the render core and the
// single display text for the UI driver's page titles.
#pragma once

#include <windows.h>

#include "vmd_file.h"

extern "C" {
// The locale's default paper key of the model in `file` (the caller's open model file; none: the library's own
// model), cut to capacity - 1 and terminated; returns the key's length plus 1.
QV_EXPORT DWORD WINAPI Prc_GetDefaultInPaperKey(LPSTR buffer, DWORD capacity, VmdFile *file);
// The text of `key` in `section` of QVPDRJ1D.VMD beside `module` into `dest` (291 characters); FALSE when the
// file, section or key is missing.
QV_EXPORT BOOL WINAPI SetDispStringSingle(HINSTANCE module, LPCSTR section, LPCSTR key, WCHAR *dest);
// A new per-printer key seed for a printer being set up, unless the model fixes its key.
QV_EXPORT void WINAPI SetUIAesKeyInfo(HANDLE printer);
}
