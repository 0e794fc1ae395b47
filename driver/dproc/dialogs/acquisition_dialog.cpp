/*
 * Runs the Acquisition Setting dialog through a table of callbacks handed to SettingDialogProc.
 * Clicks write straight into the sheet's device-option block, so Fill first saves the three fields
 * in a window property, from which Cancel restores them and which Destroy frees. Accept checks the
 * address, reads the controls once more and, when the printer's port is the destination, also
 * stores the port's address as printer data. The two exported helpers that read the default block
 * and store the port's address work without the dialog.
 */
#include "acquisition_dialog.h"

#include <htmlhelp.h>
#include <prsht.h>
#include <winspool.h>

#include <cstring>
#include <string>

#include "dialog_functions.h"
#include "input_rules.h"
#include "message_texts.h"
#include "model_load.h"
#include "port_address.h"
#include "setting_dialog.h"
#include "settings_helpers.h"

namespace {

constexpr int kAuto = 1851, kPortDevice = 1852, kNamedDevice = 1855, kAddress = 1857, kDefault = 1032, kHelp = 9;
// With its terminator this fills the 64 characters of the block's address field.
constexpr int kAddressChars = 63;
constexpr const char16_t *kRestoreProperty = u"QvAcquisitionRestore";

// The restore point: the three fields as the dialog found them.
struct Restore {
  SHORT automatic;
  BYTE custom;
  WCHAR address[64];
};

// Null when Fill found no option block, and again after Destroy.
Restore *RestorePoint(HWND dialog) {
  return static_cast<Restore *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kRestoreProperty)));
}

void EnableAddress(HWND dialog, const DeviceOptionBlock &o) {
  EnableWindow(GetDlgItem(dialog, kAddress), o.CustomAcquisition == 2);
}

// A destination other than 0 or 2 leaves both radio buttons as they are. The address goes through
// a local copy whose last character is set to zero, since the field itself may hold 64 characters
// without a terminator.
void ShowFields(HWND dialog, const DeviceOptionBlock &o) {
  CheckDlgButton(dialog, kAuto, o.AutoAcquisition ? BST_CHECKED : BST_UNCHECKED);
  if (o.CustomAcquisition == 0 || o.CustomAcquisition == 2) {
    CheckDlgButton(dialog, kPortDevice, o.CustomAcquisition == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kNamedDevice, o.CustomAcquisition == 2 ? BST_CHECKED : BST_UNCHECKED);
  }
  WCHAR address[64] = {};
  std::memcpy(address, o.IPAddress, sizeof address);
  address[63] = 0;
  SetDlgItemTextW(dialog, kAddress, address);
}

// The whole 64-character buffer is copied, so characters of a longer earlier address do not stay
// behind the new one.
void ReadAddress(HWND dialog, DeviceOptionBlock &o) {
  WCHAR address[64] = {};
  GetDlgItemTextW(dialog, kAddress, address, kAddressChars + 1);
  std::memcpy(o.IPAddress, address, sizeof address);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  DeviceOptionBlock *o = GetSheetDeviceOptions(ctx);
  if (!o) return;
  // Saved before any control can write to the block. The window property owns it until Destroy.
  auto *r = new Restore{};
  r->automatic = o->AutoAcquisition;
  r->custom = o->CustomAcquisition;
  std::memcpy(r->address, o->IPAddress, sizeof r->address);
  SetPropW(dialog, reinterpret_cast<LPCWSTR>(kRestoreProperty), r);
  ShowFields(dialog, *o);
  LimitEditByRule(dialog, ctx, kAddress, kAddressChars);
  EnableAddress(dialog, *o);
}

