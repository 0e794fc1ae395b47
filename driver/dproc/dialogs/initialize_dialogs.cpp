/*
 * Holds three setting dialogs, for the e-mail address, the user name with password, and the
 * department name with password, and two checks of typed numbers and addresses. Each dialog is
 * described by a constant object that SettingDialogProc works from: its fill callback shows the
 * work block, its command callback reacts while the user types, and its accept callback stores the
 * edits or refuses them. The two password dialogs share AcceptNameAndPassword, which works on a
 * copy of the block so that name and password change together or not at all.
 */
#include "initialize_dialogs.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auth_dialogs.h"
#include "dialog_functions.h"
#include "input_rules.h"
#include "page_common.h"
#include "sheet_context.h"
#include "oemdev_access.h"
#include "setting_dialog.h"

// An empty number counts as valid; otherwise it must have four characters and a value from 2 to
// 9999, so "0002" passes while "2" and "0001" fail.
bool IsValidAccessNumber(std::string_view number) {
  if (number.empty()) return true;
  if (number.size() != 4) return false;
  const int value = std::atoi(std::string(number).c_str());
  return value >= 2 && value <= 9999;
}

// Empty passes, so a caller that needs an address must test for that itself, as EmailAccept does.
// Otherwise exactly one '@' is needed, neither first nor last: "a@b" has it at index 1 of 3
// characters and passes, "a@" has it at index 1 of 2 and fails.
bool IsValidEmailAddress(const std::u16string &address) {
  if (address.empty()) return true;
  // The first call only measures; with the length given, no terminator is counted, so the string
  // gets exactly n bytes.
  const int n = WideCharToMultiByte(CP_ACP, 0, address.data(), int(address.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  std::string ansi(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, address.data(), int(address.size()), ansi.data(), n, nullptr, nullptr);
  int ats = 0, characters = 0, atAt = -1;
  for (size_t i = 0; i < ansi.size(); ++i, ++characters) {
    // A lead byte and its trail byte count as one character, and the trail byte is skipped because
    // in code pages such as Shift JIS it can have the value of '@'.
    if (IsDBCSLeadByte(BYTE(ansi[i])) && i + 1 < ansi.size()) {
      ++i;
      continue;
    }
    if (ansi[i] == '@') {
      ++ats;
      atAt = characters;
    }
  }
  return ats == 1 && atAt != 0 && atAt != characters - 1;
}

namespace {

// One figure serves two limits: characters in the edit, and bytes once converted to the ANSI code
// page.
constexpr int kAddress = 1880, kAddressChars = 128;
constexpr int kEmailReadOnly[] = {1879, 1880, 1032, 0};
constexpr HelpIdPair kEmailHelp[] = {{1881, 1330}, {1879, 1330}, {1880, 1330}, {1032, 9510},
                                     {1015, DWORD(-1)}, {1016, DWORD(-1)}, {1069, DWORD(-1)}, {0, 0}};

std::vector<DisplayStringRow> EmailStrings() {
  return {DialogStringRow(159, "Dlg_EmailAddressSetting"), DialogStringRow(1879, "EmailAddress")};
}

std::u16string Address(HWND dialog) {
  WCHAR text[kAddressChars + 1] = {};
  GetDlgItemTextW(dialog, kAddress, text, kAddressChars + 1);
  return text;
}

void EmailFill(HWND dialog, const SheetContext *) {
  const OEMDEV *b = DialogBlock(dialog);
  SendDlgItemMessageW(dialog, kAddress, EM_LIMITTEXT, kAddressChars, 0);
  if (b) SetDlgItemTextW(dialog, kAddress, GetOEMDevWide(*b, *ParseOEMDevKey("szEmailAddress")).value_or(u"").c_str());
}

void EmailDefaults(HWND, OEMDEV &work, const OEMDEV &defaults) {
  SetOEMDevWide(work, *ParseOEMDevKey("szEmailAddress"),
                GetOEMDevWide(defaults, *ParseOEMDevKey("szEmailAddress")).value_or(u""));
}

bool EmailAccept(HWND dialog, const SheetContext *) {
  OEMDEV *b = DialogBlock(dialog);
  if (!b) return true;
  const std::u16string address = Address(dialog);
  // Stored ahead of the tests, so after a refusal the block already has the text that the edit
  // still shows.
  SetOEMDevWide(*b, *ParseOEMDevKey("szEmailAddress"), address);
  if (b->bEmailNotify && address.empty()) {
    const std::u16string text = MessageText(3) + MessageText(110);
    MessageBoxW(dialog, text.c_str(), MessageText(1).c_str(), MB_OK | MB_ICONWARNING);
    FocusDialogControl(dialog, kAddress);
    return false;
  }
  if (IsValidEmailAddress(address)) return true;
  MessageBoxW(dialog, MessageText(221).c_str(), MessageText(1).c_str(), MB_OK | MB_ICONWARNING);
  FocusDialogControl(dialog, kAddress);
  return false;
}

// The address is cut to 128 bytes in the ANSI code page as it is typed, never inside a double-byte character.
INT_PTR EmailCommand(HWND dialog, const SheetContext *, WORD id, WORD code) {
  if (id != kAddress || code != EN_UPDATE) return -1;
  const std::u16string text = Address(dialog);
  char ansi[kAddressChars + 16] = {};
  // Characters and bytes differ: 100 double-byte characters fit the edit's limit but take 200
  // bytes.
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= kAddressChars) return TRUE;
  std::string bytes(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes.data(), n, nullptr, nullptr);
  size_t keep = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t width = IsDBCSLeadByte(BYTE(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
    // Stops before a character that would cross the limit: after 127 single bytes, a double-byte
    // character would end at 129, so 127 bytes are kept.
    if (i + width > size_t(kAddressChars)) break;
    i += width;
    keep = i;
  }
  std::memcpy(ansi, bytes.data(), keep);
  WCHAR shortened[kAddressChars + 1] = {};
  // No terminator is written, as the length is given; the zeroed buffer with its spare element
  // supplies it.
  MultiByteToWideChar(CP_ACP, 0, ansi, int(keep), shortened, kAddressChars);
  DWORD start = 0, end = 0;
  // Setting the text moves the caret, so the selection is read first and put back afterwards. An
  // EN_UPDATE raised by the new text finds it within 128 bytes and ends early.
  SendDlgItemMessageW(dialog, kAddress, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  SetDlgItemTextW(dialog, kAddress, shortened);
  SendDlgItemMessageW(dialog, kAddress, EM_SETSEL, start, end);
  return TRUE;
}

const SettingDialog kEmailSetting = [] {
  SettingDialog d;
  d.templateId = kEmailSettingTemplate;
  d.hookId = 159;
  d.hintId = 159;
  d.section = "Dlg_EmailAddressSetting";
  d.strings = &EmailStrings;
  d.helpIds = kEmailHelp;
  d.helpContext = 13170;
  d.readOnly = kEmailReadOnly;
  d.stopIcons = true;
  d.fill = &EmailFill;
  d.takeDefaults = &EmailDefaults;
  d.accept = &EmailAccept;
  d.command = &EmailCommand;
  return d;
}();

}  // namespace

INT_PTR CALLBACK EmailSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(kEmailSetting, dialog, message, wParam, lParam);
}

// ---- Attestation Setting and Department Setting ----

namespace {

constexpr int kPublicUser = 1871, kRecordUser = 1872, kUserName = 1874, kUserPass = 2028, kDeptName = 1870,
              kDeptPass = 2029;
constexpr UINT kPageChanged = 1128;
constexpr int kAttestationReadOnly[] = {1871, 1872, 1874, 2028, 1032, 0};
constexpr int kDepartmentReadOnly[] = {1876, 1870, 1340, 2029, 1032, 0};
constexpr HelpIdPair kAttestationHelp[] = {{1871, 13100}, {1872, 13110}, {1873, 13120}, {1874, 13120},
                                           {1340, 13130}, {2028, 13130}, {1032, 9510}, {1015, DWORD(-1)},
                                           {1016, DWORD(-1)}, {1069, DWORD(-1)}, {0, 0}};
constexpr HelpIdPair kDepartmentHelp[] = {{1876, 13150}, {1870, 13150}, {1340, 13160}, {2029, 13160},
                                          {1032, 9510}, {1015, DWORD(-1)}, {1016, DWORD(-1)}, {1069, DWORD(-1)},
                                          {0, 0}};

// The key must be one that ParseOEMDevKey knows, because its result is dereferenced at once; a
// field that gives no text reads as empty.
std::u16string WideOf(const OEMDEV &b, const char *key) { return GetOEMDevWide(b, *ParseOEMDevKey(key)).value_or(u""); }
void SetWideOf(OEMDEV &b, const char *key, std::u16string text, size_t maxChars) {
  if (text.size() > maxChars) text.resize(maxChars);
  SetOEMDevWide(b, *ParseOEMDevKey(key), text);
}
std::u16string EditText(HWND dialog, int id, size_t maxChars) {
  WCHAR text[261] = {};
  GetDlgItemTextW(dialog, id, text, 261);
  std::u16string t(text);
  if (t.size() > maxChars) t.resize(maxChars);
  return t;
}
// The bytes are copied as stored, without decoding, and the length goes with them, since one is no
// use without the other. The const_cast only serves the shared declaration; the defaults are just
// read.
void CopyPassword(OEMDEV &work, const OEMDEV &defaults, const PasswordField &f) {
  auto *to = reinterpret_cast<BYTE *>(&work), *from = const_cast<BYTE *>(reinterpret_cast<const BYTE *>(&defaults));
  std::memcpy(to + f.at, from + f.at, f.size);
  std::memcpy(to + f.lengthAt, from + f.lengthAt, sizeof(SHORT));
}

// ---- 158 ----

std::vector<DisplayStringRow> AttestationStrings() {
  return {DialogStringRow(158, "Dlg_UserAuthenticationSetting"), DialogStringRow(1871, "PublicUser"),
          DialogStringRow(1872, "RecipientUser"), DialogStringRow(1873, "RecipientUserName"),
          DialogStringRow(1340, "RecipientPassword")};
}

// 0 shows as kPublicUser, every other type as kRecordUser.
void CheckUserType(HWND dialog, BYTE type) {
  CheckDlgButton(dialog, kPublicUser, type == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kRecordUser, type == 0 ? BST_UNCHECKED : BST_CHECKED);
}

void AttestationStates(HWND dialog, const SheetContext *ctx) {
  const OEMDEV *b = DialogBlock(dialog);
  if (!b) return;
  for (int id : {kUserName, kUserPass}) EnableShownControl(dialog, id, b->nUserType != 0);
  // Comes after the user type: the loop above can enable the name and password, and a sheet that
  // may not be edited must end with them disabled.
  if (!IsSettingsEditable(ctx))
    for (const int *id = kAttestationReadOnly; *id; ++id) EnableWindow(GetDlgItem(dialog, *id), FALSE);
}

void AttestationFill(HWND dialog, const SheetContext *ctx) {
  const OEMDEV *b = DialogBlock(dialog);
  if (!b) return;
  LimitEditByRule(dialog, ctx, kUserName, 80);
  LimitEditByRule(dialog, ctx, kUserPass, 64);
  CheckUserType(dialog, b->nUserType);
  SetDlgItemTextW(dialog, kUserName, WideOf(*b, "szUserName").c_str());
  ShowStoredPassword(dialog, kUserPass, GetSheetPrinter(ctx), *b, kUserPassword);
  AttestationStates(dialog, ctx);
}

void AttestationDefaults(HWND, OEMDEV &work, const OEMDEV &defaults) {
  work.nUserType = defaults.nUserType;
  SetWideOf(work, "szUserName", WideOf(defaults, "szUserName"), 80);
  CopyPassword(work, defaults, kUserPassword);
}

// The name and password edits into the block once both input rules pass; the block is kept when the
// password cannot be stored.
struct NameAndPassword {
  // The rule numbers and nameChars are separate: the department name is tested by rule 80 and cut
  // to 12 characters.
  int nameId, nameRule;
  const char *nameKey;
  size_t nameChars;
  int passId, passRule;
  const PasswordField *field;
};
constexpr NameAndPassword kAttestationEdits{kUserName, 80, "szUserName", 80, kUserPass, 64, &kUserPassword};
constexpr NameAndPassword kDepartmentEdits{kDeptName, 80, "szDepartmentName", 12, kDeptPass, 8, &kDepartmentPassword};

// The name rule is tried first; if it fails, the password is not tested. A missing block counts as
// accepted, with nothing stored.
bool AcceptNameAndPassword(HWND dialog, const SheetContext *ctx, const NameAndPassword &e) {
  OEMDEV *b = DialogBlock(dialog);
  if (!b) return true;
  if (!InputRulePasses(dialog, ctx, e.nameId, e.nameRule) || !InputRulePasses(dialog, ctx, e.passId, e.passRule))
    return false;
  // The name goes into a copy, so a password that cannot be stored leaves the old name in place
  // too.
  OEMDEV next = *b;
  SetWideOf(next, e.nameKey, EditText(dialog, e.nameId, e.nameChars), e.nameChars);
  const bool stored = StoreTypedPassword(dialog, e.passId, GetSheetPrinter(ctx), next, *e.field);
  if (stored) *b = next;
  // The copy holds password data on the stack; OPENSSL_cleanse is not optimised away, as a plain
  // memset of an object at the end of its life may be.
  OPENSSL_cleanse(&next, sizeof next);
  return stored;
}

// Not limited to kRecordUser: the disabled edits of a public user go through the rules and the
// store as well.
bool AttestationAccept(HWND dialog, const SheetContext *ctx) {
  return AcceptNameAndPassword(dialog, ctx, kAttestationEdits);
}

INT_PTR AttestationCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = DialogBlock(dialog);
  if (!b) return -1;
  switch (id) {
    case kPublicUser:
    case kRecordUser: {
      if (code != BN_CLICKED) return 0;
      const BYTE before = b->nUserType;
      const LONG type = IsDlgButtonChecked(dialog, kPublicUser) == BST_CHECKED ? 0 : 1;
      RunDialogChange(dialog, id, Field(b->nUserType), type, [&] { CheckUserType(dialog, b->nUserType); });
      // Compared with the value from before, so the parent hears only of a type that really
      // changed, not of a click on the button already chosen.
      if (b->nUserType != before) SendMessageW(GetParent(dialog), kPageChanged, WPARAM(dialog), 0);
      // Comes last, as it enables the edits by the type now in the block.
      AttestationStates(dialog, ctx);
      return TRUE;
    }
    case kUserName:
    case kUserPass:
      if (code == EN_UPDATE) InputRuleOnUpdate(dialog, ctx, id, id == kUserName ? 80 : 64);
      return code == EN_UPDATE ? TRUE : 0;
  }
  return -1;
}

const SettingDialog kAttestationSetting = [] {
  SettingDialog d;
  d.templateId = kAttestationSettingTemplate;
  d.hookId = 158;
  d.hintId = 158;
  d.section = "Dlg_UserAuthenticationSetting";
  d.strings = &AttestationStrings;
  d.helpIds = kAttestationHelp;
  d.helpContext = 13090;
  d.readOnly = kAttestationReadOnly;
  d.stopIcons = true;
  d.fill = &AttestationFill;
  d.takeDefaults = &AttestationDefaults;
  d.accept = &AttestationAccept;
  d.command = &AttestationCommand;
  return d;
}();

// ---- 160 ----

std::vector<DisplayStringRow> DepartmentStrings() {
  return {DialogStringRow(160, "Dlg_AccountTrackSetting"), DialogStringRow(1876, "DepartmentName"),
          DialogStringRow(1340, "DepartmentPassword")};
}

void DepartmentFill(HWND dialog, const SheetContext *ctx) {
  const OEMDEV *b = DialogBlock(dialog);
  if (!b) return;
  LimitEditByRule(dialog, ctx, kDeptName, 12);
  LimitEditByRule(dialog, ctx, kDeptPass, 8);
  SetDlgItemTextW(dialog, kDeptName, WideOf(*b, "szDepartmentName").c_str());
  ShowStoredPassword(dialog, kDeptPass, GetSheetPrinter(ctx), *b, kDepartmentPassword);
  if (!IsSettingsEditable(ctx))
    for (const int *id = kDepartmentReadOnly; *id; ++id) EnableWindow(GetDlgItem(dialog, *id), FALSE);
}

void DepartmentDefaults(HWND, OEMDEV &work, const OEMDEV &defaults) {
  SetWideOf(work, "szDepartmentName", WideOf(defaults, "szDepartmentName"), 12);
  CopyPassword(work, defaults, kDepartmentPassword);
}

bool DepartmentAccept(HWND dialog, const SheetContext *ctx) {
  return AcceptNameAndPassword(dialog, ctx, kDepartmentEdits);
}

INT_PTR DepartmentCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  // Needs no block: only the input rule runs while typing, and DepartmentAccept stores the name
  // and password.
  if ((id != kDeptName && id != kDeptPass) || code != EN_UPDATE) return -1;
  InputRuleOnUpdate(dialog, ctx, id, id == kDeptName ? 80 : 8);
  return TRUE;
}

const SettingDialog kDepartmentSetting = [] {
  SettingDialog d;
  d.templateId = kDepartmentSettingTemplate;
  d.hookId = 160;
  d.hintId = 160;
  d.section = "Dlg_AccountTrackSetting";
  d.strings = &DepartmentStrings;
  d.helpIds = kDepartmentHelp;
  d.helpContext = 13140;
  d.readOnly = kDepartmentReadOnly;
  d.stopIcons = true;
  d.fill = &DepartmentFill;
  d.takeDefaults = &DepartmentDefaults;
  d.accept = &DepartmentAccept;
  d.command = &DepartmentCommand;
  return d;
}();

}  // namespace

INT_PTR CALLBACK AttestationSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(kAttestationSetting, dialog, message, wParam, lParam);
}

INT_PTR CALLBACK DepartmentSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(kDepartmentSetting, dialog, message, wParam, lParam);
}
