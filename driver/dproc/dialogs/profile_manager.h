// Color Profile Management: the host (218, or 219 for the two-tab variant) with one tab a list kind, and its
// page (126 with the device's profiles beside the driver's list, 2524 with the driver's list alone), which edits
// working copies of the sheet's printer-resident lists and stores them all at OK. And the settings library's
// procedure of the Color Setting dialogs, whose controls the device-data library's hook runs.
#pragma once

#include <windows.h>

#include "device_profiles.h"
#include "sheet_context.h"

constexpr int kProfileHostTemplate = 218;
constexpr int kProfileHost2Template = 219;
constexpr int kProfilePageTemplate = 126;
constexpr int kProfilePage2Template = 2524;

// Host to page (the page answers in DWLP_MSGRESULT).
constexpr UINT kProfileTabChanging = WM_APP + 1000;
constexpr UINT kProfileTabChanged = WM_APP + 1001;
constexpr UINT kProfileCheck = WM_APP + 1002;
constexpr UINT kProfileRefresh = WM_APP + 1003;
// The Color Setting dialog's own message after the manager's OK: the hook reads the lists again.
constexpr UINT kColorSettingRefill = WM_USER + 100;

INT_PTR CALLBACK ProfileManagementDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProfileManagementPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProfileManagementPage2DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the manager over `owner` for the model's variant; IDOK or IDCANCEL.
INT_PTR OpenProfileManagement(HWND owner, const SheetContext *ctx);
// The Color Setting dialog of the model's type for the page's host (the Quality page's custom colour
// setting); IDOK or IDCANCEL.
INT_PTR OpenColorSettingFromSheet(HWND page, const SheetContext *ctx);

// Where the page takes the device's profiles from: by default the LinkAPI record or SNMP as the model says;
// tests put their own (the page frees the answer with qv::profiles::FreeDeviceProfiles).
using DeviceProfileQuery = qv::profiles::DeviceProfileLists *(*)(HWND page, const SheetContext *ctx);
void SetDeviceProfileQuery(DeviceProfileQuery query);
