// Copy Protect Edit (template 2124): the print items (page 2126) and the composite method (page 2145) on two
// tab pages, each page a setting dialog of its own that stores on every change. A page is checked when it is
// left and at OK; Cancel gives back the block the editor found.
#pragma once

#include <windows.h>

#include <string>

#include "oemdev.h"
#include "sheet_context.h"

constexpr int kCopyProtectEditorTemplate = 2124, kCopyProtectItemTemplate = 2126,
              kCopyProtectPatternTemplate = 2145, kCopyProtectReducedPatternTemplate = 192, kCpDensityTemplate = 2090, kSsDensityTemplate = 2103;
// The copy-guard editor of models with copy-guard kinds (215): its print-item page (213), its detail page (214)
// and the detail page's colour and density (216).
constexpr int kCopyGuardEditorTemplate = 215, kCopyGuardTypeTemplate = 213, kCopyGuardDetailTemplate = 214,
              kCseDensityTemplate = 216;
// The editor's messages to a page: leave (check and store; a nonzero answer refuses), show (refill; lParam 1
// re-shows without refilling the lists). The copy-guard editor's pages are left with their own message.
constexpr UINT kCpePageLeave = WM_APP + 1000, kCpePageShow = WM_APP + 1001, kCsePageLeave = WM_APP + 1002;

INT_PTR CALLBACK CopyProtectEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopyProtectItemPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopyProtectPatternPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog type 2's composite page (192): the copy-protect settings without method, pattern and stamp.
INT_PTR CALLBACK CopyProtectReducedPatternPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The colour and density of the copy-protect pattern (2090, with its contrast) and of the stamp (2103), each
// with a restore point of its own.
INT_PTR CALLBACK CpeCpColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PspCAdjustDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

INT_PTR CALLBACK CopyProtect2EditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopyProtect2TypePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopyProtect2DetailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CseCpColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The stored copy-guard password, deciphered (empty when none is stored or it does not decipher).
std::u16string DecryptCopyProtectPassword(HANDLE printer, const OEMDEV &block);
// While set, the copy-guard editor starts in its password edit (the page asks for a password it lacks).
void SetCopyGuardPasswordPrompt(const SheetContext *ctx, bool on);
bool CopyGuardPasswordPrompt(const SheetContext *ctx);
