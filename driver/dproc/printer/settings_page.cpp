// The Settings page of the printer sheet: the driver's printer-wide switches, each through the model's
// constraint rules, and the Custom Paper Setting button.
#include "settings_page.h"

#include <htmlhelp.h>
#include <prsht.h>

#include <cstring>
#include <vector>

#include "auto_apply.h"
#include "constraint_engine.h"
#include "custom_paper_dialog.h"
#include "device_options.h"
#include "dialog_functions.h"
#include "model_generation.h"
#include "page_common.h"
#include "page_hints.h"
#include "preview.h"
#include "section_items.h"
#include "settings_helpers.h"
#include "sheet_context.h"
#include "sibling_path.h"

namespace qv::printer {
namespace {

// Shows SHORT fields of the sheet's device option block as check boxes and writes the user's ticks
// back. The page procedure routes the work: initialisation stores the context and hides what the
// model or host lacks, activation runs a constraint pass and then loads the boxes, a click is
// tried against the constraints at once, and leaving the page stores the boxes again. The block is
// the shared state and the boxes are a view of it, so a change made behind them needs
// ShowSwitches, with RefreshStates afterwards for visibility and locks.
constexpr int kEmfSpool = 2266, kConstraintMessage = 1106, kServerForms = 1238, kFirstSheetAll = 1864,
              kHardSecurity = 1863, kVerify = 2189, kPopup = 2190, kCustomPaper = 1232, kEmfIcon = 2503,
              kPreview = 1104;
constexpr UINT kHelpContext = 8000;
// Controls greyed when the context may not change device settings. The first-sheet and hardening
// boxes are not in the list, so this lock leaves them alone.
constexpr int kLockList[] = {kEmfSpool, kConstraintMessage, kServerForms, kVerify, kPopup, kCustomPaper};

const SheetContext *Ctx(HWND page) { return GetSheetContext(page); }
DeviceOptionBlock *Options(HWND page) { return GetSheetDeviceOptions(Ctx(page)); }
const ModelInfo *Model() { return PageModel(); }
bool Has(HWND page, int id) { return GetDlgItem(page, id) != nullptr; }
void Hint(HWND page) { ShowDialogHint(page, Ctx(page), kSettingsPageId, TRUE); }
// The sheet of the UI driver itself (a plug-in host has an item tree of its own).
bool OnUiDriverHost(HWND page) { return !IsPluginHost(Ctx(page)); }

// Each switch's field, by its offset in the block (the block is packed: read and written by value).
struct Switch {
  int id;
  size_t at;
};
// A row here is enough to have a box loaded, stored and handled on click, since those paths all
// walk this table. The field must be a SHORT, because Get and Set copy exactly that size.
constexpr Switch kSwitches[] = {
    {kEmfSpool, offsetof(DeviceOptionBlock, EMFSpool)},
    {kConstraintMessage, offsetof(DeviceOptionBlock, DisplayConstMsg)},
    {kServerForms, offsetof(DeviceOptionBlock, UseServerForm)},
    {kFirstSheetAll, offsetof(DeviceOptionBlock, FirstSheetAll)},
    {kHardSecurity, offsetof(DeviceOptionBlock, HardSecurityMode)},
    {kVerify, offsetof(DeviceOptionBlock, nDeviceWord962)},  // VerifyAuthentic
    {kPopup, offsetof(DeviceOptionBlock, nDeviceWord964)},   // PopupAuthenticDlg
};

// Copies bytes instead of dereferencing a SHORT pointer, as a packed field may sit at a misaligned
// address.
SHORT Get(const DeviceOptionBlock *b, size_t at) {
  SHORT v = 0;
  std::memcpy(&v, reinterpret_cast<const BYTE *>(b) + at, sizeof v);
  return v;
}
void Set(DeviceOptionBlock *b, size_t at, SHORT v) { std::memcpy(reinterpret_cast<BYTE *>(b) + at, &v, sizeof v); }
const Switch *SwitchOf(int id) {
  for (const Switch &s : kSwitches)
    if (s.id == id) return &s;
  return nullptr;
}

// Built once, on the first call, and shared by later ones. The built-in English texts stay when
// the path is empty or the model file does not open. The empty row at the end closes the list,
// because only a bare pointer is passed on, without a count.
std::vector<DisplayStringRow> &Texts() {
  static std::vector<DisplayStringRow> rows = [] {
    std::vector<DisplayStringRow> r = {MakeDisplayRow(kSettingsPageId, u"Settings", "Prop_Settings"),
                                       MakeDisplayRow(kEmfSpool, u"Use EMF Spooling", "EMFSpool"),
                                       MakeDisplayRow(1083, u"User Data", "UserData"),
                                       MakeDisplayRow(kConstraintMessage, u"Display Constraint Message",
                                                      "DisplayConstMsg"),
                                       MakeDisplayRow(kServerForms, u"Use Print Server Properties Form",
                                                      "UseServerForm"),
                                       MakeDisplayRow(kFirstSheetAll, u"First Sheet Setting to All Sheets",
                                                      "FirstSheetAll"),
                                       MakeDisplayRow(kHardSecurity, u"Hardening Security Mode", "HardSecurityMode"),
                                       MakeDisplayRow(kCustomPaper, u"Custom Paper Setting...", "SetCustomPaper"),
                                       DisplayStringRow{}};
    const std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
    if (VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()))) {
      LoadDisplayRows(file, "Property_11", r.data());
      VmdCloseFile(file);
    }
    return r;
  }();
  return rows;
}

