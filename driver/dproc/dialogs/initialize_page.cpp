// The Initialize page: attestation, department administration with its access number, e-mail notification,
// and the three detail dialogs. The UI driver's sheets do not add it; a host adding template 161 gets it.
#include "initialize_page.h"

#include <prsht.h>

#include <cstring>
#include <iterator>
#include <string>

#include "control_help.h"
#include "device_data_hooks.h"
#include "dialog_functions.h"
#include "easyset_selector.h"
#include "initialize_dialogs.h"
#include "page_common.h"
#include "page_hints.h"
#include "preview.h"
#include "setting_dialog.h"
#include "sheet_context.h"

namespace {

constexpr int kAttestation = 1866, kAttestationButton = 1867, kDepartment = 1229, kDepartmentButton = 1220,
              kAccessLabel = 1868, kAccessNumber = 1875, kAccessRange = 1869, kEmail = 1218, kEmailButton = 1233,
              kDriverVersion = 1865, kDefault = 1032;
constexpr UINT kHelpContext = 13000;
constexpr int kAccessNumberChars = 4;
// ApplyLockList gets this list in OnInit and again at the end of UpdateStates, so a new control
// that is to follow the lock has to be entered here.
constexpr int kLockList[] = {1235, 1123, 1130, 1201, 1132, 1133, 1134, kAttestation, kAttestationButton,
                             kDepartment, kDepartmentButton, kAccessNumber, kEmail, kEmailButton,
                             kDriverVersion, kDefault};
// The access label, edit and range text share topic 13050. Rows holding DWORD(-1) make WM_HELP end
// quietly in the page procedure instead of opening a topic.
constexpr ControlHelp kHelp[] = {
    {1131, 9570},  {1132, 9570},  {1133, 9580},  {1134, 9590},        {kAttestation, 13010},
    {kAttestationButton, 13020},  {kDepartment, 13030},  {kDepartmentButton, 13040}, {kAccessLabel, 13050},
    {kAccessNumber, 13050},       {kAccessRange, 13050}, {kEmail, 13060},  {kEmailButton, 13070},
    {kDriverVersion, 13080},      {1201, 9520},  {1130, 11000}, {kDefault, 9510},  {1199, DWORD(-1)},
    {1235, DWORD(-1)},            {1123, DWORD(-1)},     {1069, DWORD(-1)}, {1135, DWORD(-1)}, {1074, DWORD(-1)},
    {1015, DWORD(-1)},            {1016, DWORD(-1)}};

const SheetContext *Ctx(HWND page) { return GetSheetContext(page); }
// Hands out a reference into the sheet's working block, so a write through it takes effect at once
// and needs no store step. The pointer is dereferenced untested, which is why OnCommand leaves
// early while the page has no context.
OEMDEV &Block(HWND page) { return *GetWorkOEMDev(Ctx(page)); }
bool Has(HWND page, int id) { return GetDlgItem(page, id) != nullptr; }

// The length is capped at four, so a number that fills all four characters reads correctly whether
// or not a zero follows it.
std::string AccessNumber(const OEMDEV &b) { return std::string(b.szAccessNumber, strnlen(b.szAccessNumber, kAccessNumberChars)); }

void SetAccessNumber(OEMDEV &b, const std::string &number) {
  // Clearing the whole field first keeps old digits from surviving a shorter number: "12" written
  // over "3456" must read back as "12", not "1256".
  std::memset(b.szAccessNumber, 0, sizeof b.szAccessNumber);
  std::memcpy(b.szAccessNumber, number.data(), std::min<size_t>(number.size(), kAccessNumberChars));
}

// What the edit shows, as the access number is stored: at most four characters of the ANSI code page.
std::string TypedAccessNumber(HWND page) {
  WCHAR wide[kAccessNumberChars + 1] = {};
  GetDlgItemTextW(page, kAccessNumber, wide, kAccessNumberChars + 1);
  // A double-byte code page can need two bytes for a character, hence eight bytes and a
  // terminator. The size passed below leaves out the last byte, which stays zero.
  char text[kAccessNumberChars * 2 + 1] = {};
  WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text - 1, nullptr, nullptr);
  // The cut is in bytes, as the field is stored: two double-byte characters already fill it.
  return std::string(text, strnlen(text, kAccessNumberChars));
}

