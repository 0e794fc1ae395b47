/*
 * Runs a property sheet page that edits the device options of a printer. The settings live in the
 * sheet's DeviceOptionBlock, which the handlers change first and then pass through the constraint
 * rules, undoing a refused choice. Activation asks the device or resolves its address, merges any
 * answers into the block and refills the controls from it. The encryption key stays in its edit
 * field until the page is left or applied, and is then enciphered into the block. Query state and
 * key copies are kept in SheetDeviceState, shared by these steps.
 */
#include "configure_page.h"

#include <commctrl.h>
#include <htmlhelp.h>
#include <openssl/crypto.h>
#include <prsht.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition_dialog.h"
#include "auth_state.h"
#include "auth_store.h"
#include "auto_apply.h"
#include "cipher_settings.h"
#include "combo_tips.h"
#include "consumables_dialog.h"
#include "constraint_engine.h"
#include "control_info.h"
#include "device_data_hooks.h"
#include "device_link.h"
#include "dialog_functions.h"
#include "input_rules.h"
#include "media_columns.h"
#include "message_texts.h"
#include "model_generation.h"
#include "page_common.h"
#include "page_hints.h"
#include "password_cipher.h"
#include "preview.h"
#include "section_items.h"
#include "sheet_context.h"
#include "sheet_device_state.h"
#include "settings_helpers.h"
#include "sheet_link.h"
#include "sibling_path.h"