void NotifyIfChanged(HWND dialog, bool changed) {
  if (changed) SendMessageW(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
}

// The new value is put into the block before the constraints run, and the old one comes back in
// both block and check box when they decline or warn. The sheet is told of a change only if the
// value still differs afterwards.
void OnAuto(HWND dialog, DeviceOptionBlock &o) {
  const SHORT kept = o.AutoAcquisition;
  o.AutoAcquisition = IsDlgButtonChecked(dialog, kAuto) == BST_CHECKED ? 1 : 0;
  const int r = RunDialogConstraints(dialog, kAuto);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    o.AutoAcquisition = kept;
    CheckDlgButton(dialog, kAuto, kept ? BST_CHECKED : BST_UNCHECKED);
  }
  NotifyIfChanged(dialog, o.AutoAcquisition != kept);
  EnableAddress(dialog, o);
}

// Works as OnAuto does, for the radio pair: the port button means 0 and the named device means 2.
// The address edit is switched last, so it follows the value that survived the constraints.
void OnDestination(HWND dialog, DeviceOptionBlock &o, int clicked) {
  const BYTE kept = o.CustomAcquisition;
  o.CustomAcquisition = IsDlgButtonChecked(dialog, kPortDevice) == BST_CHECKED ? 0 : 2;
  const int r = RunDialogConstraints(dialog, clicked);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    o.CustomAcquisition = kept;
    CheckDlgButton(dialog, kPortDevice, kept == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kNamedDevice, kept == 2 ? BST_CHECKED : BST_UNCHECKED);
  }
  NotifyIfChanged(dialog, o.CustomAcquisition != kept);
  EnableAddress(dialog, o);
}

// False means OK is refused. A named device needs a non-empty address, while the port accepts an
// empty one. The address is already in the block when the emptiness check fails, which Cancel can
// still undo from the restore point.
bool Accept(HWND dialog, const SheetContext *ctx) {
  DeviceOptionBlock *o = GetSheetDeviceOptions(ctx);
  if (!o) return true;
  if (!InputRuleOnChange(dialog, ctx, kAddress, 0, 0, 0, kAddressChars)) return false;
  if (o->CustomAcquisition == 2) {
    ReadAddress(dialog, *o);
    if (o->IPAddress[0] == 0) {
      qv::stores::MessageBoxFromSlots(dialog, 1, 3, 150, MB_OK | MB_ICONWARNING, 0, 0);
      FocusDialogControl(dialog, kAddress);
      return false;
    }
  }
  o->AutoAcquisition = IsDlgButtonChecked(dialog, kAuto) == BST_CHECKED ? 1 : 0;
  o->CustomAcquisition = IsDlgButtonChecked(dialog, kPortDevice) == BST_CHECKED ? 0 : 2;
  ReadAddress(dialog, *o);
  // The address is looked up from the printer's name. A failed lookup or store does not hold up
  // OK, as the result is not used.
  if (o->CustomAcquisition == 0) {
    WCHAR name[MAX_PATH] = {};
    HANDLE printer = GetSheetPrinter(ctx);
    if (printer && GetPrinterName(printer, name, MAX_PATH)) StorePortAddressAsPrinterData(printer, name);
  }
  return true;
}

