/*
 * Runs three dialogs: the job name and secure-print password of a user, the login and department
 * used for authentication, and the authentication server opened from the latter. The first goes
 * through SettingDialogProc; the other two keep an AuthDialogState in a window property and also
 * serve the print-time popup, which has no sheet. OK builds a copy of the settings block, stores
 * the passwords into it and assigns it back only when all were accepted. Which controls show or
 * respond follows the device's options and the model's switches. The server names live in one
 * locked table that a device's capability answer can rename.
 */
#include "auth_dialogs.h"

#include <htmlhelp.h>
#include <openssl/crypto.h>

#include <limits>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "auth_state.h"
#include "auth_store.h"
#include "cipher_settings.h"
#include "clip_test.h"
#include "device_refresh.h"
#include "dialog_functions.h"
#include "input_rules.h"
#include "linkapi_session.h"
#include "message_texts.h"
#include "oemdev_access.h"
#include "option_rows.h"
#include "page_common.h"
#include "page_frame.h"
#include "page_hints.h"
#include "password_cipher.h"
#include "setting_dialog.h"
#include "settings_helpers.h"
#include "sheet_ui_state.h"


namespace {

using qv::devlink::CurrentAuthModel;
using qv::devlink::LinkApiCache;

// Sent to the dialog's parent after a changed user type or an accepted Server Setting.
constexpr UINT kPageChanged = 1128;
constexpr int kHelp = 9;

// ---- block fields ----

BYTE *At(OEMDEV &b, size_t at) { return reinterpret_cast<BYTE *>(&b) + at; }
const BYTE *At(const OEMDEV &b, size_t at) { return reinterpret_cast<const BYTE *>(&b) + at; }

// The key must be one that ParseOEMDevKey knows, because its result is dereferenced unchecked. A
// field without a value reads as empty text.
std::u16string WideField(const OEMDEV &b, const char *key) {
  return GetOEMDevWide(b, *ParseOEMDevKey(key)).value_or(u"");
}
// At most `maxChars` characters of the text, the rest of the field zero.
void SetWideField(OEMDEV &b, const char *key, std::u16string text, size_t maxChars) {
  if (text.size() > maxChars) text.resize(maxChars);
  SetOEMDevWide(b, *ParseOEMDevKey(key), text);
}

// The reported length only sizes the buffer; the count actually copied sets the final size. A
// missing control gives empty text, and text beyond maxChars is cut.
std::u16string ItemText(HWND dialog, int id, size_t maxChars) {
  HWND c = GetDlgItem(dialog, id);
  const int length = c ? GetWindowTextLengthW(c) : 0;
  std::u16string text(size_t(std::max(length, 0)) + 1, u'\0');
  const int n = c ? GetWindowTextW(c, text.data(), int(text.size())) : 0;
  text.resize(size_t(std::max(n, 0)));
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

const ModelInfo *Model() { return CurrentAuthModel().model; }
// The switch is chosen by member pointer. Without a current model every switch reads as off.
bool Switch(LONG ModelInfo::*field) {
  const ModelInfo *m = Model();
  return m && m->*field;
}

bool OptionIs(const DeviceOptionBlock *o, const char *option, const char *value) {
  return o && IsDeviceOptionValue(qv::devlink::SelectionsOf(o), CurrentAuthModel().deviceOptions, option, value);
}
// Any value other than the disabled one counts as on; a missing option block counts as off.
bool AccountTrackOn(const DeviceOptionBlock *o) {
  return o && !OptionIs(o, "DevAccountTrack", "DevAccountTrack_Dis");
}
// Both answers are needed, since having just one of them does not make the device ready for a
// login check.
bool CacheReady(const LinkApiCache *cache) {
  return cache && cache->configurationCached && cache->capabilityCached;
}

// Enabling keeps a hidden control hidden and disabled; hiding disables.
void Enable(HWND dialog, int id, bool on) { EnableShownControl(dialog, id, on); }
void Hide(HWND dialog, int id) { ShowDlgItem(dialog, id, FALSE); }

void WarnPassword(HWND dialog, int editId, PasswordStore why) {
  // The password is kept in the Western European code page the device expects, enciphered within its field;
  // anything else would be stored damaged or lost.
  std::u16string text = MessageText(2);
  text += why == PasswordStore::NotEnciphered ? u"\nThe password could not be stored. Use a shorter password."
                                        : u"\nThe password may use only Western European letters, digits and symbols.";
  MessageBoxW(dialog, text.c_str(), MessageText(1).c_str(), MB_OK | MB_ICONWARNING);
  FocusDialogControl(dialog, editId);
}

// Every password edit of a dialog stored into `block`, or the first that cannot be warned about (the block is
// then left as the caller's copy had it).
struct PasswordEdit {
  int editId;
  // Gives the place and size of the password in the block and the most characters the edit may
  // supply.
  const PasswordField *field;
};
// Edits are stored in list order and the first refusal stops the loop, with the earlier ones
// already written to `block`. That is why UserAccept, StoreAuthEdits and ServerAccept pass a copy
// and assign it only on true.
bool StorePasswordEdits(HWND dialog, HANDLE printer, OEMDEV &block, std::initializer_list<PasswordEdit> edits) {
  for (const PasswordEdit &e : edits) {
    std::u16string text = ItemText(dialog, e.editId, e.field->maxChars);
    const PasswordStore r = StorePasswordText(printer, block, *e.field, text);
    // Wiped before the result is looked at, so the typed text is cleared on both the stored and
    // the refused path.
    OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
    if (r != PasswordStore::Stored) {
      WarnPassword(dialog, e.editId, r);
      return false;
    }
  }
  return true;
}

// The readable password exists here just long enough to be handed to the edit control, then its
// buffer is overwritten.
void ShowPassword(HWND dialog, int editId, HANDLE printer, const OEMDEV &block, const PasswordField &field) {
  std::u16string text = StoredPasswordText(printer, block, field);
  SetDlgItemTextW(dialog, editId, text.c_str());
  OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
}

bool RulePasses(HWND dialog, const void *ctx, int id, int limit) {
  return InputRuleOnChange(dialog, ctx, id, 0, kUnitPlain, kUnitPlain, limit) != 0;
}

// ---- User Setting ----

constexpr int kJobNameLabel = 1413, kJobAuto = 1414, kJobCustom = 1416, kJobName = 1417, kPasswordLabel = 1420,
              kJobPassword = 2027, kDigits = 1422, kHidePassword = 1418, kLoginUser = 1088;
constexpr int kUserReadOnly[] = {1413, 1414, 1416, 1420, 2027, 1422, 1418, 1032, 0};
constexpr HelpIdPair kUserHelp[] = {{1085, 1295}, {1413, 1300}, {1414, 1300}, {1416, 1300}, {1417, 1300},
                                    {1420, 1310}, {2027, 1310}, {1422, 1310}, {1418, 1320}, {1032, 9510},
                                    {1015, DWORD(-1)}, {1016, DWORD(-1)}, {1069, DWORD(-1)}, {0, 0}};
// Used as a flag: the property's value is 1, not a pointer, so nothing has to be freed when it is
// removed.
constexpr const char16_t *kPasswordOnProperty = u"QvUserSettingPasswordOn";
constexpr DWORD kOutputMethodOpened = 0x8;  // the Basics page opened the dialog for output method 3

std::vector<DisplayStringRow> UserStrings() {
  return {DialogStringRow(131, "Dlg_UserSetting"), DialogStringRow(1085, "UserName"),
          DialogStringRow(1413, "JobName"),         DialogStringRow(1414, "JobNameAuto"),
          DialogStringRow(1416, "JobNameCustom"),   DialogStringRow(1420, "Password"),
          DialogStringRow(1422, "PasswordDigits"),  DialogStringRow(1418, "HidePassword")};
}

bool OpenedForOutputMethod(const SheetContext *ctx) {
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (!ui) return false;
  LONG flags;
  // The flags are copied as raw bytes and tested as unsigned bits: 0x9 & 0x8 leaves 8 and counts
  // as opened for the output method, while 0x7 leaves 0 and does not.
  std::memcpy(&flags, &ui->authenticationFlags, sizeof flags);
  return (DWORD(flags) & kOutputMethodOpened) != 0;
}

// The order matters: the first steps set whole groups, and the later ones only switch controls
// off. The job name edit therefore ends up disabled in automatic mode, and a sheet that may not be
// edited has the last word over its listed controls.
void UserEnableStates(HWND dialog, const SheetContext *ctx) {
  const OEMDEV *b = DialogBlock(dialog);
  if (!b) return;
  const bool forOutput = OpenedForOutputMethod(ctx);
  for (int id : {kJobNameLabel, kJobAuto, kJobCustom, kJobName}) Enable(dialog, id, !forOutput);
  if (GetPropW(dialog, reinterpret_cast<LPCWSTR>(kPasswordOnProperty)))
    for (int id : {kPasswordLabel, kJobPassword, kDigits, kHidePassword}) Enable(dialog, id, true);
  if (!forOutput && b->nJobNameMode != 1) Enable(dialog, kJobName, false);
  if (!IsSettingsEditable(ctx))
    for (const int *id = kUserReadOnly; *id; ++id) EnableWindow(GetDlgItem(dialog, *id), FALSE);
}

// A character of 0 removes the mask. Afterwards the focus rests on the hide check box.
void ShowPasswordChar(HWND dialog, bool hidden) {
  SendDlgItemMessageW(dialog, kJobPassword, EM_SETPASSWORDCHAR, hidden ? '*' : 0, 0);
  // Through the edit and back so it repaints.
  SetFocus(GetDlgItem(dialog, kJobPassword));
  SetFocus(GetDlgItem(dialog, kHidePassword));
}

void UserFill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = DialogBlock(dialog);
  if (!b) return;
  // Whether the password edit is usable is decided once, by the start-up's constraint pass.
  if (!GetPropW(dialog, u"QvUserSettingFilled")) {
    // The property is set on the first fill, so a later one, as after restoring defaults, does not
    // mistake a state set by UserEnableStates for the constraints' decision.
    SetPropW(dialog, u"QvUserSettingFilled", HANDLE(1));
    if (IsWindowEnabled(GetDlgItem(dialog, kJobPassword)))
      SetPropW(dialog, reinterpret_cast<LPCWSTR>(kPasswordOnProperty), HANDLE(1));
  }
  LimitEditByRule(dialog, ctx, kJobName, 64);
  LimitEditByRule(dialog, ctx, kJobPassword, 4);
  // A mode other than 0 or 1 leaves both radio buttons untouched.
  if (b->nJobNameMode == 0 || b->nJobNameMode == 1) {
    CheckDlgButton(dialog, kJobAuto, b->nJobNameMode == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kJobCustom, b->nJobNameMode == 1 ? BST_CHECKED : BST_UNCHECKED);
  }
  SetDlgItemTextW(dialog, kJobName, WideField(*b, "szJobName").c_str());
  ShowPassword(dialog, kJobPassword, GetSheetPrinter(ctx), *b, kSecurePrintPassword);
  CheckDlgButton(dialog, kHidePassword, b->bHidePassword ? BST_CHECKED : BST_UNCHECKED);
  ShowPasswordChar(dialog, b->bHidePassword != 0);
  WCHAR user[261] = {};
  DWORD size = 261;
  GetUserNameW(user, &size);
  // The login name is cut to 80 characters for display. UserAccept does not read it back, so it
  // does not reach the block from here.
  user[80] = 0;
  SetDlgItemTextW(dialog, kLoginUser, user);
  UserEnableStates(dialog, ctx);
}

void UserDefaults(HWND, OEMDEV &work, const OEMDEV &defaults) {
  work.nJobNameMode = defaults.nJobNameMode;
  SetWideField(work, "szJobName", WideField(defaults, "szJobName"), 64);
  // The password is copied as the field's raw bytes, without being deciphered, and its length must
  // travel with it so that the two still belong together.
  std::memcpy(At(work, kSecurePrintPassword.at), At(defaults, kSecurePrintPassword.at), kSecurePrintPassword.size);
  work.nSecurePrintPassLen = defaults.nSecurePrintPassLen;
  work.bHidePassword = defaults.bHidePassword;
}

// Checks run before anything is stored, so a refusal leaves the block as it was. The name is
// checked just in custom mode but stored in both, so a name typed earlier survives a switch to
// automatic.
bool UserAccept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = DialogBlock(dialog);
  if (!b) return true;
  const BYTE mode = IsDlgButtonChecked(dialog, kJobAuto) == BST_CHECKED ? 0 : 1;
  const std::u16string name = ItemText(dialog, kJobName, 64);
  if (mode == 1) {
    if (!RulePasses(dialog, ctx, kJobName, 64)) return false;
    if (name.empty()) {
      const std::u16string text = MessageText(3) + MessageText(156);
      MessageBoxW(dialog, text.c_str(), MessageText(1).c_str(), MB_OK | MB_ICONWARNING);
      FocusDialogControl(dialog, kJobName);
      return false;
    }
  }
  // An empty password passes unless the output method is 3, where the rule is applied in any case.
  // The limit of 72 does not matter here, as only emptiness is asked.
  const bool typed = !ItemText(dialog, kJobPassword, 72).empty();
  if ((b->nOutputMethod == 3 || typed) && !RulePasses(dialog, ctx, kJobPassword, 4)) return false;
  // All edits go into this copy; the block is replaced in one assignment once the password has
  // been accepted.
  OEMDEV next = *b;
  next.nJobNameMode = mode;
  SetWideField(next, "szJobName", name, 64);
  if (!StorePasswordEdits(dialog, GetSheetPrinter(ctx), next, {{kJobPassword, &kSecurePrintPassword}})) return false;
  next.bHidePassword = IsDlgButtonChecked(dialog, kHidePassword) == BST_CHECKED;
  *b = next;
  // The copy holds the password field too, so its memory is overwritten before it goes out of
  // scope.
  OPENSSL_cleanse(&next, sizeof next);
  return true;
}

