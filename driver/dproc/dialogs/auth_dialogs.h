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
#include "option_item.h"
#include "sheet_context.h"

constexpr int kUserSettingTemplate = 131, kAuthDepartmentTemplate = 2171, kAuthServerTemplate = 2178;

// A password field of the block: its bytes, their size, the 16-bit cipher length and how many characters the
// edit may give.
struct PasswordField {
  size_t at;
  size_t size;
  size_t lengthAt;
  size_t maxChars;
};
extern const PasswordField kSecurePrintPassword, kExpenseCodePassword, kUserPassword, kDepartmentPassword;

// The text converted to code page 1252 into a zeroed buffer of the field's size and enciphered there; the field
// gets the cipher and its length (0 and an all-zero field for an empty text). Refused, with the block unchanged,
// when a character has no 1252 form or no cipher that fits the field comes out: either way the password would
// be stored damaged or lost.
enum class PasswordStore { Stored, OutsideCodePage, NotEnciphered };
PasswordStore StorePasswordText(HANDLE printer, OEMDEV &block, const PasswordField &field, const std::u16string &text);
// The stored password deciphered and back from 1252; empty when none is stored.
std::u16string StoredPasswordText(HANDLE printer, const OEMDEV &block, const PasswordField &field);
// Whether every character of the text has a 1252 form.
bool FitsPasswordCodePage(const std::u16string &text);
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