// Answers -1 for a command it does not handle, or for any command when the sheet has no option
// block.
INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  DeviceOptionBlock *o = GetSheetDeviceOptions(ctx);
  if (!o) return -1;
  switch (id) {
    case kAuto:
      if (code == BN_CLICKED) OnAuto(dialog, *o);
      return TRUE;
    case kPortDevice:
    case kNamedDevice:
      if (code == BN_CLICKED) OnDestination(dialog, *o, id);
      return TRUE;
    case kAddress:
      return code == EN_UPDATE ? InputRuleOnUpdate(dialog, ctx, kAddress, kAddressChars) : TRUE;
    case IDCANCEL:
      // Only the three fields go back; the rest of the block and the private settings are not this dialog's.
      if (const Restore *r = RestorePoint(dialog)) {
        o->AutoAcquisition = r->automatic;
        o->CustomAcquisition = r->custom;
        std::memcpy(o->IPAddress, r->address, sizeof r->address);
      }
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case kDefault: {
      if (code != BN_CLICKED) return TRUE;
      FocusDlgItem(dialog, kDefault);
      // The sheet's copy of the defaults is refreshed, then the three fields come from it.
      DeviceOptionBlock *copy = GetSheetDefaultDeviceOptions(ctx);
      // Read afresh on each click. Without a sheet copy to refresh, the fields come from the block
      // just read, so the button works either way.
      DeviceOptionBlock read = ReadDefaultDeviceOptions(GetSheetPrinter(ctx));
      if (copy) std::memcpy(copy, &read, sizeof read);
      const DeviceOptionBlock &d = copy ? *copy : read;
      o->AutoAcquisition = d.AutoAcquisition;
      o->CustomAcquisition = d.CustomAcquisition;
      std::memcpy(o->IPAddress, d.IPAddress, sizeof d.IPAddress);
      ShowFields(dialog, *o);
      RunDialogConstraints(dialog, 0);
      EnableAddress(dialog, *o);
      return TRUE;
    }
    case kHelp:
      if (code == BN_CLICKED) ShowContextHelp(dialog, HELP_CONTEXT, 14000);
      return TRUE;
  }
  return -1;
}

// Deleting a null pointer is harmless, so a dialog that never got a restore point ends the same
// way.
void Destroy(HWND dialog) {
  delete RestorePoint(dialog);
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kRestoreProperty));
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kAcquisitionTemplate, "Dlg_AcquisitionSetting"), row(kAuto, "AutoAcquisition"),
          row(1853, "DestCustomize"), row(kPortDevice, "DestPrinterPort"), row(kNamedDevice, "DestPrinterName")};
}

constexpr HelpIdPair kHelpIds[] = {{1851, 14010}, {1853, 14020}, {1852, 14030}, {1855, 14060},
                                   {1857, 14070}, {1032, 9510},  {0, 0}};

// Built on the first message and kept, so every later message works with the same description.
const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = kAcquisitionTemplate;
    s.section = "Dlg_AcquisitionSetting";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 14000;
    s.initConstraints = false;
    s.fill = &Fill;
    s.accept = &Accept;
    s.command = &Command;
    s.destroy = &Destroy;
    return s;
  }();
  return d;
}

}  // namespace

BOOL StorePortAddressAsPrinterData(HANDLE printer, LPCWSTR printerName) {
  char address[64] = {};
  DWORD size = 0;
  if (!printer || !GetPortAddress(printer, FALSE, printerName, address, sizeof address, &size) || !address[0])
    return FALSE;
  // The port's address arrives in the ANSI code page, while the printer data is written as wide
  // text.
  WCHAR wide[64] = {};
  if (!MultiByteToWideChar(CP_ACP, 0, address, -1, wide, 64)) return FALSE;
  // A REG_SZ size is in bytes and includes the terminator: an eight-character address gives (8 +
  // 1) * 2 = 18.
  const DWORD bytes = DWORD((std::char_traits<char16_t>::length(wide) + 1) * sizeof(WCHAR));
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"IPAddress"), REG_SZ, reinterpret_cast<BYTE *>(wide), bytes) ==
         ERROR_SUCCESS;
}

DeviceOptionBlock ReadDefaultDeviceOptions(HANDLE printer) {
  DeviceOptionBlock block = GetSettingsModel().defaultOptions;
  // The stored value is read into a block of its own, so a failed or partial read leaves the
  // model's defaults intact. A longer value makes the call fail, a shorter one is caught by
  // comparing `needed`, and a null printer skips the read.
  DeviceOptionBlock stored{};
  DWORD type = 0, needed = 0;
  if (printer &&
      GetPrinterDataW(printer, const_cast<LPWSTR>(u"DefaultDevOption"), &type, reinterpret_cast<BYTE *>(&stored),
                      sizeof stored, &needed) == ERROR_SUCCESS &&
      type == REG_BINARY && needed == sizeof stored)
    block = stored;
  return block;
}

INT_PTR CALLBACK AcquisitionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