INT_PTR UserCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = DialogBlock(dialog);
  if (!b) return -1;
  switch (id) {
    case kJobAuto:
    case kJobCustom: {
      if (code != BN_CLICKED) return 0;
      const LONG mode = IsDlgButtonChecked(dialog, kJobAuto) == BST_CHECKED ? 0 : 1;
      // The lambda shows the block's value again, for the case that the change is not kept. The
      // enable states are then taken from whatever value the block ended up with.
      RunDialogChange(dialog, id, Field(b->nJobNameMode), mode, [&] {
        CheckDlgButton(dialog, kJobAuto, b->nJobNameMode == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kJobCustom, b->nJobNameMode == 1 ? BST_CHECKED : BST_UNCHECKED);
      });
      UserEnableStates(dialog, ctx);
      return TRUE;
    }
    case kHidePassword: {
      if (code != BN_CLICKED) return 0;
      const bool hidden = IsDlgButtonChecked(dialog, kHidePassword) == BST_CHECKED;
      // Done while the block still says hidden, and before the mask goes: unmasking empties the
      // edit instead of showing the password it held.
      if (b->bHidePassword == 1 && !hidden) SetDlgItemTextW(dialog, kJobPassword, u"");
      RunDialogChange(dialog, kHidePassword, Field(b->bHidePassword), hidden ? 1 : 0, [&] {
        CheckDlgButton(dialog, kHidePassword, b->bHidePassword ? BST_CHECKED : BST_UNCHECKED);
      });
      ShowPasswordChar(dialog, b->bHidePassword != 0);
      UserEnableStates(dialog, ctx);
      return TRUE;
    }
    case kJobName:
    case kJobPassword:
      // The limits match those set in UserFill: 64 characters for the name and 4 for the password.
      if (code == EN_UPDATE) InputRuleOnUpdate(dialog, ctx, id, id == kJobName ? 64 : 4);
      return code == EN_UPDATE ? TRUE : 0;
  }
  return -1;
}

