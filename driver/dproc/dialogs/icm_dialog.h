// ICM Setting (template 129): who manages colour for a job (the host system, the printer, the printer with its
// calibration) and the rendering intent, from the Quality page when colour matching is ICM.
#pragma once

#include <windows.h>

constexpr int kIcmSettingTemplate = 129;

INT_PTR CALLBACK IcmSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