void ShowAccessNumber(HWND page, const std::string &number) {
  // With an explicit length MultiByteToWideChar writes no terminator; the zeroed fifth element
  // supplies it. An empty number converts nothing and so clears the edit.
  WCHAR wide[kAccessNumberChars + 1] = {};
  MultiByteToWideChar(CP_ACP, 0, number.data(), int(number.size()), wide, kAccessNumberChars);
  SetDlgItemTextW(page, kAccessNumber, wide);
}

// The model's switches for the page's groups; the department controls are always offered.
bool Offered(HWND page, int id) {
  const ModelInfo *m = PageModel();
  // Availability is asked first and overrules the model. Without a model the attestation and
  // e-mail groups are withheld, while ids outside the switch pass.
  if (!IsPageControlAvailable(Ctx(page), kInitializePageId, id)) return false;
  switch (id) {
    case kAttestation:
    case kAttestationButton: return m && m->UserAuthentication;
    case kEmail:
    case kEmailButton: return m && m->EmailNotify;
  }
  return true;
}

void UpdateStates(HWND page) {
  const OEMDEV &b = Block(page);
  ShowControl(page, kAttestationButton, b.bAttestation != 0);
  ShowControl(page, kDepartmentButton, b.bDepartmentAdmin != 0);
  ShowControl(page, kAccessNumber, b.bDepartmentAdmin != 0);
  ShowControl(page, kEmailButton, b.bEmailNotify != 0);
  EnablePrinterInfoButton(page, Ctx(page));
  // The lock list comes after the calls above so that they cannot overwrite what it sets.
  ApplyLockList(page, Ctx(page), kLockList, std::size(kLockList));
}

void ShowValues(HWND page) {
  const OEMDEV &b = Block(page);
  if (Has(page, kAccessNumber)) ShowAccessNumber(page, AccessNumber(b));
  // CheckDlgButton sends no BN_CLICKED, so filling the boxes does not run OnSwitch or its
  // constraints.
  for (auto [id, on] : {std::pair{kAttestation, b.bAttestation}, std::pair{kDepartment, b.bDepartmentAdmin},
                        std::pair{kEmail, b.bEmailNotify}})
    if (Has(page, id)) CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void Changed(HWND page) {
  NotifyPageChanged(page);
  MarkEasySetUntitled(page, Ctx(page));
}

void OnInit(HWND page, const SheetContext *ctx) {
  // The limit matches the buffer in TypedAccessNumber; longer input would be cut there without the
  // user seeing it.
  SendDlgItemMessageW(page, kAccessNumber, EM_LIMITTEXT, kAccessNumberChars, 0);
  for (int id : {kAttestation, kAttestationButton, kDepartment, kDepartmentButton, kAccessLabel, kAccessNumber,
                 kAccessRange, kEmail, kEmailButton})
    ShowAvailable(page, id, Offered(page, id));
  StoreStopIconRects(page);
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
  UpdateStates(page);
}

void OnSetActive(HWND page) {
  // Constraints run before ShowValues, so the controls show what the block holds afterwards.
  RunPageConstraints(page, 0);
  ShowDialogHint(page, Ctx(page), kInitializePageId, TRUE);
  ShowValues(page);
  UpdateStates(page);
}

// Leaving the page: an access number that does not pass keeps it, with the warning.
INT_PTR OnKillActive(HWND page) {
  OEMDEV &b = Block(page);
  // The number is stored before it is checked, so a rejected one stays in the block and in the
  // edit for correction. On a page without the edit, the stored number is still checked.
  if (Has(page, kAccessNumber)) SetAccessNumber(b, TypedAccessNumber(page));
  if (!IsValidAccessNumber(AccessNumber(b))) {
    ShowRangeWarning(page, 246, {});
    FocusDlgItem(page, kAccessNumber);
    RejectPageChange(page);
    return TRUE;
  }
  // The switches are copied only once the number has passed. A box missing from the template
  // leaves its field as it was.
  for (auto [id, field] : {std::pair{kAttestation, &b.bAttestation}, std::pair{kDepartment, &b.bDepartmentAdmin},
                           std::pair{kEmail, &b.bEmailNotify}})
    if (Has(page, id)) *field = BYTE(IsDlgButtonChecked(page, id) == BST_CHECKED);
  // A zero result tells the property sheet that the page may lose activation.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return FALSE;
}

// The new state goes into the block before the constraints run, because they are to judge it. If
// they decline or warn, both field and box return to the old value. Example: old 0, a click stores
// 1, the constraint declines, the field is 0 again, and Changed is not called.
INT_PTR OnSwitch(HWND page, int id, BYTE &field) {
  const BYTE old = field;
  field = BYTE(IsDlgButtonChecked(page, id) == BST_CHECKED);
  const int r = RunPageConstraints(page, id);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    field = old;
    CheckDlgButton(page, id, old ? BST_CHECKED : BST_UNCHECKED);
  }
  ShowDialogHint(page, Ctx(page), kInitializePageId, TRUE);
  if (field != old) Changed(page);
  UpdateStates(page);
  RepaintPreview(page);
  return 1;
}