void UserDestroy(HWND dialog) {
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kPasswordOnProperty));
  RemovePropW(dialog, u"QvUserSettingFilled");
}

const SettingDialog kUserSetting = [] {
  SettingDialog d;
  d.templateId = kUserSettingTemplate;
  d.hookId = 131;
  d.hintId = 131;
  d.section = "Dlg_UserSetting";
  d.strings = &UserStrings;
  d.helpIds = kUserHelp;
  d.helpContext = 1290;
  d.readOnly = kUserReadOnly;
  d.stopIcons = true;
  d.fill = &UserFill;
  d.takeDefaults = &UserDefaults;
  d.accept = &UserAccept;
  d.command = &UserCommand;
  d.destroy = &UserDestroy;
  return d;
}();

// ---- the authentication dialogs' opening ----

// What one opening of the Authentication dialog works on; Server Setting opened from it shares it.
struct AuthOpening {
  // True when opened by Popup_UserAuthenticDlg. There is then no sheet, `ctx` stays null, and the
  // steps that need a sheet are skipped.
  bool printTime = false;
  const SheetContext *ctx = nullptr;
  // The caller's live block, not a copy. The opening holds borrowed pointers and frees none of
  // them.
  OEMDEV *settings = nullptr;
  DeviceOptionBlock *options = nullptr;
  HANDLE printer = nullptr;
  LinkApiCache *cache = nullptr;
};

// One per open dialog window: Attach makes it, the window property holds it, and Detach deletes it
// on WM_DESTROY.
struct AuthDialogState {
  AuthOpening opening;
  // The whole block as the dialog found it, passwords included, so Detach wipes it before deleting
  // the state.
  OEMDEV restore{};
  // Created just for dialogs on a sheet; null at print time.
  HWND tooltip = nullptr;
};

constexpr const char16_t *kStateProperty = u"QvAuthDialogState";

// Null before Attach and after Detach, so callers test it.
AuthDialogState *State(HWND dialog) {
  return static_cast<AuthDialogState *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty)));
}

// The opening is copied, but its pointers still lead to the same block. Server Setting therefore
// edits the same settings as the dialog below it while keeping a restore point of its own, taken
// when it opens.
AuthDialogState *Attach(HWND dialog, const AuthOpening &opening) {
  auto *s = new AuthDialogState;
  s->opening = opening;
  if (opening.settings) s->restore = *opening.settings;
  SetPropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty), s);
  // The frame's helpers and the constraint pass find the sheet (none at print time) there.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(opening.ctx));
  return s;
}

// Runs for each WM_DESTROY and does nothing when no state was attached. The property goes last, as
// State reads the pointer from it.
void Detach(HWND dialog) {
  AuthDialogState *s = State(dialog);
  if (!s) return;
  if (s->tooltip) DestroyWindow(s->tooltip);
  ForgetHintLayout(dialog);
  OPENSSL_cleanse(&s->restore, sizeof s->restore);
  delete s;
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty));
}

AuthOpening SheetOpening(const SheetContext *ctx) {
  AuthOpening o;
  o.ctx = ctx;
  o.settings = GetWorkOEMDev(ctx);
  o.options = GetSheetDeviceOptions(ctx);
  o.printer = GetSheetPrinter(ctx);
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (ui) {
    void *cache;
    // The cache pointer is kept in the sheet's state as raw bytes, so it is copied out instead of
    // being read as a pointer member.
    std::memcpy(&cache, &ui->linkApiCache, sizeof cache);
    o.cache = static_cast<LinkApiCache *>(cache);
  }
  return o;
}

AuthOpening PopupOpening(const AuthPopupArgs *args) {
  AuthOpening o;
  o.printTime = true;
  if (!args) return o;
  o.settings = args->settings;
  o.options = args->options;
  // The popup's caller passes the address of its printer handle, so one more dereference is
  // needed; a null address gives a null handle.
  o.printer = args->printer ? *args->printer : nullptr;
  o.cache = static_cast<LinkApiCache *>(args->cache);
  return o;
}