void ShowSwitches(HWND page) {
  const DeviceOptionBlock *b = Options(page);
  if (!b) return;
  // Any nonzero field shows as ticked. A field holding 2 would therefore come back from
  // ReadSwitches as 1.
  for (const Switch &s : kSwitches)
    if (Has(page, s.id)) CheckDlgButton(page, s.id, Get(b, s.at) ? BST_CHECKED : BST_UNCHECKED);
}

// Only the check boxes the template has: a switch without one keeps its field.
void ReadSwitches(HWND page) {
  DeviceOptionBlock *b = Options(page);
  if (!b) return;
  // A hidden box still exists for Has, so its state is written too; it must have been loaded by
  // ShowSwitches before this runs.
  for (const Switch &s : kSwitches)
    if (Has(page, s.id)) Set(b, s.at, IsDlgButtonChecked(page, s.id) == BST_CHECKED ? 1 : 0);
}

// Safe to repeat: it runs on activation and after a click. The order matters, since the lock list
// is applied last and so overrides what the ShowControl calls did to the same controls.
void RefreshStates(HWND page) {
  const SheetContext *ctx = Ctx(page);
  const ModelInfo *m = Model();
  if (OnUiDriverHost(page)) {
    // With no model information the switch and its icon are both hidden.
    const bool emf = m && m->EMFSpool;
    ShowDlgItem(page, kEmfIcon, emf);
    ShowDlgItem(page, kEmfSpool, emf);
  } else {
    ShowDlgItem(page, kEmfSpool, FALSE);
  }
  ShowControl(page, kVerify, TRUE);
  ShowControl(page, kPopup, TRUE);
  const DeviceOptionBlock *b = Options(page);
  // The null test on the block must precede the last call, which gets a pointer computed from the
  // block: the selections start at OptionCount, not at the block's beginning.
  const bool locked = OnUiDriverHost(page) && IsPrinterConnection(GetSheetPrinter(ctx)) && !IsVistaOrLater() && b &&
                      IsFixSecurePrintEnabled(nullptr, reinterpret_cast<const DeviceOptionSelections *>(
                                                           reinterpret_cast<const BYTE *>(b) +
                                                           offsetof(DeviceOptionBlock, OptionCount)),
                                              nullptr);
  ShowControl(page, kEmfSpool, !locked);
  if (!CanChangeDeviceSettings(ctx))
    for (int id : kLockList)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
}

// Writes the new value first, then lets the constraint pass judge it, and undoes it on refusal.
// For example, a field at 0 is ticked and becomes 1; if the pass declines, it returns to 0, the
// box is cleared and the sheet is not marked as changed.
INT_PTR OnSwitchClicked(HWND page, const Switch &s) {
  DeviceOptionBlock *b = Options(page);
  if (!b) return 1;
  const SHORT kept = Get(b, s.at);
  // The copy is taken before Set, so restoring it also brings back the clicked field's old value.
  DeviceOptionBlock whole{};
  std::memcpy(&whole, b, sizeof whole);
  Set(b, s.at, IsDlgButtonChecked(page, s.id) == BST_CHECKED ? 1 : 0);
  const int r = DoConstraints(0, page, reinterpret_cast<LPARAM>(PageTooltipWindow(page)), s.id, -1);
  if (r == kConstraintDeclined && s.id == kEmfSpool) {
    // The pass may have changed other fields: the whole block goes back.
    std::memcpy(b, &whole, sizeof whole);
    // Other boxes may be showing values from the undone pass, so they are all reloaded, not just
    // the clicked one.
    ShowSwitches(page);
  } else if (r == kConstraintDeclined || r == kConstraintWarned) {
    // A warning is treated like a refusal here, and only the clicked field goes back.
    Set(b, s.at, kept);
    CheckDlgButton(page, s.id, kept ? BST_CHECKED : BST_UNCHECKED);
  }
  Hint(page);
  // Compares the field as it stands after the pass and any undo, so a click that came to nothing
  // does not enable Apply.
  if (Get(b, s.at) != kept) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  RefreshStates(page);
  return 1;
}

void OnInit(HWND page, LPARAM lParam) {
  // Comes before everything else because the page procedure ignores commands, notifications and
  // drawing while this slot is zero.
  SetWindowLongPtrW(page, DWLP_USER, lParam);
  const SheetContext *ctx = Ctx(page);
  SubclassPreviewScroll(kSettingsPageId, page, ctx);
  ResetPreviewScroll(kSettingsPageId, page, 0, ctx);
  ReplaceDlgDispStringRows(page, Texts().data());
  RecreateStopIconTooltips(page);
  CreatePageTooltipWindow(page);
  StoreStopIconRects(page);
  Hint(page);
  const ModelInfo *m = Model();
  if (!OnUiDriverHost(page)) ShowDlgItem(page, kCustomPaper, FALSE);
  if (!(m && m->FirstSheetAll)) ShowDlgItem(page, kFirstSheetAll, FALSE);
  // This generation's model data has no hardening-security switch.
  ShowDlgItem(page, kHardSecurity, FALSE);
  if (!(m && m->VerifyAuthentic)) ShowDlgItem(page, kVerify, FALSE);
  for (int id : {2583, 2585, 2584, 2586}) ShowDlgItem(page, id, FALSE);
}

