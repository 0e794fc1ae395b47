// Copy Protect Edit (template 2124): the print items (page 2126) and the composite method (page 2145) on two
// tab pages, each page a setting dialog of its own that stores on every change. A page is checked when it is
// left and at OK; Cancel gives back the block the editor found.
#pragma once

#include <windows.h>

constexpr int kCopyProtectEditorTemplate = 2124, kCopyProtectItemTemplate = 2126,
              kCopyProtectPatternTemplate = 2145, kCpDensityTemplate = 2090, kSsDensityTemplate = 2103;
// The editor's messages to a page: leave (check and store; a nonzero answer refuses), show (refill).
constexpr UINT kCpePageLeave = WM_APP + 1000, kCpePageShow = WM_APP + 1001;

INT_PTR CALLBACK CopyProtectEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopyProtectItemPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopyProtectPatternPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The colour and density of the copy-protect pattern (2090, with its contrast) and of the stamp (2103), each
// with a restore point of its own.
INT_PTR CALLBACK CpeCpColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PspCAdjustDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