// The whole block goes back, not just this dialog's fields. Cancelling Authentication thus also
// undoes what Server Setting had accepted while it was open on top.
void CancelDialog(HWND dialog) {
  AuthDialogState *s = State(dialog);
  if (s && s->opening.settings) *s->opening.settings = s->restore;
  EndDialog(dialog, IDCANCEL);
}

void Help(HWND dialog, const SettingDialog &d, const AuthOpening &o) {
  // When the clip test is enabled, the help button runs it over the description's tables instead
  // of opening help. Each table ends at a zero control, and a null table is skipped.
  if (const DWORD mode = ClipTestEnabled(dialog, o.printer)) {
    ClipTestBanner(d.clipBanner, TRUE);
    for (const ClipTestRow *r = d.clipRows; r && r->control; ++r) ClipTestControl(dialog, r->control, r->kind, int(mode));
    for (const int *c = d.clipCombos; c && *c; ++c) ClipTestCombo(dialog, *c, u"ServerSetting Combo", 20, int(mode));
    ClipTestBanner(d.clipBanner, FALSE);
  } else {
    ShowContextHelp(dialog, HELP_CONTEXT, d.helpContext);
  }
}

// At print time there is no sheet to ask for permission, so the controls keep the states they were
// given.
void ReadOnly(HWND dialog, const AuthOpening &o, const int *ids) {
  if (o.printTime || IsSettingsEditable(o.ctx)) return;
  for (; *ids; ++ids) EnableWindow(GetDlgItem(dialog, *ids), FALSE);
}

// The texts are replaced in both cases. The stop icons and the tooltip are prepared just for a
// dialog on a sheet.
void StartTexts(HWND dialog, const SettingDialog &d, AuthDialogState &s) {
  ReplaceDlgDispStringRows(dialog, DialogDisplayStrings(d));
  if (s.opening.printTime) return;
  RecreateStopIconTooltips(dialog);
  s.tooltip = CreateTooltipWindow(dialog);
  StoreStopIconRects(dialog);
}

// Context help and the end of an opening, alike in both dialogs.
INT_PTR SharedAuthMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const HelpIdPair *help) {
  switch (message) {
    case WM_HELP: {
      const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
      if (info) ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, ULONG_PTR(help));
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, ULONG_PTR(help));
      return TRUE;
    case WM_DESTROY:
      // FALSE after the clean-up lets the dialog's default handling of the message go on.
      Detach(dialog);
      return FALSE;
  }
  return FALSE;
}

// ---- Authentication / Department Setting ----

constexpr int kUserGroup = 2172, kPublicUser = 1871, kRecordUser = 1872, kUserNameLabel = 1873, kUserName = 1874,
              kUserPassLabel = 2173, kUserPass = 2028, kServerButton = 2174, kDeptGroup = 2175, kDeptNameLabel = 1876,
              kDeptName = 1870, kDeptPassLabel = 2176, kDeptPass = 2029, kVerify = 2177;
// The Server Setting button (2174) is not listed, so a sheet that may not be edited can still open
// that dialog, which disables its own rows.
constexpr int kAuthReadOnly[] = {2172, 1871, 1872, 1873, 1874, 2173, 2028, 2175, 1876, 1870, 2176, 2029, 2177, 0};
constexpr HelpIdPair kAuthHelp[] = {{2171, 13002}, {2172, 13012}, {1871, 13100}, {1872, 13110}, {1873, 13120},
                                    {1874, 13120}, {2173, 13130}, {2028, 13130}, {2174, 13132}, {2175, 13032},
                                    {1876, 13150}, {1870, 13150}, {2176, 13160}, {2029, 13160}, {2177, 13180},
                                    {1069, DWORD(-1)}, {0, 0}};
constexpr ClipTestRow kAuthClip[] = {{2172, 3}, {1871, 2}, {1872, 2}, {1873, 1}, {2173, 1}, {1876, 1}, {2176, 1},
                                     {2174, 0}, {2177, 0}, {IDOK, 0}, {IDCANCEL, 0}, {kHelp, 0}, {2175, 3}, {0, 0}};

std::vector<DisplayStringRow> AuthStrings() {
  return {DialogStringRow(2171, "Dlg_AuthenticationSetting"), DialogStringRow(2172, "UserAuthentication_M"),
          DialogStringRow(1871, "PublicUser"),          DialogStringRow(1872, "RecipientUser"),
          DialogStringRow(1873, "RecipientUserName"),   DialogStringRow(2173, "RecipientPassword"),
          DialogStringRow(2174, "AuthenticationSVSetting"), DialogStringRow(2175, "AccountTrack_M"),
          DialogStringRow(1876, "DepartmentName"),      DialogStringRow(2176, "DepartmentPassword"),
          DialogStringRow(2177, "Verify")};
}

const SettingDialog kAuthDepartment = [] {
  SettingDialog d;
  d.templateId = kAuthDepartmentTemplate;
  d.hookId = 2171;
  d.hintId = 2171;
  d.section = "Dlg_AuthenticationSetting";
  d.strings = &AuthStrings;
  d.helpIds = kAuthHelp;
  d.helpContext = 13002;
  d.readOnly = kAuthReadOnly;
  d.clipRows = kAuthClip;
  d.clipBanner = u"User Authentication/Account Track Dialog";
  return d;
}();

// User rows need a kind other than 0 and a recorded user. Department rows need account tracking
// and, where users are checked, a recorded user as well: with tracking on, kind 0 enables them for
// either user type, while kind 1 with a public user disables them. It runs after each change of
// user type and after Server Setting closes.
void AuthEnableStates(HWND dialog, const AuthDialogState &s) {
  const OEMDEV *b = s.opening.settings;
  const int k = GetDeviceAuthKind(s.opening.options);
  const bool a = AccountTrackOn(s.opening.options);
  const bool recorded = b && b->nUserType == 1;
  for (int id : {kPublicUser, kRecordUser}) Enable(dialog, id, k != 0);
  for (int id : {kUserNameLabel, kUserName, kUserPassLabel, kUserPass}) Enable(dialog, id, k != 0 && recorded);
  // The server button is usable for kinds 2 and 3, and hidden on models without the setting.
  if (Switch(&ModelInfo::AuthenticationServerSetting)) Enable(dialog, kServerButton, k == 2 || k == 3);
  else Hide(dialog, kServerButton);
  for (int id : {kDeptNameLabel, kDeptName, kDeptPassLabel, kDeptPass}) Enable(dialog, id, a && (k == 0 || recorded));
  // Verifying needs both cached device answers and something to verify: a user login, a
  // department, or both.
  if (Switch(&ModelInfo::AuthenticationVerify)) Enable(dialog, kVerify, CacheReady(s.opening.cache) && (k != 0 || a));
  else Hide(dialog, kVerify);
  ReadOnly(dialog, s.opening, kAuthReadOnly);
}