void OnDefault(HWND page) {
  FocusDlgItem(page, kDefault);
  OEMDEV &b = Block(page);
  // The defaults are taken as a local copy, and only the number and the three switches are carried
  // over; other fields of the block keep their values.
  const OEMDEV d = SheetDefaultBlock(Ctx(page));
  std::memcpy(b.szAccessNumber, d.szAccessNumber, sizeof b.szAccessNumber);
  // Ends the number after its four characters, whatever the copied default holds there.
  b.szAccessNumber[kAccessNumberChars] = 0;
  b.bAttestation = d.bAttestation;
  b.bDepartmentAdmin = d.bDepartmentAdmin;
  b.bEmailNotify = d.bEmailNotify;
  ShowValues(page);
  UpdateStates(page);
  RepaintPreview(page);
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  // Controls can send notifications before the page has its context; these are dropped because
  // Block needs one.
  if (!Ctx(page)) return 0;
  OEMDEV &b = Block(page);
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kAttestation: return code == BN_CLICKED ? OnSwitch(page, id, b.bAttestation) : 0;
    case kDepartment: return code == BN_CLICKED ? OnSwitch(page, id, b.bDepartmentAdmin) : 0;
    case kEmail: return code == BN_CLICKED ? OnSwitch(page, id, b.bEmailNotify) : 0;
    case kAttestationButton:
    case kDepartmentButton:
    case kEmailButton: {
      if (code != BN_CLICKED) return 0;
      const int dialog = id == kAttestationButton ? kAttestationSettingTemplate
                         : id == kDepartmentButton ? kDepartmentSettingTemplate
                                                   : kEmailSettingTemplate;
      // Closing the detail dialog with OK counts as a change even if the values are the same. The
      // states and the preview are refreshed after Cancel too.
      if (OpenSubDialog(page, dialog) == IDOK) Changed(page);
      UpdateStates(page);
      RepaintPreview(page);
      return 1;
    }
    case kAccessNumber: {
      if (code != EN_CHANGE) return 0;
      const std::string before = AccessNumber(b);
      SetAccessNumber(b, TypedAccessNumber(page));
      // EN_CHANGE also arrives when ShowAccessNumber sets the text. The block then already holds
      // that number, so the comparison keeps a mere display from marking the page changed.
      if (AccessNumber(b) != before) Changed(page);
      return 1;
    }
    case kDefault:
      if (code == BN_CLICKED) OnDefault(page);
      return 1;
    case kDriverVersion: return 1;
  }
  return 0;
}

INT_PTR OnDrawItem(HWND, const DRAWITEMSTRUCT *) { return 0; }

void PaintLogo(HWND page) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint have to run even if nothing is drawn: they validate the update region,
  // without which Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(page, &ps);
  RECT client{};
  GetClientRect(page, &client);
  if (auto draw = GetDeviceDataHooks().drawLogoImage) draw(dc, page, &client, 6);
  EndPaint(page, &ps);
}

}  // namespace

DWORD InitializePageHelpId(int controlId) { return FindControlHelp(kHelp, controlId); }

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocInitializeProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The initializers are positional and must follow the field order of DocumentPage. The table is
  // static, so the same one serves each message.
  static const DocumentPage kPage = {
      kInitializePageId, kHelpContext, OnInit, nullptr, [](UINT) -> UINT { return 0; },
      OnDrawItem, OnCommand, OnSetActive, OnKillActive, 1, 0, true};
  if (message == WM_HELP && lParam) {
    // Controls marked -1 have no topic.
    const DWORD help = InitializePageHelpId(reinterpret_cast<const HELPINFO *>(lParam)->iCtrlId);
    if (help != DWORD(-1)) ShowHelpTopic(page, help);
    return TRUE;
  }
  // Painting is taken over only when a logo hook is set and the page has its user data; otherwise
  // WM_PAINT goes on to the shared page procedure.
  if (message == WM_PAINT && GetDeviceDataHooks().drawLogoImage && GetWindowLongPtrW(page, DWLP_USER)) {
    PaintLogo(page);
    return TRUE;
  }
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}