// The constraint pass runs before ShowSwitches, so the boxes show the values it left in the block.
// Control id 0 stands for no particular switch, unlike the pass made on a click.
void OnSetActive(HWND page) {
  FocusSheetTabs(page);
  ResetPreviewScroll(kSettingsPageId, page, 0, Ctx(page));
  DoConstraints(0, page, reinterpret_cast<LPARAM>(PageTooltipWindow(page)), 0, -1);
  Hint(page);
  ShowSwitches(page);
  RefreshStates(page);
}

void ShowHelp(UINT message, WPARAM wParam, LPARAM lParam) {
  // Pairs of control id and help topic, closed by two zeros; DWORD(-1) marks a control without
  // help. A new pair must go before the zeros.
  static const DWORD kHelpIds[] = {1083, 8010, 2266, 8040, 1106, 8050, 1238, 8060, 1232, 8070, 1104, 11100,
                                   1200, 11100, 1864, 8075, 1863, 8080, 2189, 8082, 2190, 8084, 1015, DWORD(-1),
                                   1016, DWORD(-1), 0, 0};
  // The two messages carry the control differently: WM_HELP in the HELPINFO behind lParam,
  // WM_CONTEXTMENU as a window handle in wParam.
  if (message == WM_HELP)
    ShowContextHelp(static_cast<HWND>(reinterpret_cast<const HELPINFO *>(lParam)->hItemHandle), HELP_WM_HELP,
                    reinterpret_cast<ULONG_PTR>(kHelpIds));
  else
    ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kHelpIds));
}

}  // namespace
}  // namespace qv::printer

using namespace qv::printer;

extern "C" QV_EXPORT INT_PTR WINAPI Prc_PrnSettingsProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The 2012 library's printer pages apply an imported setting once, before anything else.
  if (message == WM_INITDIALOG && LibraryGeneration() == ModelGeneration::k2012)
    AutoApplyPropertySheetOnce(page, wParam, reinterpret_cast<const SheetContext *>(lParam));
  INT_PTR hooked = 0;
  // A hook that takes the message ends the handling here, with its own result; for WM_INITDIALOG
  // that means OnInit does not run.
  if (OfferPageMessage(kSettingsPageId, page, message, wParam, lParam, &hooked)) return hooked;
  // Read before the switch, so it is still the old value while WM_INITDIALOG is handled. Controls
  // can send messages before initialisation, and those are dropped.
  const bool bound = GetWindowLongPtrW(page, DWLP_USER) != 0;
  switch (message) {
    case WM_INITDIALOG: OnInit(page, lParam); return 0;
    case WM_COMMAND: {
      if (!bound || HIWORD(wParam) != BN_CLICKED) return 0;
      const int id = LOWORD(wParam);
      if (id == kCustomPaper) {
        OpenSubDialog(page, kCustomPaperTemplate);
        return 1;
      }
      if (const Switch *s = SwitchOf(id)) return OnSwitchClicked(page, *s);
      return 0;
    }
    case WM_NOTIFY:
      if (!bound) return 0;
      switch (NotifyCode(message, lParam)) {
        case UINT(PSN_SETACTIVE): OnSetActive(page); return 0;
        case UINT(PSN_KILLACTIVE):
          // The property sheet also sends this to the active page before PSN_APPLY, so the block
          // is already up to date when the host is told to apply.
          ReadSwitches(page);
          SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
          return 0;
        case UINT(PSN_APPLY): NotifyHostApplyNow(GetSheetContext(page)); return 0;
        case UINT(PSN_HELP): ShowContextHelp(page, HELP_CONTEXT, kHelpContext); return 0;
      }
      return 0;
    case WM_DRAWITEM: {
      if (!bound) return 0;
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (item->CtlID == UINT(kPreview)) {
        // A local copy, since the item is const and the painter takes a pointer to a writable
        // rectangle.
        RECT pane = item->rcItem;
        PaintPreviewPane(kSettingsPageId, page, item->hDC, &pane, GetSheetContext(page), 0);
        return TRUE;
      }
      if (item->CtlID == UINT(kHintIconId)) {
        DrawHintIcon(page, item);
        return TRUE;
      }
      // Stop icons are recognised by looking up the control id; an id with no row falls through to
      // 0, meaning not drawn here.
      if (FindStopIconRow(LONG(item->CtlID))) {
        ReqDrawStopInfoIconExp(page, int(item->CtlID), item);
        return TRUE;
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: ShowHelp(message, wParam, lParam); return TRUE;
    case WM_DESTROY: DestroyPageTooltipWindow(page); return 0;
  }
  return 0;
}