void CheckUserType(HWND dialog, BYTE type) {
  CheckDlgButton(dialog, kPublicUser, type == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kRecordUser, type == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// The user rows up to the department-name label's height, keeping their sizes and left edges.
void MoveUserRowsUp(HWND dialog) {
  RECT dept{};
  GetWindowRect(GetDlgItem(dialog, kDeptNameLabel), &dept);
  // Starts at the largest LONG so that the first control found sets it; if it is still there
  // afterwards, no row exists and nothing is moved.
  LONG top = std::numeric_limits<LONG>::max();
  for (int id : {kUserNameLabel, kUserName, kUserPassLabel, kUserPass}) {
    RECT r{};
    if (GetWindowRect(GetDlgItem(dialog, id), &r)) top = std::min(top, r.top);
  }
  if (top == std::numeric_limits<LONG>::max()) return;
  // One shared offset keeps the rows' spacing. With the top row at 200 and the department label at
  // 170 it is 30, so a row at 225 moves to 195.
  const LONG up = top - dept.top;
  for (int id : {kUserNameLabel, kUserName, kUserPassLabel, kUserPass}) {
    HWND c = GetDlgItem(dialog, id);
    RECT r{};
    if (!c || !GetWindowRect(c, &r)) continue;
    POINT p{r.left, r.top - up};
    // GetWindowRect works in screen coordinates, but a child window is placed in those of its
    // parent.
    ScreenToClient(dialog, &p);
    SetWindowPos(c, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Hide(dialog, kPublicUser);
  Hide(dialog, kRecordUser);
}

// OK's checks (steps 1 and 2): the rules of the rows in use.
bool AuthChecksPass(HWND dialog, const AuthDialogState &s) {
  const int k = GetDeviceAuthKind(s.opening.options);
  const void *ctx = s.opening.ctx;
  const bool recorded = IsDlgButtonChecked(dialog, kRecordUser) == BST_CHECKED;
  if (recorded && k != 0 && (!RulePasses(dialog, ctx, kUserName, 80) || !RulePasses(dialog, ctx, kUserPass, 64)))
    return false;
  if (AccountTrackOn(s.opening.options) &&
      (!RulePasses(dialog, ctx, kDeptName, 12) || !RulePasses(dialog, ctx, kDeptPass, 8)))
    return false;
  return true;
}

// OK's stores (steps 3 and 4); false when a password cannot be stored (nothing changed).
bool StoreAuthEdits(HWND dialog, AuthDialogState &s) {
  OEMDEV *b = s.opening.settings;
  if (!b) return true;
  OEMDEV next = *b;
  // Anything but a checked public button counts as a recorded user, which also fits models where
  // both buttons are hidden.
  next.nUserType = IsDlgButtonChecked(dialog, kPublicUser) == BST_CHECKED ? 0 : 1;
  SetWideField(next, "szUserName", ItemText(dialog, kUserName, 80), 80);
  SetWideField(next, "szDepartmentName", ItemText(dialog, kDeptName, 12), 12);
  if (!StorePasswordEdits(dialog, s.opening.printer, next,
                          {{kUserPass, &kUserPassword}, {kDeptPass, &kDepartmentPassword}}))
    return false;
  *b = next;
  OPENSSL_cleanse(&next, sizeof next);
  return true;
}

// Texts and constraints come first, then the limits, the restore point, the values and the enable
// states. The groups a model lacks are hidden last. Steps that need a sheet are left out at print
// time.
INT_PTR AuthInit(HWND dialog, const AuthOpening &opening) {
  AuthDialogState &s = *Attach(dialog, opening);
  const AuthOpening &o = s.opening;
  // The device's kind is translated and written before the dialog is filled: kind 2 is written as
  // 2, but kind 0 as 1.
  if (o.printer) qv::auth::WriteAuthType(qv::auth::LibraryPlace(o.printer), AuthTypeForKind(GetDeviceAuthKind(o.options)));
  if (!o.printTime) ShowDialogHint(dialog, nullptr, 2171, FALSE);
  StartTexts(dialog, kAuthDepartment, s);
  if (o.printTime) {
    WCHAR driver[261] = {};
    if (o.printer) GetDriverName(o.printer, driver);
    driver[260] = 0;
    std::u16string caption = driver;
    caption += u" ";
    // The first row of the dialog's strings is its title, so the print-time caption reads as
    // driver name, space, title.
    caption += DialogDisplayStrings(kAuthDepartment)[0].szText;
    SetWindowTextW(dialog, caption.c_str());
  } else {
    RunDialogConstraints(dialog, 0);
    ShowDialogHint(dialog, o.ctx, 2171, FALSE);
  }
  LimitEditByRule(dialog, o.ctx, kUserName, 80);
  LimitEditByRule(dialog, o.ctx, kUserPass, 64);
  LimitEditByRule(dialog, o.ctx, kDeptName, 12);
  LimitEditByRule(dialog, o.ctx, kDeptPass, 8);
  // Taken again after the constraint pass, so Cancel does not undo what that pass may have set. It
  // must stay ahead of the forced user type below, which Cancel does take back.
  if (o.settings) s.restore = *o.settings;
  OEMDEV *b = o.settings;
  if (b && !Switch(&ModelInfo::PublicUserAuthentication)) {
    // A model without public users has just one valid type, so the block is corrected before the
    // radio buttons are set from it.
    b->nUserType = 1;
    MoveUserRowsUp(dialog);
  }
  if (b) {
    CheckUserType(dialog, b->nUserType);
    SetDlgItemTextW(dialog, kUserName, WideField(*b, "szUserName").c_str());
    SetDlgItemTextW(dialog, kDeptName, WideField(*b, "szDepartmentName").c_str());
    // At print time the passwords are typed again.
    if (!o.printTime) {
      ShowPassword(dialog, kUserPass, o.printer, *b, kUserPassword);
      ShowPassword(dialog, kDeptPass, o.printer, *b, kDepartmentPassword);
    }
  }
  AuthEnableStates(dialog, s);
  if (o.printTime) CenterOnDesktop(dialog);
  // Hidden after the enable states are set. Later calls of AuthEnableStates do not bring these
  // controls back, because Enable leaves a hidden control hidden.
  if (!Switch(&ModelInfo::UserAuthentication_M))
    for (int id : {kUserGroup, kPublicUser, kRecordUser, kUserNameLabel, kUserName, kUserPassLabel, kUserPass, kServerButton})
      Hide(dialog, id);
  if (!Switch(&ModelInfo::AccountTrackSetting_M))
    for (int id : {kDeptGroup, kDeptNameLabel, kDeptName, kDeptPassLabel, kDeptPass}) Hide(dialog, id);
  return TRUE;
}

void Verify(HWND dialog, AuthDialogState &s) {
  // The login check reads the settings block, so the typed values are stored first and stay there
  // after the check, until Cancel restores the block.
  if (!AuthChecksPass(dialog, s) || !StoreAuthEdits(dialog, s)) return;
  WCHAR error[260] = {};
  const LONG status = qv::devlink::VerifyDeviceLogin(dialog, s.opening.printer, s.opening.cache, s.opening.options,
                                                     s.opening.settings, error, FALSE);
  const WCHAR *text = GetAuthErrorMessage(status, error);
  // A status without a text gives the user no message at all.
  if (!text || !text[0]) return;
  const WCHAR *caption = GetAuthMessageById(8);
  MessageBoxW(GetActiveWindow(), text, caption ? caption : u"", MB_OK | MB_ICONINFORMATION);
}

INT_PTR AuthCommand(HWND dialog, WORD id, WORD code) {
  AuthDialogState *s = State(dialog);
  if (!s) return FALSE;
  OEMDEV *b = s->opening.settings;
  switch (id) {
    case kPublicUser:
    case kRecordUser: {
      if (code != BN_CLICKED || !b) return FALSE;
      const BYTE before = b->nUserType;
      const LONG type = IsDlgButtonChecked(dialog, kPublicUser) == BST_CHECKED ? 0 : 1;
      if (s->opening.printTime) {
        // Written directly, as there is no sheet for RunDialogChange to work with at print time.
        b->nUserType = BYTE(type);
      } else {
        RunDialogChange(dialog, id, Field(b->nUserType), type, [&] { CheckUserType(dialog, b->nUserType); });
      }
      // Compared with the value before the click, so the parent hears nothing when the change was
      // not kept.
      if (b->nUserType != before) SendMessageW(GetParent(dialog), kPageChanged, WPARAM(dialog), 0);
      AuthEnableStates(dialog, *s);
      return TRUE;
    }
    case kServerButton: {
      // The edits are stored before the nested dialog opens, because that dialog takes its restore
      // point from the block and replaces the whole block on OK. A password that cannot be stored
      // keeps it from opening.
      if (code != BN_CLICKED || !StoreAuthEdits(dialog, *s)) return TRUE;
      auto library = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
      // The nested dialog is modal, so the pointer to this opening stays valid for as long as it
      // is needed.
      if (MyDialogBox(library, dialog, kAuthServerTemplate, &AuthServerSettingDlgProc,
                      reinterpret_cast<LPARAM>(&s->opening)) == IDOK)
        SendMessageW(GetParent(dialog), kPageChanged, WPARAM(dialog), 0);
      AuthEnableStates(dialog, *s);
      return TRUE;
    }
    case kVerify:
      if (code == BN_CLICKED) Verify(dialog, *s);
      return TRUE;
    case kUserName:
    case kUserPass:
    case kDeptName:
    case kDeptPass:
      if (code != EN_UPDATE) return FALSE;
      InputRuleOnUpdate(dialog, s->opening.ctx, id,
                        id == kUserName ? 80 : id == kUserPass ? 64 : id == kDeptName ? 80 : 8);
      return TRUE;
    case IDOK:
      // A failed check or store still returns TRUE: the command is handled, but the dialog stays
      // open with the user's input.
      if (!AuthChecksPass(dialog, *s) || !StoreAuthEdits(dialog, *s)) return TRUE;
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      CancelDialog(dialog);
      return TRUE;
    case kHelp:
      if (code == BN_CLICKED) Help(dialog, kAuthDepartment, s->opening);
      return TRUE;
  }
  return FALSE;
}

// The opening counts just for WM_INITDIALOG. For other messages the callers pass an empty one, and
// the handlers take theirs from the attached state.
INT_PTR AuthProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const AuthOpening *opening) {
  switch (message) {
    case WM_INITDIALOG: return AuthInit(dialog, *opening);
    case WM_COMMAND: return AuthCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (item && item->CtlID == UINT(kHintIconId)) {
        DrawHintIcon(dialog, item);
        return TRUE;
      }
      return FALSE;
    }
  }
  return SharedAuthMessage(dialog, message, wParam, lParam, kAuthHelp);
}

INT_PTR CALLBACK AuthPopupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  AuthOpening opening;
  // lParam holds the arguments in WM_INITDIALOG alone; in other messages it means something else
  // and must not be read as a pointer to them.
  if (message == WM_INITDIALOG) opening = PopupOpening(reinterpret_cast<const AuthPopupArgs *>(lParam));
  return AuthProc(dialog, message, wParam, lParam, &opening);
}

// ---- Authentication Server Setting ----

constexpr int kServerLabel = 2179, kServerCombo = 2180, kTreeLabel = 2181, kTree = 2182, kExpenseLabel = 2183,
              kExpense = 2184, kExpensePassLabel = 2185, kExpensePass = 2186;
constexpr int kServerReadOnly[] = {2179, 2180, 2181, 2182, 2183, 2184, 2185, 2186, 0};
constexpr HelpIdPair kServerHelp[] = {{2178, 13200}, {2179, 13210}, {2180, 13210}, {2181, 13220}, {2182, 13220},
                                      {2183, 13230}, {2184, 13230}, {2185, 13240}, {2186, 13240},
                                      {1069, DWORD(-1)}, {0, 0}};
constexpr ClipTestRow kServerClip[] = {{2179, 1}, {2181, 1}, {2183, 1}, {2185, 1},
                                       {IDOK, 0}, {IDCANCEL, 0}, {kHelp, 0}, {0, 0}};
constexpr int kServerClipCombos[] = {2180, 0};

std::vector<DisplayStringRow> ServerStrings() {
  return {DialogStringRow(2178, "Dlg_AuthenticationSVSetting"), DialogStringRow(2179, "ServerSetting"),
          DialogStringRow(2181, "TreeDomainName"), DialogStringRow(2183, "ExpenseCode"),
          DialogStringRow(2185, "ExpenseCodePassword")};
}

const SettingDialog kAuthServer = [] {
  SettingDialog d;
  d.templateId = kAuthServerTemplate;
  d.hookId = 2178;
  d.section = "Dlg_AuthenticationSVSetting";
  d.strings = &ServerStrings;
  d.helpIds = kServerHelp;
  d.helpContext = 13200;
  d.readOnly = kServerReadOnly;
  d.clipRows = kServerClip;
  d.clipCombos = kServerClipCombos;
  d.clipBanner = u"User Authentication Server Settings Dialog";
  return d;
}();

// The server's number is kept as item data, because skipped rows make a list position differ from
// it. If no row has the chosen number, the combo box stays without a selection.
void FillServers(HWND dialog, SHORT chosen) {
  HWND combo = GetDlgItem(dialog, kServerCombo);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const ServerRow &r : ServerTable()) {
    std::u16string text(r.item.szText, std::char_traits<char16_t>::length(r.item.szText));
    // A server the device reported without a name is left out, while a row still carrying the
    // model's text is listed.
    if (r.deviceNamed && text.empty()) continue;
    // Cut before the star is added, so an entry has at most 48 characters and fits the
    // 64-character buffer of DrawServerItem.
    if (text.size() > 47) text.resize(47);
    if (r.deviceNamed) text = u"*" + text;
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // A negative answer means that the entry could not be added, so there is no position to attach
    // a number to.
    if (at < 0) continue;
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), r.item.head.nValue);
    if (r.item.head.nValue == chosen) SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
  }
}