namespace qv::printer {

namespace {

constexpr int kOptionList = 1078, kValueLabel = 1079, kValueCombo = 1081, kRefresh = 1062, kAcquisition = 1858,
              kWebLabel = 1840, kWebCombo = 1841, kStartUp = 1842, kUseKey = 2187, kKeyEdit = 2188,
              kTrayList = 1844, kMediaSetting = 1847, kPreview = 1104, kConsumables = 1101, kWebPage = 1103,
              kGroup = 1329;
constexpr UINT kHelpContext = 7000;
constexpr int kKeyChars = 20;
constexpr int kCipherBytes = 73;
// RefreshStates disables these last of all when the user may not change device settings,
// overriding the states it has just set.
constexpr int kLockList[] = {kValueCombo, kRefresh, kMediaSetting, kAcquisition, kWebCombo, kStartUp, kUseKey, kKeyEdit};

// The page's variables: one Configure page at a time.
struct PageVariables {
  // The combo row to return to when a new value is refused. It must be renewed whenever the combo
  // is refilled for another option.
  LRESULT lastValueSelection = CB_ERR;
  // Compared with the current choice in OnApply, to notice that the authentication mode was
  // switched since activation or the last apply.
  bool interimAtActivation = false;
} g_page;

const SheetContext *Ctx(HWND page) { return GetSheetContext(page); }
DeviceOptionBlock *Options(HWND page) { return GetSheetDeviceOptions(Ctx(page)); }
qv::devlink::SheetDeviceState *Device(HWND page) { return qv::devlink::DeviceStateOf(GetSheetUiState(Ctx(page))); }
const DeviceOptionFeature *OptionList() { return qv::devlink::CurrentAuthModel().deviceOptions; }
const ModelInfo *Model() { return qv::devlink::CurrentAuthModel().model; }
bool HasKeyFeature() { return Model() && Model()->EncryptionKey; }
bool Has(HWND page, int id) { return GetDlgItem(page, id) != nullptr; }
void Changed(HWND page) { SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0); }
HWND Tooltip(HWND page) { return PageTooltipWindow(page); }
void Hint(HWND page) { ShowDialogHint(page, Ctx(page), kConfigurePageId, TRUE); }
// Pass -1 as the option when the change does not concern a row of the option list. Without the
// tooltip flag the rules receive a null window.
int Constraints(HWND page, int control, int option, bool tooltip = true) {
  return DoConstraints(0, page, reinterpret_cast<LPARAM>(tooltip ? Tooltip(page) : nullptr), control, option);
}
// Both outcomes count as a refusal, and the callers then put the previous value back.
bool Refused(int r) { return r == kConstraintDeclined || r == kConstraintWarned; }

std::u16string Text48(const WCHAR (&text)[48]) {
  // The field may use all 48 characters without a terminator; the extra zeroed element ends the
  // string in that case.
  WCHAR t[49] = {};
  std::memcpy(t, text, sizeof text);
  return t;
}

const DeviceOptionFeature *OptionByIndex(LONG index) {
  // The list ends at an entry with an empty key. The index is looked up, as it need not equal the
  // entry's position.
  for (const DeviceOptionFeature *f = OptionList(); f && f->szKey[0]; ++f)
    if (f->nIndex == index) return f;
  return nullptr;
}

// A slot holds the position of the chosen item within pValues, not the item's nValue. Index 3 is
// read 12 bytes into Option. The index is not checked here, so callers pass one that
// IsListedDeviceOption has accepted.
LONG Slot(const DeviceOptionBlock *b, LONG index) {
  DWORD v = 0;
  std::memcpy(&v, reinterpret_cast<const BYTE *>(b) + offsetof(DeviceOptionBlock, Option) + size_t(index) * 4, 4);
  return LONG(v);
}
void SetSlot(DeviceOptionBlock *b, LONG index, LONG value) {
  const DWORD v = DWORD(value);
  std::memcpy(reinterpret_cast<BYTE *>(b) + offsetof(DeviceOptionBlock, Option) + size_t(index) * 4, &v, 4);
}

// ---- Texts ----

struct PageTexts {
  std::once_flag once;
  std::vector<DisplayStringRow> rows;
  OptionItem webConnection[2] = {};
};

PageTexts &Texts() {
  static PageTexts t;
  // The texts are loaded once for the process. The built-in wording stays when the model file
  // cannot be opened or has no entry for a text.
  std::call_once(t.once, [] {
    t.rows = {MakeDisplayRow(kConfigurePageId, u"Configure", "Prop_Configure"),
              MakeDisplayRow(kGroup, u"Device Option", "DeviceOption"),
              MakeDisplayRow(kValueLabel, u"Option Setting:", "OptionSetting"),
              MakeDisplayRow(kRefresh, u"Refresh", "RefreshOption"),
              MakeDisplayRow(kAcquisition, u"Acquisition Setting...", "AcquisitionSetting"),
              MakeDisplayRow(kWebLabel, u"Web Connection:", "Tallyview"),
              MakeDisplayRow(kStartUp, u"Start Up", "StartUp"),
              DisplayStringRow{}};
    // Only the first of the two items is filled: the second keeps its empty key and ends the loop
    // in FillWebCombo. The item's nValue stays 0, so it stands for a Tallyview of 0.
    OptionItem &web = t.webConnection[0];
    web.head.dwSize = sizeof web;
    std::strcpy(web.head.szKey, "WebConnection");
    std::u16string_view name = u"Web Connection";
    std::copy(name.begin(), name.end(), web.szText);
    const std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
    VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (!file) return;
    LoadDisplayRows(file, "Property_10", t.rows.data());
    ForEachSectionItem(file, VmdFindSection(file, "Tallyview"), false, [&](const char *key, const WCHAR *text) {
      if (_stricmp(key, "WebConnection") != 0) return;
      std::fill(std::begin(web.szText), std::end(web.szText), 0);
      std::u16string_view v(text);
      // Taking at most 47 characters leaves the last of the 48 as terminator.
      std::copy_n(v.begin(), std::min<size_t>(v.size(), 47), web.szText);
    });
    VmdCloseFile(file);
  });
  return t;
}

// ---- The option list and the value combo ----

void FillOptionList(HWND page) {
  const DeviceOptionBlock *b = Options(page);
  HWND list = GetDlgItem(page, kOptionList);
  if (!list || !b) return;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Emptying the list loses both scroll position and selection. The scroll position is put back
  // here, the selection by RefillOptionListKeepingSelection.
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const DeviceOptionFeature *f = OptionList(); f && f->szKey[0]; ++f) {
    // Skipped options make row numbers differ from option indexes, which is why each row carries
    // nIndex as its item data.
    if (!IsListedDeviceOption(*f)) continue;
    std::u16string line = Text48(f->szText) + u"\t";
    const LONG slot = Slot(b, f->nIndex);
    // Walks to the terminator instead of indexing with the slot, so a slot beyond the values adds
    // no text rather than reading past them.
    for (LONG k = 0; f->pValues[k].head.szKey[0]; ++k)
      if (k == slot) line += Text48(f->pValues[k].szText);
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, WPARAM(at), LPARAM(f->nIndex));
  }
  SendMessageW(list, LB_SETTOPINDEX, WPARAM(std::max<LRESULT>(top, 0)), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void RefillOptionListKeepingSelection(HWND page) {
  // The selection is kept by row number, which suits a refill that lists the same options in the
  // same order.
  const LRESULT sel = SendDlgItemMessageW(page, kOptionList, LB_GETCURSEL, 0, 0);
  FillOptionList(page);
  if (sel != LB_ERR) SendDlgItemMessageW(page, kOptionList, LB_SETCURSEL, WPARAM(sel), 0);
}

const DeviceOptionFeature *SelectedOption(HWND page) {
  const LRESULT sel = SendDlgItemMessageW(page, kOptionList, LB_GETCURSEL, 0, 0);
  // No selection gives null, and SelectedOptionIndex turns that into -1.
  if (sel == LB_ERR) return nullptr;
  return OptionByIndex(LONG(SendDlgItemMessageW(page, kOptionList, LB_GETITEMDATA, WPARAM(sel), 0)));
}
int SelectedOptionIndex(HWND page) {
  const DeviceOptionFeature *f = SelectedOption(page);
  return f ? int(f->nIndex) : -1;
}

void FillValueCombo(HWND page) {
  SendDlgItemMessageW(page, kValueCombo, CB_RESETCONTENT, 0, 0);
  const DeviceOptionFeature *f = SelectedOption(page);
  const DeviceOptionBlock *b = Options(page);
  if (!f || !b || !f->pValues) return;
  const LONG slot = Slot(b, f->nIndex);
  for (LONG k = 0; f->pValues[k].head.szKey[0]; ++k) {
    const std::u16string name = Text48(f->pValues[k].szText);
    const LRESULT at = SendDlgItemMessageW(page, kValueCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // Each row carries nValue, while the selection below is set from the slot, a position. That
    // works as long as the rows stand in the order of pValues.
    if (at >= 0) SendDlgItemMessageW(page, kValueCombo, CB_SETITEMDATA, WPARAM(at), LPARAM(f->pValues[k].head.nValue));
  }
  SendDlgItemMessageW(page, kValueCombo, CB_SETCURSEL, WPARAM(slot), 0);
}

// The value item of the chosen value number into the option's slot, with the tray cascade.
void StoreValue(HWND page, const DeviceOptionFeature &f, LONG valueNumber) {
  DeviceOptionBlock *b = Options(page);
  // Turns the combo's nValue back into a position for the slot. With values numbered 5 and 9,
  // choosing 9 stores 1. An unknown number leaves the slot alone.
  for (LONG k = 0; f.pValues[k].head.szKey[0]; ++k)
    if (f.pValues[k].head.nValue == valueNumber) {
      SetSlot(b, f.nIndex, k);
      break;
    }
  // Input trays depend on one another, so changing one may change the slots of the others. The
  // option list must be refilled after this to show them.
  if (_strnicmp(f.szKey, "OpInTray", 8) == 0) CascadeInputTrays(OptionList(), b, f);
}

bool IsInterimNow(HWND page) {
  return IsDeviceOptionValue(qv::devlink::SelectionsOf(Options(page)), OptionList(), "DevUserAuthentication",
                             "DevUserAuthentic_InterSV");
}

// ---- The web-connection entry ----

void FillWebCombo(HWND page) {
  if (!Has(page, kWebCombo)) return;
  SendDlgItemMessageW(page, kWebCombo, CB_RESETCONTENT, 0, 0);
  const DeviceOptionBlock *b = Options(page);
  for (const OptionItem &e : Texts().webConnection) {
    // An empty key ends the entries.
    if (!e.head.szKey[0]) break;
    const std::u16string name = Text48(e.szText);
    const LRESULT at = SendDlgItemMessageW(page, kWebCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (at < 0) continue;
    // The item data points into the static texts, which outlive the window, so SelectedWebEntry
    // can use the pointer directly.
    SendDlgItemMessageW(page, kWebCombo, CB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(&e));
    // If no entry equals the block's Tallyview nothing is selected, and OnKillActive will not let
    // the page go in that state.
    if (b && e.head.nValue == b->Tallyview) SendDlgItemMessageW(page, kWebCombo, CB_SETCURSEL, WPARAM(at), 0);
  }
}

const OptionItem *SelectedWebEntry(HWND page) {
  const LRESULT sel = SendDlgItemMessageW(page, kWebCombo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return nullptr;
  return reinterpret_cast<const OptionItem *>(SendDlgItemMessageW(page, kWebCombo, CB_GETITEMDATA, WPARAM(sel), 0));
}

void OpenWebPage(HWND page) {
  const SheetUiState *ui = GetSheetUiState(Ctx(page));
  if (!ui || !ui->szPrinterHost[0]) return;
  // The host field may lack a terminator, so it is copied into a buffer one longer.
  char address[kPrinterHostChars + 1] = {};
  std::memcpy(address, ui->szPrinterHost, kPrinterHostChars);
  const std::u16string url = DeviceWebPageUrl(address);
  if (!url.empty()) OpenWithShell(page, reinterpret_cast<LPCWSTR>(url.c_str()));
}

// ---- The encryption key ----

void Wipe(void *at, size_t n) { OPENSSL_cleanse(at, n); }

// The stored key deciphered into `out` (kKeyChars + 1 bytes, cut to the key's length).
void StoredKey(HWND page, char *out) {
  const DeviceOptionBlock *b = Options(page);
  // Cleared first, so the caller gets an empty key when there is no block.
  std::memset(out, 0, kKeyChars + 1);
  if (!b) return;
  BYTE work[kCipherBytes + 1] = {};
  std::memcpy(work, b->EncryptionPass, kCipherBytes);
  const SHORT length = b->nEncryptionPassLen;
  // A length outside 1 to 73 cannot describe a cipher in this field and is read as no key.
  if (length > 0 && length <= kCipherBytes)
    DecryptPassword(qv::cipher::UiCipherSettings(), GetSheetPrinter(Ctx(page)), work, DWORD(length), kCipherBytes);
  else
    std::memset(work, 0, sizeof work);
  std::memcpy(out, work, std::min<size_t>(kKeyChars, strnlen(reinterpret_cast<const char *>(work), kKeyChars)));
  // OPENSSL_cleanse is used for key buffers because a plain memset on memory about to go out of
  // use may be optimized away.
  Wipe(work, sizeof work);
}

void SetKeyText(HWND page, const char *key) {
  WCHAR wide[kKeyChars + 1] = {};
  MultiByteToWideChar(CP_ACP, 0, key, -1, wide, kKeyChars + 1);
  wide[kKeyChars] = 0;
  // Setting the text makes the edit control send EN_UPDATE, so OnKeyEdited runs inside this call.
  // It compares with the snapshot, which should therefore be taken beforehand.
  SetDlgItemTextW(page, kKeyEdit, wide);
  Wipe(wide, sizeof wide);
}

void ShowKeyCheck(HWND page) {
  const DeviceOptionBlock *b = Options(page);
  if (b && Has(page, kUseKey)) CheckDlgButton(page, kUseKey, b->nEncryptionKey ? BST_CHECKED : BST_UNCHECKED);
}

// A key reported by the device takes precedence over the stored one. If its kind is neither 1 nor
// 2 the edit field is left as it is.
void ShowKey(HWND page) {
  if (!HasKeyFeature() || !Has(page, kKeyEdit)) return;
  qv::devlink::SheetDeviceState *d = Device(page);
  if (d && d->deviceKeyValid) {
    char key[kKeyChars + 1] = {};
    std::memcpy(key, d->deviceKey, kKeyChars);
    if (d->deviceKeyKind == 1 || d->deviceKeyKind == 2) SetKeyText(page, key);
    Wipe(key, sizeof key);
    return;
  }
  char key[kKeyChars + 1] = {};
  StoredKey(page, key);
  SetKeyText(page, key);
  Wipe(key, sizeof key);
}

// Keeps the stored key in clear as the reference by which OnKeyEdited tells a real edit from an
// unchanged text.
void TakeKeySnapshot(HWND page) {
  qv::devlink::SheetDeviceState *d = Device(page);
  if (!d) return;
  char key[kKeyChars + 1] = {};
  StoredKey(page, key);
  std::memcpy(d->keySnapshot, key, sizeof d->keySnapshot);
  Wipe(key, sizeof key);
}

// The typed key into the block, enciphered; the snapshot takes its first characters.
void ReadKeyIntoBlock(HWND page) {
  DeviceOptionBlock *b = Options(page);
  if (!HasKeyFeature() || !Has(page, kKeyEdit) || !b) return;
  WCHAR wide[kCipherBytes] = {};
  GetDlgItemTextW(page, kKeyEdit, wide, kCipherBytes);
  BYTE work[kCipherBytes + 1] = {};
  WideCharToMultiByte(CP_ACP, 0, wide, -1, reinterpret_cast<char *>(work), kCipherBytes - 1, nullptr, nullptr);
  Wipe(wide, sizeof wide);
  // The snapshot moves to the key now being stored, so that later edits are compared with it and
  // not with the key at activation.
  if (qv::devlink::SheetDeviceState *d = Device(page)) {
    std::memset(d->keySnapshot, 0, sizeof d->keySnapshot);
    std::memcpy(d->keySnapshot, work, kKeyChars);
  }
  // An empty field is not enciphered: n stays 0 and the block ends with a cleared field and length
  // 0.
  const DWORD n = std::strlen(reinterpret_cast<const char *>(work))
                      ? EncryptPassword(qv::cipher::UiCipherSettings(), GetSheetPrinter(Ctx(page)), work, kCipherBytes)
                      : 0;
  // Only a cipher reaches the block: a key that could not be enciphered leaves it empty.
  std::memset(b->EncryptionPass, 0, sizeof b->EncryptionPass);
  if (n > 0 && n <= DWORD(kCipherBytes)) std::memcpy(b->EncryptionPass, work, n);
  b->nEncryptionPassLen = SHORT(n <= DWORD(kCipherBytes) ? n : 0);
  Wipe(work, sizeof work);
}

// ---- Enable states ----

void EnableIfVisible(HWND page, int id) { ShowControl(page, id, TRUE); }

// Derives the enable states from the block, the device state and the key check box, so it must run
// after those are up to date. Later steps override earlier ones.
void RefreshStates(HWND page) {
  const DeviceOptionBlock *b = Options(page);
  qv::devlink::SheetDeviceState *d = Device(page);
  const SheetUiState *ui = GetSheetUiState(Ctx(page));
  if (!b) return;
  const bool automatic = b->AutoAcquisition != 0;
  // With automatic acquisition and a device that answered, the media button is disabled.
  if (automatic && d && d->deviceAnswered) {
    if (HWND c = GetDlgItem(page, kMediaSetting)) EnableWindow(c, FALSE);
  } else {
    EnableIfVisible(page, kMediaSetting);
  }
  EnableIfVisible(page, kValueCombo);
  // A key the device reported under automatic acquisition cannot be edited here.
  if (d && d->deviceKeyValid && automatic) {
    for (int id : {kUseKey, kKeyEdit})
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
  } else {
    EnableIfVisible(page, kUseKey);
    // Reads the check box and not the block, so ShowKeyCheck has to come before this when
    // nEncryptionKey was changed in code.
    if (HWND c = GetDlgItem(page, kKeyEdit)) EnableWindow(c, IsDlgButtonChecked(page, kUseKey) == BST_CHECKED);
  }
  if (HWND c = GetDlgItem(page, kStartUp)) EnableWindow(c, b->Tallyview != 0 || (ui && ui->szPrinterHost[0]));
  if (!CanChangeDeviceSettings(Ctx(page)))
    for (int id : kLockList)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
}

// ---- Applying the device's answers ----

void AfterOptionChange(HWND page) {
  // The list comes first because the combo is filled from its selection; the constraint pass then
  // sees the block and the controls in agreement.
  RefillOptionListKeepingSelection(page);
  FillValueCombo(page);
  Constraints(page, 0, SelectedOptionIndex(page));
  Hint(page);
}

void ApplyOptionAnswers(HWND page, const qv::devlink::DeviceQueryLists &lists) {
  // The page is marked as changed just when the mapping reports that the block differs.
  if (qv::devlink::MapOptionAnswers(OptionList(), lists.options, lists.optionCount, Options(page))) Changed(page);
  AfterOptionChange(page);
  RefreshStates(page);
}

void ApplyTrayAnswers(HWND page, const qv::devlink::DeviceQueryLists &lists) {
  const qv::devlink::AuthModel model = qv::devlink::CurrentAuthModel();
  qv::devlink::MapConfigureTrayAnswers(model.mediaLists, model.model ? model.model->Dlg_MediaType : 0,
                                       model.defaultOptions, lists.trays, lists.trayCount,
                                       Options(page));
}

void ApplyKeyAnswer(HWND page, const qv::devlink::DeviceQueryLists &lists) {
  DeviceOptionBlock *b = Options(page);
  qv::devlink::SheetDeviceState *d = Device(page);
  if (!HasKeyFeature() || !b || !d) return;
  bool changed = false;
  if (lists.keyRecord && lists.keyRead) {
    // Both record fields are copied into buffers one byte longer, which guarantees a terminator.
    char kind[33] = {}, key[kKeyChars + 1] = {};
    std::memcpy(kind, lists.keyRecord->kind, 32);
    std::memcpy(key, lists.keyRecord->passphrase, kKeyChars);
    d->deviceKeyValid = 1;
    d->deviceKeyKind = qv::devlink::GetPassphraseKind(kind);
    std::memset(d->deviceKey, 0, sizeof d->deviceKey);
    std::memcpy(d->deviceKey, key, kKeyChars);
    // Kind 2 alone switches the use of the key on. A kind of 1 still lets ShowKey display the
    // reported key, but clears the check box.
    const SHORT use = d->deviceKeyKind == 2 ? 1 : 0;
    if (b->nEncryptionKey != use) {
      b->nEncryptionKey = use;
      ShowKeyCheck(page);
      changed = true;
    }
    char stored[kKeyChars + 1] = {};
    StoredKey(page, stored);
    // A key that differs from the stored one marks the page, ignoring case. The block's cipher is
    // not touched here: ShowKey puts the device's key in the edit field, and ReadKeyIntoBlock
    // stores it from there.
    if (std::strlen(stored) != std::strlen(key) || _stricmp(stored, key) != 0) changed = true;
    Wipe(stored, sizeof stored);
    Wipe(key, sizeof key);
  }
  if (lists.authMapped || lists.keyRead) {
    if (changed) Changed(page);
    AfterOptionChange(page);
  } else {
    // Nothing came back about authentication or the key, so the list and combo need no refill, and
    // one constraint pass is enough.
    Constraints(page, kRefresh, -1);
  }
  RefreshStates(page);
}

// The trays are mapped before the options and the key, whose handlers run the constraint rules and
// refresh the enable states. The key is shown last, once ApplyKeyAnswer has decided whether one is
// valid.
void ApplyAllAnswers(HWND page, const qv::devlink::DeviceQueryLists &lists) {
  ApplyTrayAnswers(page, lists);
  if (Has(page, kTrayList)) FillTrayMediaListView(page, Ctx(page));
  ApplyOptionAnswers(page, lists);
  ApplyKeyAnswer(page, lists);
  if (Device(page) && Device(page)->deviceKeyValid) {
    ShowKeyCheck(page);
    ShowKey(page);
  }
}

// Only the device's address (automatic acquisition off).
void ResolveAddress(HWND page) {
  const SheetContext *ctx = Ctx(page);
  SheetUiState *ui = GetSheetUiState(ctx);
  qv::devlink::SheetDeviceState *d = Device(page);
  if (!ui || !d) return;
  // The device itself is not queried on this path, so an answer from an earlier query must no
  // longer count in RefreshStates.
  d->deviceAnswered = 0;
  WCHAR name[MAX_PATH] = {};
  if (!GetPrinterName(GetSheetPrinter(ctx), name, MAX_PATH)) return;
  HMODULE dd = qv::devlink::LoadDeviceDataLibrary();
  BOOL usb = FALSE;
  char address[64] = {};
  if (qv::devlink::GetDeviceAddressForPrinter(TRUE, dd, name, Options(page), &usb, address) ==
      qv::devlink::kAddressFound) {
    std::memcpy(ui->szPrinterHost, address, sizeof address);
    d->usbConnection = usb;
  }
  if (dd) FreeLibrary(dd);
}

// Owns the results of one query for the length of a handler: the destructor frees the lists and
// wipes the clear key on each way out. Pass it by reference, since a copy's keyRecord would still
// point at the first object's key.
struct QueryLists {
  qv::devlink::DeviceQueryLists lists{};
  qv::linkapi::EncryptionSetting key{};
  QueryLists() { lists.keyRecord = &key; }
  ~QueryLists() {
    qv::devlink::FreeDeviceQueryLists(&lists);
    Wipe(&key, sizeof key);
  }
};

qv::devlink::LinkApiCache *CacheOf(HWND page) {
  const SheetUiState *ui = GetSheetUiState(Ctx(page));
  void *cache = nullptr;
  // The pointer is copied out as bytes, which makes no demand on the member's type or alignment.
  if (ui) std::memcpy(&cache, reinterpret_cast<const BYTE *>(ui) + offsetof(SheetUiState, linkApiCache), sizeof cache);
  return static_cast<qv::devlink::LinkApiCache *>(cache);
}

BOOL Acquire(HWND page, QueryLists &q) {
  const SheetContext *ctx = Ctx(page);
  return qv::devlink::AcquireDeviceForPage(page, GetSheetPrinter(ctx), CacheOf(page), Options(page),
                                           GetWorkOEMDev(ctx), GetSheetUiState(ctx), &q.lists);
}

// ---- Notifications ----

void OnSetActive(HWND page) {
  const SheetContext *ctx = Ctx(page);
  DeviceOptionBlock *b = Options(page);
  qv::devlink::SheetDeviceState *d = Device(page);
  FocusSheetTabs(page);
  ResetPreviewScroll(kConfigurePageId, page, 0, ctx);
  RefreshPrinterHost(0, ctx);
  QueryLists q;
  // An activation that directly follows an apply skips the query once. OnKillActive clears the
  // flag as well, so returning from another page asks again.
  if (d && d->justApplied) {
    d->justApplied = 0;
  } else if (d && b) {
    // The device's key is dropped before each new query, so that a failed one leaves the stored
    // key in charge.
    d->deviceKeyValid = 0;
    if (b->AutoAcquisition) {
      if (Acquire(page, q) && d->deviceAnswered) ApplyAllAnswers(page, q.lists);
    } else {
      ResolveAddress(page);
    }
  }
  RefillOptionListKeepingSelection(page);
  FillValueCombo(page);
  Constraints(page, 0, SelectedOptionIndex(page));
  Hint(page);
  if (HasKeyFeature()) {
    // The snapshot must precede ShowKey, because setting the edit's text triggers OnKeyEdited,
    // which would otherwise see a difference and mark the page.
    TakeKeySnapshot(page);
    ShowKeyCheck(page);
    ShowKey(page);
  }
  FillWebCombo(page);
  RefreshStates(page);
  // Both reference values are taken after the answers have been applied, so changes brought by the
  // device do not count as the user's.
  g_page.lastValueSelection = SendDlgItemMessageW(page, kValueCombo, CB_GETCURSEL, 0, 0);
  g_page.interimAtActivation = IsInterimNow(page);
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
}

// A result of 1 for PSN_KILLACTIVE keeps the sheet on this page. The focus goes to the control
// that needs attention.
INT_PTR Stay(HWND page, int control) {
  SetFocus(GetDlgItem(page, control));
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 1);
  return 1;
}

INT_PTR OnKillActive(HWND page) {
  SheetUiState *ui = GetSheetUiState(Ctx(page));
  if (ui) std::memset(ui->szPrinterHost, 0, sizeof ui->szPrinterHost);
  if (qv::devlink::SheetDeviceState *d = Device(page)) d->justApplied = 0;
  if (Has(page, kWebCombo) && SendDlgItemMessageW(page, kWebCombo, CB_GETCURSEL, 0, 0) == CB_ERR)
    return Stay(page, kWebCombo);
  const DeviceOptionBlock *b = Options(page);
  if (HasKeyFeature() && Has(page, kKeyEdit) && b) {
    // The typed key is checked only while its use is switched on; otherwise it is stored without
    // this test.
    if (b->nEncryptionKey && InputRuleOnChange(page, Ctx(page), kKeyEdit, 0, 0, 0, kKeyChars) == 0)
      return Stay(page, kKeyEdit);
    ReadKeyIntoBlock(page);
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return 0;
}

DWORD AuthTypeOf(HWND page) {
  const DeviceOptionSelections *s = qv::devlink::SelectionsOf(Options(page));
  static const struct {
    const char *value;
    DWORD type;
  } kTypes[] = {{"DevUserAuthentic_Dis", 1}, {"DevUserAuthentic_Engin", 3}, {"DevUserAuthentic_GeneralSV", 2},
                {"DevUserAuthentic_InterSV", 4}};
  // The first matching value wins, and 0 means that the option is absent or set to none of the
  // four.
  for (const auto &t : kTypes)
    if (IsDeviceOptionValue(s, OptionList(), "DevUserAuthentication", t.value)) return t.type;
  return 0;
}

// Deletes the control info, the renewal flag and both interim records, raises the update flag, and
// sets the reset flag and user type to 0. OnApply calls it when the interim mode was switched, in
// either direction.
void ResetMiddleServerData(HANDLE printer) {
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  qv::devlink::DeleteControlInfo(printer);
  qv::devlink::DeleteRenewalFlag(printer);
  qv::auth::DeleteInterimUI(place);
  qv::auth::DeleteInterimUITmp(place);
  qv::auth::SetUpdateFlag(place, 1);
  qv::devlink::WriteResetFlag(printer, 0);
  qv::auth::WriteUserType(place, 0);
}

INT_PTR OnApply(HWND page) {
  const SheetContext *ctx = Ctx(page);
  // The key has to be in the block before the host is told to apply, or the host would receive the
  // previous one.
  ReadKeyIntoBlock(page);
  NotifyHostApplyNow(ctx);
  if (qv::devlink::SheetDeviceState *d = Device(page)) d->justApplied = 1;
  const HANDLE printer = GetSheetPrinter(ctx);
  // AuthTypeOf reads the option from the block, so an option set to InterSV writes 4. Models
  // without InterimAuthenticSetting write nothing.
  if (Model() && Model()->InterimAuthenticSetting) qv::auth::WriteAuthType(qv::auth::LibraryPlace(printer), AuthTypeOf(page));
  const bool interim = IsInterimNow(page);
  if (interim != g_page.interimAtActivation) {
    ResetMiddleServerData(printer);
    // Moving the reference forward stops a second apply from clearing the data again.
    g_page.interimAtActivation = interim;
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
  return 0;
}

// ---- Commands ----

INT_PTR OnOptionSelected(HWND page) {
  Constraints(page, kOptionList, SelectedOptionIndex(page));
  Hint(page);
  FillValueCombo(page);
  // The combo now shows another option, so the row kept for undoing must belong to that one.
  g_page.lastValueSelection = SendDlgItemMessageW(page, kValueCombo, CB_GETCURSEL, 0, 0);
  RefreshStates(page);
  return 1;
}

LONG ComboData(HWND page, int id, LRESULT at) {
  return LONG(SendDlgItemMessageW(page, id, CB_GETITEMDATA, WPARAM(at), 0));
}

INT_PTR OnValueChosen(HWND page) {
  const DeviceOptionFeature *f = SelectedOption(page);
  const LRESULT sel = SendDlgItemMessageW(page, kValueCombo, CB_GETCURSEL, 0, 0);
  if (!f || sel == CB_ERR) return 1;
  // The value is stored before the check because the rules work on the block. A refusal then
  // stores the previous row's value again through the same path.
  StoreValue(page, *f, ComboData(page, kValueCombo, sel));
  if (Refused(Constraints(page, kValueCombo, f->nIndex)) && g_page.lastValueSelection != CB_ERR) {
    SendDlgItemMessageW(page, kValueCombo, CB_SETCURSEL, WPARAM(g_page.lastValueSelection), 0);
    StoreValue(page, *f, ComboData(page, kValueCombo, g_page.lastValueSelection));
  }
  Hint(page);
  // The row's text includes the value, and the tray cascade may have changed other rows, so the
  // whole list is rebuilt.
  RefillOptionListKeepingSelection(page);
  g_page.lastValueSelection = SendDlgItemMessageW(page, kValueCombo, CB_GETCURSEL, 0, 0);
  Changed(page);
  InvalidateRect(page, nullptr, TRUE);
  return 1;
}

// A value of the block through the constraint pass: a refusal puts the kept value back and shows it again.
INT_PTR ChangeBlockValue(HWND page, int control, bool tooltip, LONG (*get)(const DeviceOptionBlock &),
                         void (*set)(DeviceOptionBlock &, LONG), LONG value, void (*show)(HWND)) {
  DeviceOptionBlock *b = Options(page);
  if (!b) return 1;
  // The same try, check and undo as for option values, shared by the web entry and the key check
  // box. The three function pointers say how to read, write and show the one field concerned.
  const LONG kept = get(*b);
  set(*b, value);
  if (Refused(Constraints(page, control, -1, tooltip))) {
    set(*b, kept);
    show(page);
  }
  Hint(page);
  // Compares with the value before the change, so a refused choice does not mark the page.
  if (get(*b) != kept) Changed(page);
  RefreshStates(page);
  return 1;
}

INT_PTR OnWebChosen(HWND page) {
  const OptionItem *e = SelectedWebEntry(page);
  if (!e) return 1;
  return ChangeBlockValue(
      page, kWebCombo, true, [](const DeviceOptionBlock &b) { return LONG(b.Tallyview); },
      [](DeviceOptionBlock &b, LONG v) { b.Tallyview = BYTE(v); }, e->head.nValue, FillWebCombo);
}

INT_PTR OnUseKey(HWND page) {
  // The check box has already flipped when BN_CLICKED arrives, so its state is the new value;
  // ShowKeyCheck flips it back after a refusal.
  return ChangeBlockValue(
      page, kUseKey, false, [](const DeviceOptionBlock &b) { return LONG(b.nEncryptionKey); },
      [](DeviceOptionBlock &b, LONG v) { b.nEncryptionKey = SHORT(v); },
      IsDlgButtonChecked(page, kUseKey) == BST_CHECKED ? 1 : 0, ShowKeyCheck);
}

INT_PTR OnKeyEdited(HWND page) {
  const DeviceOptionBlock *b = Options(page);
  qv::devlink::SheetDeviceState *d = Device(page);
  // Without automatic acquisition, typing replaces a key reported earlier by the device, so
  // ShowKey goes back to the stored key from then on.
  if (b && !b->AutoAcquisition && d) d->deviceKeyValid = 0;
  const int rule = InputRuleOnUpdate(page, Ctx(page), kKeyEdit, kKeyChars);
  // Any result other than 1 is handed back at once and the comparison is skipped.
  if (rule != 1) return rule;
  WCHAR typed[260] = {};
  GetDlgItemTextW(page, kKeyEdit, typed, 260);
  char snapshot[kKeyChars + 1] = {};
  if (d) std::memcpy(snapshot, d->keySnapshot, kKeyChars);
  WCHAR shown[kKeyChars + 1] = {};
  // The snapshot is widened with the same code page as in SetKeyText, so an untouched key compares
  // equal and does not mark the page.
  MultiByteToWideChar(CP_ACP, 0, snapshot, -1, shown, kKeyChars + 1);
  if (std::u16string(typed) != std::u16string(shown)) Changed(page);
  Wipe(typed, sizeof typed);
  Wipe(shown, sizeof shown);
  Wipe(snapshot, sizeof snapshot);
  return 1;
}

INT_PTR OnRefresh(HWND page) {
  if (qv::stores::MessageBoxFromSlots(page, 8, 155, 0, MB_YESNO | MB_ICONQUESTION, 0, 0) != IDYES) return 0;
  const SheetContext *ctx = Ctx(page);
  qv::devlink::SheetDeviceState *d = Device(page);
  QueryLists q;
  BOOL cancelled = FALSE, reset = FALSE, authChanged = FALSE;
  if (qv::devlink::RefreshDeviceForPage(page, GetSheetPrinter(ctx), CacheOf(page), Options(page), GetWorkOEMDev(ctx),
                                        GetSheetUiState(ctx), &q.lists, &cancelled, &reset, &authChanged) &&
      !cancelled) {
    if (reset || authChanged) Changed(page);
    ApplyOptionAnswers(page, q.lists);
    // Only a key from this query may count, so the earlier one is dropped before the answer is
    // read.
    if (d) d->deviceKeyValid = 0;
    ApplyKeyAnswer(page, q.lists);
    if (d && d->deviceKeyValid) {
      ShowKeyCheck(page);
      ShowKey(page);
    }
    if (SelectedOption(page)) Constraints(page, kOptionList, SelectedOptionIndex(page));
    RefreshStates(page);
    ApplyTrayAnswers(page, q.lists);
  }
  InvalidateRect(page, nullptr, TRUE);
  // Done after a failed or cancelled refresh too, so the tray rows show what the block holds now.
  if (Has(page, kTrayList)) FillTrayMediaListView(page, ctx);
  return 0;
}

INT_PTR OnAcquisitionSetting(HWND page) {
  DeviceOptionBlock *b = Options(page);
  const SheetContext *ctx = Ctx(page);
  if (!b) return 1;
  // The sub-dialog writes into the same block, so the old settings are copied first to find out
  // whether anything changed.
  const SHORT automatic = b->AutoAcquisition;
  const BYTE custom = b->CustomAcquisition;
  WCHAR address[64] = {};
  std::memcpy(address, b->IPAddress, 63 * sizeof(WCHAR));
  if (OpenSubDialog(page, kAcquisitionTemplate) != 1) return 1;
  WCHAR now[64] = {};
  std::memcpy(now, b->IPAddress, 63 * sizeof(WCHAR));
  // Accepting the dialog without a change neither marks the page nor starts a query.
  if (b->AutoAcquisition == automatic && b->CustomAcquisition == custom && std::u16string(now) == std::u16string(address))
    return 1;
  Changed(page);
  RefreshPrinterHost(0, ctx);
  qv::devlink::SheetDeviceState *d = Device(page);
  QueryLists q;
  if (b->AutoAcquisition) {
    if (Acquire(page, q) && d && d->deviceAnswered) ApplyAllAnswers(page, q.lists);
  } else {
    // Switching to manual drops the device's key, which also lets RefreshStates enable the key
    // controls again.
    if (d) d->deviceKeyValid = 0;
    ResolveAddress(page);
  }
  Constraints(page, kRefresh, -1);
  RefreshStates(page);
  InvalidateRect(page, nullptr, TRUE);
  return 1;
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  const DeviceOptionBlock *b = Options(page);
  switch (id) {
    case kOptionList: return code == LBN_SELCHANGE ? OnOptionSelected(page) : 0;
    // CBN_SELENDOK reports a confirmed choice, so rows merely passed over in the open list do not
    // store a value or run the rules.
    case kValueCombo: return code == CBN_SELENDOK ? OnValueChosen(page) : 0;
    case kWebCombo: return code == CBN_SELENDOK ? OnWebChosen(page) : 0;
    case kUseKey: return code == BN_CLICKED && HasKeyFeature() ? OnUseKey(page) : 0;
    case kKeyEdit: return code == EN_UPDATE && HasKeyFeature() ? OnKeyEdited(page) : 0;
    case kRefresh: return code == BN_CLICKED ? OnRefresh(page) : 0;
    case kAcquisition: return code == BN_CLICKED ? OnAcquisitionSetting(page) : 0;
    case kStartUp:
      // Zero is the value of the one web-connection entry, so the printer's page opens just for
      // that setting.
      if (code == BN_CLICKED && b && b->Tallyview == 0) OpenWebPage(page);
      return 1;
    case kWebPage: OpenWebPage(page); return 1;
    case kConsumables: OpenSubDialog(page, kConsumablesTemplate); return 1;
    case kMediaSetting: FillTrayMediaListView(page, Ctx(page)); return 1;
  }
  return 0;
}

// ---- Drawing ----

INT_PTR OnDrawItem(HWND page, const DRAWITEMSTRUCT *item) {
  switch (item->CtlID) {
    case kPreview: {
      RECT pane = item->rcItem;
      PaintPreviewPane(kConfigurePageId, page, item->hDC, &pane, Ctx(page), 0);
      return 1;
    }
    case kHintIconId: DrawHintIcon(page, item); return 1;
    case kTrayList:
      DrawTrayMediaRow(page, item, int(TrayMediaStatusColumns(ProcessTrayMediaModel().info).size()));
      return 1;
    case kValueCombo:
    case kWebCombo: {
      // An empty combo sends itemID -1, for which there is no text to draw.
      if (item->itemID != UINT(-1) && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        std::u16string name;
        if (item->CtlID == UINT(kWebCombo)) {
          if (const auto *e = reinterpret_cast<const OptionItem *>(item->itemData)) name = Text48(e->szText);
        } else if (const DeviceOptionFeature *f = SelectedOption(page)) {
          // Item data holds the value number, not a row, so the text is found by searching the
          // selected option's values.
          for (LONG k = 0; f->pValues && f->pValues[k].head.szKey[0]; ++k)
            if (f->pValues[k].head.nValue == LONG(item->itemData)) name = Text48(f->pValues[k].szText);
        }
        FillItemBackground(item);
        DrawIconText(item, 0, reinterpret_cast<LPCWSTR>(name.c_str()));
      }
      // The focus mark is drawn after the background, which would paint over it.
      if ((item->itemAction & ODA_FOCUS) ||
          ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
        DrawItemFocusRect(item);
      return 1;
    }
  }
  if (FindStopIconRow(LONG(item->CtlID))) {
    ReqDrawStopInfoIconExp(page, int(item->CtlID), item);
    return 1;
  }
  return 0;
}

void ShowHelp(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // Pairs of control id and help number, closed by two zeros. A control added to the page needs
  // its own pair here.
  static const DWORD kHelpIds[] = {1200, 11100, 1104, 11100, 1329, 7020, 1078, 7020, 1079, 7030, 1081, 7030,
                                   1120, 7040, 1062, 7040, 1845, 7070, 1844, 7070, 1847, 7080, 1858, 7100,
                                   2187, 7110, 2188, 7110, 1840, 7120, 1841, 7120, 1842, 7130, 1015, DWORD(-1),
                                   1016, DWORD(-1), 0, 0};
  // F1 delivers the control's handle inside HELPINFO, a right click delivers it in wParam.
  if (message == WM_HELP) {
    const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
    ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(kHelpIds));
  } else {
    ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kHelpIds));
  }
  (void)page;
}

// List 1078's tab stop from the widest name it shows.
void SetOptionTabStop(HWND page) {
  HWND list = GetDlgItem(page, kOptionList);
  if (!list) return;
  HDC dc = GetDC(list);
  // Text is measured with the font the list draws with; the DC from GetDC starts out with the
  // system font.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const DeviceOptionFeature *f = OptionList(); f && f->szKey[0]; ++f) {
    if (!IsListedDeviceOption(*f)) continue;
    const std::u16string name = Text48(f->szText);
    SIZE size{};
    if (GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(name.c_str()), int(name.size()), &size))
      widest = std::max<int>(widest, size.cx);
  }
  // The list's stops count in quarters of its own font's average width, which the system font's base unit
  // only matches when the list uses that font.
  TEXTMETRICW metrics{};
  const LONG unit = GetTextMetricsW(dc, &metrics) ? metrics.tmAveCharWidth : LOWORD(GetDialogBaseUnits());
  if (old) SelectObject(dc, old);
  ReleaseDC(list, dc);
  int stop = OptionTabStop(widest, MAKELONG(unit, 0));
  SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
}

void OnInit(HWND page, LPARAM lParam) {
  // The dialog procedure ignores commands, notifications and drawing until this value is set.
  SetWindowLongPtrW(page, DWLP_USER, lParam);
  const SheetContext *ctx = Ctx(page);
  SubclassPreviewScroll(kConfigurePageId, page, ctx);
  ResetPreviewScroll(kConfigurePageId, page, 0, ctx);
  if (qv::devlink::SheetDeviceState *d = Device(page)) d->justApplied = 0;
  // The repaint procedure finds the list's own procedure where it keeps it; without it the list saw nothing.
  InstallFullRowRepaint(GetDlgItem(page, kTrayList));
  ReplaceDlgDispStringRows(page, Texts().rows.data());
  RecreateStopIconTooltips(page);
  CreatePageTooltipWindow(page);
  StoreStopIconRects(page);
  Hint(page);
  SetOptionTabStop(page);
  if (Has(page, kKeyEdit)) LimitEditByRule(page, ctx, kKeyEdit, kKeyChars);
  // The variants with the tray list: its columns, then the trays' media as the block holds them.
  if (Has(page, kTrayList)) {
    InitTrayMediaColumns(page);
    FillTrayMediaListView(page, ctx);
  }
  FillOptionList(page);
  // Selecting by message sends no LBN_SELCHANGE, so the value combo stays empty until OnSetActive
  // fills it.
  SendDlgItemMessageW(page, kOptionList, LB_SETCURSEL, 0, 0);
}

void OnDestroy(HWND page) {
  // The status block is released through the device data library's own export, so the library is
  // loaded for this one call and freed again.
  if (qv::devlink::SheetDeviceState *d = Device(page); d && d->usbStatus) {
    HMODULE dd = qv::devlink::LoadDeviceDataLibrary();
    using DeleteFn = void(WINAPI *)(void *);
    if (auto release = dd ? reinterpret_cast<DeleteFn>(reinterpret_cast<void *>(
                                GetProcAddress(dd, "DDProc_DeletePrinterStatus_USB")))
                          : nullptr)
      release(d->usbStatus);
    d->usbStatus = nullptr;
    if (dd) FreeLibrary(dd);
  }
  RemoveFullRowRepaint(GetDlgItem(page, kTrayList));
  DestroyPageTooltipWindow(page);
}

}  // namespace

