// The Initialize page's details: the access number and e-mail address checks, and its Attestation Setting
// (user type, name, password), Department Setting (name, password) and Email Setting dialogs.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

constexpr int kEmailSettingTemplate = 159, kAttestationSettingTemplate = 158, kDepartmentSettingTemplate = 160;

// Empty, or four characters whose decimal number is 2 to 9999 (a text that is no number counts as 0).
bool IsValidAccessNumber(std::string_view number);
// Empty, or exactly one at sign that is neither the first nor the last character; walked in the ANSI code page,
// a double-byte character counting as one.
bool IsValidEmailAddress(const std::u16string &address);

INT_PTR CALLBACK EmailSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// On the setting-dialog frame; lParam is the sheet's context.
INT_PTR CALLBACK AttestationSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DepartmentSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