INT_PTR ServerInit(HWND dialog, const AuthOpening *from) {
  AuthDialogState &s = *Attach(dialog, from ? *from : AuthOpening{});
  const AuthOpening &o = s.opening;
  // The device's names must be in the table before FillServers reads it. Without a cached
  // capability the table stays as it is.
  if (o.cache && o.cache->capabilityCached) {
    qv::linkapi::AuthCapability capability;
    std::memcpy(&capability, o.cache->capability, sizeof capability);
    ApplyDeviceServerNames(capability);
  }
  StartTexts(dialog, kAuthServer, s);
  if (!o.printTime) RunDialogConstraints(dialog, 0);
  LimitEditByRule(dialog, o.ctx, kTree, 80);
  LimitEditByRule(dialog, o.ctx, kExpense, 8);
  LimitEditByRule(dialog, o.ctx, kExpensePass, 8);
  OEMDEV *b = o.settings;
  if (b) {
    FillServers(dialog, b->nServerSetting);
    SetDlgItemTextW(dialog, kTree, WideField(*b, "szTreeDomainName").c_str());
    SetDlgItemTextW(dialog, kExpense, WideField(*b, "szExpenseCode").c_str());
    if (!o.printTime) ShowPassword(dialog, kExpensePass, o.printer, *b, kExpenseCodePassword);
  }
  // Same condition as kind 3 of GetDeviceAuthKind: the tree and expense rows are usable just for
  // this server type, on models with the interim setting.
  const bool middle = o.options && OptionIs(o.options, "DevUserAuthentication", "DevUserAuthentic_InterSV") &&
                      Switch(&ModelInfo::InterimAuthenticSetting);
  const struct {
    LONG ModelInfo::*sw;
    int label, edit;
  } rows[] = {{&ModelInfo::TreeDomainName, kTreeLabel, kTree},
              {&ModelInfo::ExpenseCode, kExpenseLabel, kExpense},
              {&ModelInfo::ExpenseCodePassword, kExpensePassLabel, kExpensePass}};
  // Each switch governs a label and its edit together: missing on the model hides both, otherwise
  // `middle` decides whether they respond.
  for (const auto &r : rows)
    for (int id : {r.label, r.edit}) {
      if (Switch(r.sw)) Enable(dialog, id, middle);
      else Hide(dialog, id);
    }
  ReadOnly(dialog, o, kServerReadOnly);
  return TRUE;
}

