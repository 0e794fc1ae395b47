// The Initialize page's details: the access number and e-mail address checks and the Email Setting dialog.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

constexpr int kEmailSettingTemplate = 159;

// Empty, or four characters whose decimal number is 2 to 9999 (a text that is no number counts as 0).
bool IsValidAccessNumber(std::string_view number);
// Empty, or exactly one at sign that is neither the first nor the last character; walked in the ANSI code page,
// a double-byte character counting as one.
bool IsValidEmailAddress(const std::u16string &address);

INT_PTR CALLBACK EmailSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
