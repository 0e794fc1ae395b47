// The user authentication dialogs: User Setting (job name and secure-print password), Authentication /
// Department Setting (user and department, Verify against the device) and Authentication Server Setting, from
// a sheet or at print time without one. Each opening keeps its own state; Server Setting opened from the
// Authentication dialog edits the same block.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "auth_popup_args.h"
#include "devmode.h"
#include "linkapi_records.h"
#include "oemdev.h"
#include "password_text.h"
#include "option_item.h"
#include "sheet_context.h"

constexpr int kUserSettingTemplate = 131, kAuthDepartmentTemplate = 2171, kAuthServerTemplate = 2178;

// The warning for a password that could not be stored, the focus on its edit.
void WarnPasswordStore(HWND dialog, int editId, PasswordStore why);

// 0 no user authentication, 1 the device checks users, 2 an authentication server, 3 a middle server.
int GetDeviceAuthKind(const DeviceOptionBlock *options);
// The per-user AuthType for a device authentication kind.
DWORD AuthTypeForKind(int kind);

// The authentication server table (20 rows "Server01".."Server20", texts from the model's "ServerSetting"),
// with the device's names once applied. Process-wide.
struct ServerRow {
  OptionItem item;
  bool deviceNamed;
};
std::vector<ServerRow> ServerTable();
// The device's named servers over the table: entries in ascending order of number; an entry whose number is not
// above the last matched one is never used.
void ApplyDeviceServerNames(const qv::linkapi::AuthCapability &capability);
// Back to the model's texts without marks (tests).
void ResetServerTable();

INT_PTR CALLBACK UserSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// From a sheet: lParam is the sheet's context.
INT_PTR CALLBACK AuthDepartmentSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Opened by the Authentication dialog with its opening's record.
INT_PTR CALLBACK AuthServerSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

extern "C" QV_EXPORT INT_PTR WINAPI Popup_UserAuthenticDlg(AuthPopupArgs *args);

// The password edit stored into the block's field, or a warning with the focus on the edit (the block is then
// unchanged); the stored password shown in an edit; an edit's input rule.
bool StoreTypedPassword(HWND dialog, int editId, HANDLE printer, OEMDEV &block, const PasswordField &field);
void ShowStoredPassword(HWND dialog, int editId, HANDLE printer, const OEMDEV &block, const PasswordField &field);
bool InputRulePasses(HWND dialog, const void *ctx, int id, int limit);