void DrawServerItem(const DRAWITEMSTRUCT *item) {
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // An item ID of -1 stands for a combo box without an item to draw; then only the focus rectangle
  // is considered.
  if (item->itemID != UINT(-1) && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    WCHAR text[64] = {};
    // CB_GETLBTEXT writes without a limit, so the length is checked first. A text of 64 or more
    // characters is drawn as empty.
    if (SendMessageW(item->hwndItem, CB_GETLBTEXTLEN, item->itemID, 0) < 64)
      SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT r = item->rcItem;
    r.left += 2;
    // DT_NOPREFIX shows an ampersand in a server name as it is instead of underlining the next
    // letter.
    DrawTextW(item->hDC, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  }
  // DrawFocusRect works by XOR, so a focus action draws the rectangle or removes the one already
  // there.
  if (item->itemAction & ODA_FOCUS || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawFocusRect(item->hDC, &item->rcItem);
}

bool ServerAccept(HWND dialog, AuthDialogState &s) {
  OEMDEV *b = s.opening.settings;
  if (!b) return true;
  OEMDEV next = *b;
  const LRESULT at = SendDlgItemMessageW(dialog, kServerCombo, CB_GETCURSEL, 0, 0);
  // Without a selection the stored server number is kept. Otherwise the number comes from the item
  // data set by FillServers, not from the list position.
  if (at >= 0) next.nServerSetting = SHORT(SendDlgItemMessageW(dialog, kServerCombo, CB_GETITEMDATA, WPARAM(at), 0));
  SetWideField(next, "szTreeDomainName", ItemText(dialog, kTree, 80), 80);
  SetWideField(next, "szExpenseCode", ItemText(dialog, kExpense, 8), 8);
  if (!StorePasswordEdits(dialog, s.opening.printer, next, {{kExpensePass, &kExpenseCodePassword}})) return false;
  *b = next;
  OPENSSL_cleanse(&next, sizeof next);
  return true;
}

}  // namespace

// ---- passwords ----

void WarnPasswordStore(HWND dialog, int editId, PasswordStore why) { WarnPassword(dialog, editId, why); }

// ---- device kinds ----

int GetDeviceAuthKind(const DeviceOptionBlock *options) {
  if (OptionIs(options, "DevUserAuthentication", "DevUserAuthentic_Engin")) return 1;
  if (OptionIs(options, "DevUserAuthentication", "DevUserAuthentic_GeneralSV")) return 2;
  // A device set to this server type on a model without the interim setting falls through to 0 and
  // is treated as not checking users. A null option block gives 0 as well.
  if (OptionIs(options, "DevUserAuthentication", "DevUserAuthentic_InterSV") &&
      Switch(&ModelInfo::InterimAuthenticSetting))
    return 3;
  return 0;
}

// The stored type numbers differ from the kinds: 0 becomes 1, 1 becomes 3, 2 stays 2 and 3 becomes
// 0. Both numberings must change together.
DWORD AuthTypeForKind(int kind) {
  switch (kind) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 0;
    default: return 1;
  }
}