// An option needs two values or more, as a single one offers no choice. The range test on nIndex
// is also what keeps Slot and SetSlot inside the Option array.
bool IsListedDeviceOption(const DeviceOptionFeature &option) {
  return option.nIndex >= 0 && option.nIndex < LONG(kMaxDeviceOptions) && option.pValues &&
         option.pValues[0].head.szKey[0] && option.pValues[1].head.szKey[0];
}

std::u16string DeviceWebPageUrl(const char *address) {
  WCHAR url[96];
  return PrinterPageUrl(address, url, 96) ? std::u16string(url) : std::u16string();
}

// Keeps the trays without gaps: enabling tray 3 also enables 1 and 2, disabling tray 2 also
// disables 3 and above. The changed option's slot must already hold its new value, and its key
// must begin with the 8 letters of OpInTray.
BOOL CascadeInputTrays(const DeviceOptionFeature *list, DeviceOptionBlock *block, const DeviceOptionFeature &changed) {
  if (!list || !block || !IsListedDeviceOption(changed)) return FALSE;
  auto number = [](const char *key) {
    LONG n = 0;
    // Reads the digits after the prefix, so OpInTray3 gives 3 and a key without digits gives 0.
    // The limit stops a long run of digits from overflowing.
    for (const char *c = key + 8; *c >= '0' && *c <= '9' && n < 1000000; ++c) n = n * 10 + (*c - '0');
    return n;
  };
  const LONG n = number(changed.szKey);
  const LONG chosen = Slot(block, changed.nIndex);
  bool enable = false;
  for (LONG k = 0; changed.pValues[k].head.szKey[0]; ++k)
    if (k == chosen) enable = _strnicmp(changed.pValues[k].head.szKey, "Ena", 3) == 0;
  BOOL any = FALSE;
  for (const DeviceOptionFeature *f = list; f->szKey[0]; ++f) {
    if (f == &changed || _strnicmp(f->szKey, "OpInTray", 8) != 0 || !IsListedDeviceOption(*f)) continue;
    const LONG m = number(f->szKey);
    // When enabling, trays with the same or a higher number are left alone; when disabling, those
    // with the same or a lower one.
    if (enable ? m >= n : m <= n) continue;
    for (LONG k = 0; f->pValues[k].head.szKey[0]; ++k) {
      // Takes the first value whose key begins with the wanted prefix. A tray without such a value
      // keeps its slot.
      if (_strnicmp(f->pValues[k].head.szKey, enable ? "Ena" : "Dis", 3) != 0) continue;
      if (Slot(block, f->nIndex) != k) {
        SetSlot(block, f->nIndex, k);
        any = TRUE;
      }
      break;
    }
  }
  return any;
}

