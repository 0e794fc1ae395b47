#include "initialize_dialogs.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_functions.h"
#include "oemdev_access.h"
#include "setting_dialog.h"

bool IsValidAccessNumber(std::string_view number) {
  if (number.empty()) return true;
  if (number.size() != 4) return false;
  const int value = std::atoi(std::string(number).c_str());
  return value >= 2 && value <= 9999;
}

bool IsValidEmailAddress(const std::u16string &address) {
  if (address.empty()) return true;
  const int n = WideCharToMultiByte(CP_ACP, 0, address.data(), int(address.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  std::string ansi(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, address.data(), int(address.size()), ansi.data(), n, nullptr, nullptr);
  int ats = 0, characters = 0, atAt = -1;
  for (size_t i = 0; i < ansi.size(); ++i, ++characters) {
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
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= kAddressChars) return TRUE;
  std::string bytes(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes.data(), n, nullptr, nullptr);
  size_t keep = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t width = IsDBCSLeadByte(BYTE(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
    if (i + width > size_t(kAddressChars)) break;
    i += width;
    keep = i;
  }
  std::memcpy(ansi, bytes.data(), keep);
  WCHAR shortened[kAddressChars + 1] = {};
  MultiByteToWideChar(CP_ACP, 0, ansi, int(keep), shortened, kAddressChars);
  DWORD start = 0, end = 0;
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