// ---- the server table ----

namespace {

// Guards both the flag and the table. LoadServers does not lock, so its callers must already hold
// this mutex, and it must not be taken twice by one thread.
std::mutex g_serverLock;
bool g_serversLoaded = false;
std::vector<ServerRow> g_servers;

// Builds 20 rows whose fallback text is their own key, then lets the model's file supply the
// texts. Later calls return at once until ResetServerTable clears the flag.
void LoadServers() {
  if (g_serversLoaded) return;
  g_serversLoaded = true;
  OptionItem rows[21] = {};
  OptionRowSpec specs[20];
  // The specs point into these two arrays, so the arrays must live until the rows have been built.
  char keys[20][24];
  char16_t texts[20][24] = {};
  for (int i = 0; i < 20; ++i) {
    // The names count from 1 with two digits: index 0 gives Server01 and index 19 gives Server20.
    std::snprintf(keys[i], sizeof keys[i], "Server%02d", i + 1);
    // The keys are plain ASCII, so widening each character is enough; the zeroed array supplies
    // the terminator.
    for (int c = 0; c < 23 && keys[i][c]; ++c) texts[i][c] = keys[i][c];
    specs[i] = OptionRowSpec{keys[i], LONG(i + 1), texts[i]};
  }
  BuildOptionRows(rows, specs, 20);
  LoadOptionRowTextsFrom(DialogModelPath(), {{"ServerSetting", rows}});
  g_servers.clear();
  for (int i = 0; i < 20; ++i) g_servers.push_back(ServerRow{rows[i], false});
}

}  // namespace

// Returns a copy made under the lock, so the caller can walk it while another thread renames
// servers.
std::vector<ServerRow> ServerTable() {
  std::lock_guard<std::mutex> g(g_serverLock);
  LoadServers();
  return g_servers;
}

// Walks the table and the device's list side by side, moving on in the list just when a number
// matches. The list must therefore ascend by number: with servers 2 and 5, index 1 takes the first
// and index 4 the second. Rows without a match keep their text.
void ApplyDeviceServerNames(const qv::linkapi::AuthCapability &capability) {
  std::lock_guard<std::mutex> g(g_serverLock);
  LoadServers();
  // The count comes from the device's answer and is held to the table's 20 rows.
  const size_t count = std::min<size_t>(capability.serverCount, 20);
  size_t j = 0;
  for (size_t i = 0; i < g_servers.size() && j < count; ++i) {
    const qv::linkapi::CapabilityServer &e = capability.servers[j];
    const int16_t number = e.number;
    if (number != int16_t(i + 1)) continue;
    // The device's name may fill all 32 bytes without a terminator; the extra zeroed byte supplies
    // one.
    char name[33] = {};
    std::memcpy(name, e.name, 32);
    WCHAR wide[48] = {};
    // 32 bytes of UTF-8 become at most 32 wide characters, so the name and its terminator fit into
    // 47.
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 47);
    wide[47] = 0;
    OptionItem &row = g_servers[i].item;
    // The whole text is cleared first, so nothing of a longer earlier name stays behind the 48
    // characters copied.
    std::memset(row.szText, 0, sizeof row.szText);
    std::memcpy(row.szText, wide, sizeof wide);
    // Set even for an empty name, which is how FillServers knows to leave that server out.
    g_servers[i].deviceNamed = true;
    ++j;
  }
}

// Drops the names a device supplied and loads the model's texts again, both under one lock so that
// no reader sees a half-built table.
void ResetServerTable() {
  std::lock_guard<std::mutex> g(g_serverLock);
  g_serversLoaded = false;
  LoadServers();
}

// ---- procedures ----

INT_PTR CALLBACK UserSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(kUserSetting, dialog, message, wParam, lParam);
}

INT_PTR CALLBACK AuthDepartmentSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  AuthOpening opening;
  // On a sheet lParam is the sheet context. The popup's procedure reads its own arguments instead,
  // and both then share AuthProc.
  if (message == WM_INITDIALOG) opening = SheetOpening(reinterpret_cast<const SheetContext *>(lParam));
  return AuthProc(dialog, message, wParam, lParam, &opening);
}

INT_PTR CALLBACK AuthServerSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return ServerInit(dialog, reinterpret_cast<const AuthOpening *>(lParam));
    // Windows sends this for an owner-drawn combo box before WM_INITDIALOG, so it must be answered
    // without the attached state.
    case WM_MEASUREITEM: {
      auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
      if (m && m->CtlID == UINT(kServerCombo)) {
        m->itemHeight = 16;
        return TRUE;
      }
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (item && item->CtlID == UINT(kServerCombo)) {
        DrawServerItem(item);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND: {
      AuthDialogState *s = State(dialog);
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (!s) return FALSE;
      switch (id) {
        case IDOK:
          // A password that cannot be stored keeps the dialog open. IDOK tells the Authentication
          // dialog to notify its parent.
          if (ServerAccept(dialog, *s)) EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          // Puts the block back as this dialog found it, which includes the edits the
          // Authentication dialog stored just before opening it.
          CancelDialog(dialog);
          return TRUE;
        case kServerCombo:
          // Choosing a server stores nothing yet; ServerAccept reads the selection on OK.
          return code == CBN_SELENDOK;
        case kHelp:
          if (code == BN_CLICKED) Help(dialog, kAuthServer, s->opening);
          return TRUE;
      }
      return FALSE;
    }
  }
  return SharedAuthMessage(dialog, message, wParam, lParam, kServerHelp);
}

// Returns -1 without opening anything when there are no arguments or no settings block to edit.
// The dialog is modal, so `args` must stay valid just until this returns.
QV_EXPORT INT_PTR WINAPI Popup_UserAuthenticDlg(AuthPopupArgs *args) {
  if (!args || !args->settings) return -1;
  return MyDialogBox(PageTemplateLibrary(), GetActiveWindow(), kAuthDepartmentTemplate, &AuthPopupDlgProc,
                     reinterpret_cast<LPARAM>(args));
}

// ---- for the Initialize page's dialogs ----

bool StoreTypedPassword(HWND dialog, int editId, HANDLE printer, OEMDEV &block, const PasswordField &field) {
  return StorePasswordEdits(dialog, printer, block, {{editId, &field}});
}

void ShowStoredPassword(HWND dialog, int editId, HANDLE printer, const OEMDEV &block, const PasswordField &field) {
  ShowPassword(dialog, editId, printer, block, field);
}

bool InputRulePasses(HWND dialog, const void *ctx, int id, int limit) { return RulePasses(dialog, ctx, id, limit); }