// List box tab stops count in quarters of the average character width. A widest name of 120 pixels
// at 6 pixels a character gives 480 / 6 + 10 = 90, where the 10 is the gap. Units below 2 become
// 1, which rules out a division by zero.
int OptionTabStop(int widestPixels, LONG dialogBaseUnits) {
  int unit = LOWORD(dialogBaseUnits);
  if (unit < 2) unit = 1;
  return widestPixels * 4 / unit + 10;
}

}  // namespace qv::printer

using namespace qv::printer;

extern "C" QV_EXPORT INT_PTR WINAPI Prc_PrnDeviceOptionProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The 2012 library's printer pages apply an imported setting once, before anything else.
  if (message == WM_INITDIALOG && LibraryGeneration() == ModelGeneration::k2012)
    AutoApplyPropertySheetOnce(page, wParam, reinterpret_cast<const SheetContext *>(lParam));
  INT_PTR hooked = 0;
  // The hook may answer a message itself, in which case none of the page's own handling below
  // takes place.
  if (OfferPageMessage(kConfigurePageId, page, message, wParam, lParam, &hooked)) return hooked;
  ComboTipPreProc(page, message, wParam, lParam);
  const bool bound = GetWindowLongPtrW(page, DWLP_USER) != 0;
  switch (message) {
    case WM_INITDIALOG: OnInit(page, lParam); return 0;
    case WM_COMMAND: return bound ? OnCommand(page, wParam) : 0;
    case WM_NOTIFY:
      if (!bound) return 0;
      switch (NotifyCode(message, lParam)) {
        case UINT(PSN_SETACTIVE): OnSetActive(page); return 0;
        case UINT(PSN_KILLACTIVE): return OnKillActive(page);
        case UINT(PSN_APPLY): return OnApply(page);
        case UINT(PSN_HELP): ShowContextHelp(page, HELP_CONTEXT, kHelpContext); return 0;
      }
      return 0;
    case WM_DRAWITEM: return bound ? OnDrawItem(page, reinterpret_cast<const DRAWITEMSTRUCT *>(lParam)) : 0;
    // Not tied to the bound test: owner-drawn combos ask for their height while the dialog is
    // being created, before WM_INITDIALOG.
    case WM_MEASUREITEM: {
      auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
      if (m->CtlID != UINT(kValueCombo) && m->CtlID != UINT(kWebCombo)) return 0;
      m->itemHeight = 16;
      return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: ShowHelp(page, message, wParam, lParam); return TRUE;
    case WM_DESTROY: OnDestroy(page); return 0;
  }
  return 0;
}
