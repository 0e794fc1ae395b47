/*
 * Runs the document page for front cover, back cover, separator and OHP interleave sheets, each
 * with a check box, a kind combo and a tray combo. The page procedure hands a table of callbacks
 * to the common document page code; on activation the constraints run, the lists are filled and
 * the controls are set from the sheet's work block. A user's change goes through OnCommand to
 * OnChange, which writes one field, runs the constraints and puts the old value back if they
 * object. FieldOf ties each control id to its field in the block, so filling, changing and
 * restoring defaults share the same code. UpdateStates comes last in each path, because it goes by
 * the check boxes as they then stand.
 */
#include "cover_page.h"
#include "model_generation.h"

#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "control_help.h"
#include "dialog_functions.h"
#include "layout_geometry.h"
#include "page_common.h"
#include "page_frame.h"
#include "page_hints.h"
#include "preview.h"
#include "section_items.h"
#include "settings_helpers.h"
#include "sheet_context.h"
#include "sibling_path.h"
#include "vmd_file.h"

namespace {

constexpr int kFrontCheck = 1148, kFrontKind = 1305, kFrontTray = 1311, kFrontLabel = 1308;
constexpr int kBackCheck = 1150, kBackKind = 1314, kBackTray = 1316, kBackLabel = 1315;
constexpr int kSepCheck = 1149, kSepKind = 1317, kSepTray = 1327, kSepLabel = 1156;
constexpr int kOhpCheck = 1214, kOhpKind = 1320, kOhpTray = 1322, kOhpLabel = 1321, kOhpTrayIcon = 1155;
constexpr int kDefault = 1032;
constexpr UINT kHelpContext = 3000;
const char16_t *ModelFile() { return LibraryModelFileName(); }
// Controls handed to ApplyLockList each time the states are set; the four check boxes are not
// among them.
constexpr int kLockList[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, kFrontKind, kFrontLabel, kFrontTray,
                             kBackKind, kBackLabel, kBackTray, kSepKind, kSepLabel, kSepTray, kOhpKind,
                             kOhpLabel, kOhpTray, kDefault};

// `key` finds the text in the model file and is shown itself when there is none; `value` is what
// the block's mode field stores.
struct BuiltinKind {
  const char *key;
  LONG value;
};
// The driver's kinds use 1 to 3 and the device's 4 and 5. Both lists feed the same mode field, so
// the ranges must not overlap; the separator has a field and numbering of its own.
constexpr BuiltinKind kFrontDriver[] = {{"Blank_FCover", 1}, {"Print_S_FCover", 2}, {"Print_D_FCover", 3}};
constexpr BuiltinKind kFrontDevice[] = {{"Blank_FCover_PJL", 4}, {"Print_FCover_PJL", 5}};
constexpr BuiltinKind kBackDriver[] = {{"Blank_BCover", 1}, {"Print_S_BCover", 2}, {"Print_D_BCover", 3}};
constexpr BuiltinKind kBackDevice[] = {{"Blank_BCover_PJL", 4}, {"Print_BCover_PJL", 5}};
constexpr BuiltinKind kSeparator[] = {{"HeaderEachJob", 1}, {"HeaderEachCopy", 2}, {"TrailerEachCopy", 3}};

// The model's texts of the kinds by key (sections FrontCover, BackCover and SeparatePage), read once.
struct KindTexts {
  // Guards the one reading of the model file, even when several threads ask at once.
  std::once_flag once;
  std::vector<std::pair<std::string, std::u16string>> texts;
};
KindTexts &Texts() {
  static KindTexts t;
  std::call_once(t.once, [] {
    std::u16string path = ModuleSiblingPath(LinkedModule(), ModelFile());
    VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    // A file that cannot be opened leaves the list empty for good, since the read is not repeated;
    // KindText then falls back on the keys.
    if (!file) return;
    for (const char *section : {"FrontCover", "BackCover", "SeparatePage"})
      ForEachSectionItem(file, VmdFindSection(file, section), false, [&](const char *key, const WCHAR *text) {
        // Key and text are copied into strings here because the file is closed right after the
        // loop.
        t.texts.emplace_back(key, text);
      });
    VmdCloseFile(file);
  });
  return t;
}

// Compares without regard to case and takes the first match over all three sections. An unknown
// key is widened character by character and returned as the text, so a row is never blank for want
// of a translation.
std::u16string KindText(const char *key) {
  for (const auto &[k, text] : Texts().texts)
    if (_stricmp(k.c_str(), key) == 0) return text;
  return std::u16string(key, key + std::strlen(key));
}

// Each cover item: check box, kind combo, tray combo and tray label with their fields.
struct CoverItem {
  int check, kind, tray, label;
};
// FillLists and OnDefault walk this table; a new item also needs its cases in FieldOf and in the
// id tests below it.
constexpr CoverItem kItems[] = {{kFrontCheck, kFrontKind, kFrontTray, kFrontLabel},
                                {kBackCheck, kBackKind, kBackTray, kBackLabel},
                                {kSepCheck, kSepKind, kSepTray, kSepLabel},
                                {kOhpCheck, kOhpKind, kOhpTray, kOhpLabel}};

const SheetContext *Ctx(HWND page) { return GetSheetContext(page); }
OEMDEV &Block(HWND page) { return *GetWorkOEMDev(Ctx(page)); }
bool Has(HWND page, int id) { return GetDlgItem(page, id) != nullptr; }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

// Returns a handle on the field inside the block passed in, so the same id can address the work
// block and the defaults. Ids without a case end at the OHP tray, so only check, kind and tray ids
// of kItems may be passed.
BlockField FieldOf(OEMDEV &b, int id) {
  switch (id) {
    case kFrontCheck: return Field(b.bFrontCover);
    case kFrontKind: return Field(b.nFrontCoverMode);
    case kFrontTray: return Field(b.nFrontCoverTray);
    case kBackCheck: return Field(b.bBackCover);
    case kBackKind: return Field(b.nBackCoverMode);
    case kBackTray: return Field(b.nBackCoverTray);
    case kSepCheck: return Field(b.CoverPrinter.bSeparator);
    case kSepKind: return Field(b.CoverPrinter.nSeparatorMode);
    case kSepTray: return Field(b.CoverPrinter.nSeparatorTray);
    case kOhpCheck: return Field(b.bOHP);
    case kOhpKind: return Field(b.nOHPMode);
    default: return Field(b.nOHPTray);
  }
}

bool IsCheck(int id) { return id == kFrontCheck || id == kBackCheck || id == kSepCheck || id == kOhpCheck; }
bool IsTray(int id) { return id == kFrontTray || id == kBackTray || id == kSepTray || id == kOhpTray; }
bool IsKind(int id) { return id == kFrontKind || id == kBackKind || id == kSepKind || id == kOhpKind; }

// The model's row list behind a tray combo, used both to fill it and to draw its items; null
// without a model or for an id that is no tray combo.
const void *TrayList(int id) {
  const ModelInfo *m = PageModel();
  if (!m) return nullptr;
  switch (id) {
    case kFrontTray: return m->apTrayFeature[kTrayFCover];
    case kBackTray: return m->apTrayFeature[kTrayBCover];
    case kSepTray: return m->apTrayFeature[kTraySeparatePage];
    case kOhpTray: return m->apTrayFeature[kTrayOHPInt];
  }
  return nullptr;
}

bool UiDriverHost(const SheetContext *ctx) { return !IsPluginHost(ctx); }

// Booklet printing made by the driver with both covers printed by it: the back cover takes the front's tray.
bool DriverBooklet(const OEMDEV &b) {
  const ModelInfo *m = PageModel();
  return m && m->BookletPrint && m->FCoverPrint && m->BCoverPrint && IsBookletDuplex(b);
}

// Of a tray's item data only the low word counts, read as signed: 65535 becomes -1 and 65539
// becomes 3. ShowValue and OnChange both convert this way, so a value stored from an item finds
// that item again.
LONG FieldValue(int id, LONG value) { return IsTray(id) ? LONG(SHORT(LOWORD(value))) : value; }

void ShowValue(HWND page, int id) {
  // The page may lack some of the controls; their fields are then left alone.
  if (!Has(page, id)) return;
  const LONG v = FieldOf(Block(page), id).get();
  if (IsCheck(id)) {
    ShowCheck(page, id, v);
    return;
  }
  // A value no row carries leaves the combo without selection; the field keeps it.
  const int n = int(SendDlgItemMessageW(page, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i)
    if (FieldValue(id, LONG(SendDlgItemMessageW(page, id, CB_GETITEMDATA, WPARAM(i), 0))) == v) {
      SendDlgItemMessageW(page, id, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  SendDlgItemMessageW(page, id, CB_SETCURSEL, WPARAM(-1), 0);
}

void FillKinds(HWND page, int id, const std::vector<CoverKindRow> &rows) {
  SendDlgItemMessageW(page, id, CB_RESETCONTENT, 0, 0);
  for (const CoverKindRow &row : rows) {
    // One character longer than the 48 that CoverKinds fills, and zeroed, so the text ends in any
    // case.
    WCHAR text[49] = {};
    std::memcpy(text, row.szText, sizeof row.szText);
    LONG value = 0;
    // Copied by bytes, so the value's alignment within the row does not matter.
    std::memcpy(&value, &row.nValue, sizeof value);
    AddComboItem(page, id, text, value);
  }
}

// Works from the check boxes rather than the block, so ShowValue has to have set them before.
void UpdateStates(HWND page) {
  const SheetContext *ctx = Ctx(page);
  const OEMDEV &b = Block(page);
  const ModelInfo *m = PageModel();
  const bool front = Checked(page, kFrontCheck);
  for (int id : {kFrontKind, kFrontTray, kFrontLabel}) ShowControl(page, id, front);
  HWND backCheck = GetDlgItem(page, kBackCheck);
  // A back cover box that is disabled counts as unchecked, even if its tick is still there.
  const bool back = backCheck && IsWindowEnabled(backCheck) && Checked(page, kBackCheck);
  for (int id : {kBackKind, kBackTray, kBackLabel}) ShowControl(page, id, back);
  // Has to follow the loop above, which would switch the tray on again: in this case the back
  // cover uses the front's tray and has none of its own to choose.
  if (DriverBooklet(b) && b.bFrontCover && b.bBackCover) ShowControl(page, kBackTray, FALSE);
  const bool sep = Checked(page, kSepCheck);
  for (int id : {kSepKind, kSepTray, kSepLabel}) ShowControl(page, id, sep);
  const bool ohp = Checked(page, kOhpCheck);
  ShowControl(page, kOhpTray, ohp);
  // The kind combo follows its check box only on models that offer a choice of interleave kinds;
  // elsewhere its state is not touched here.
  if (m && m->OHP_Interleave_op) ShowControl(page, kOhpKind, ohp);
  EnablePrinterInfoButton(page, ctx);
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
}

void FillLists(HWND page) {
  const SheetContext *ctx = Ctx(page);
  const ModelInfo *m = PageModel();
  const bool ui = UiDriverHost(ctx);
  // Without a model both covers get the device's kinds, since the flag is then false.
  FillKinds(page, kFrontKind, CoverKinds(CoverKindList::kFront, m && m->FCoverPrint, ui));
  FillOptionCombo(page, kFrontTray, TrayList(kFrontTray));
  FillKinds(page, kBackKind, CoverKinds(CoverKindList::kBack, m && m->BCoverPrint, ui));
  FillOptionCombo(page, kBackTray, TrayList(kBackTray));
  FillKinds(page, kSepKind, CoverKinds(CoverKindList::kSeparator, true, ui));
  FillOptionCombo(page, kSepTray, TrayList(kSepTray));
  if (m && m->OHP_Interleave) {
    FillOptionCombo(page, kOhpKind, m->pOHPInterleave);
    FillOptionCombo(page, kOhpTray, TrayList(kOhpTray));
    if (!ui) {
      ShowDlgItem(page, kOhpKind, TRUE);
      if (HWND c = GetDlgItem(page, kOhpKind)) EnableWindow(c, TRUE);
      OEMDEV &b = Block(page);
      // Two or more uncollated copies rule out interleaving on the plug-in's sheets: with 3 copies
      // and no collating bOHP becomes 0 and the kind combo is disabled. This must precede the loop
      // below, which then shows the box unticked.
      if (b.nCopies >= 2 && !b.bCollate) {
        b.bOHP = 0;
        if (HWND c = GetDlgItem(page, kOhpKind)) EnableWindow(c, FALSE);
      }
    }
  }
  // Runs after all the lists are filled, because a combo can only select an item it already has.
  for (const CoverItem &item : kItems)
    for (int id : {item.check, item.kind, item.tray}) ShowValue(page, id);
}

void Hint(HWND page) { ShowDialogHint(page, Ctx(page), kCoverPageId, TRUE); }

INT_PTR OnChange(HWND page, int id) {
  if (!Has(page, id)) return 1;
  OEMDEV &b = Block(page);
  const BlockField field = FieldOf(b, id);
  // Kept for the way back and to tell at the end whether the field has really changed.
  const LONG old = field.get();
  if (IsCheck(id)) {
    field.set(Checked(page, id) ? 1 : 0);
  } else {
    LONG v = 0;
    // With nothing selected the handling ends before the block is touched.
    if (!SelectedComboValue(page, id, &v)) return 1;
    field.set(FieldValue(id, v));
  }
  const int r = RunPageConstraints(page, id);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    // Puts back only the field of this control and shows it again.
    field.set(old);
    ShowValue(page, id);
  }
  Hint(page);
  const ModelInfo *m = PageModel();
  // Looks at the field and not at the tick, as the constraints may just have undone it. When the
  // front cover stays on in a driver-made booklet, the back cover takes over its tray at once.
  if (id == kFrontCheck && DriverBooklet(b) && m && m->BookletPrint && b.bFrontCover == 1) {
    b.nBackCoverTray = b.nFrontCoverTray;
    ShowValue(page, kBackTray);
  }
  // A new front tray is passed on in every booklet, without asking who prints the covers; a
  // declined choice equals the old value and is not passed on.
  if (id == kFrontTray && field.get() != old && IsBookletDuplex(b)) {
    b.nBackCoverTray = b.nFrontCoverTray;
    ShowValue(page, kBackTray);
  }
  // A change that was undone sends no notice, because the field equals its old value again.
  if (field.get() != old) NotifyPageChanged(page);
  if (HWND c = GetDlgItem(page, id)) InvalidateRect(c, nullptr, TRUE);
  UpdateStates(page);
  RepaintPreview(page);
  return 1;
}

void OnDefault(HWND page) {
  SetFocus(GetDlgItem(page, kDefault));
  const SheetContext *ctx = Ctx(page);
  OEMDEV &b = Block(page);
  // A copy of the defaults; its fields are only read, through the same FieldOf as the work
  // block's.
  OEMDEV d = SheetDefaultBlock(ctx);
  bool changed = false;
  for (const CoverItem &item : kItems)
    for (int id : {item.check, item.kind, item.tray}) {
      // A setting without a control on this page keeps its value, since the user could not see it
      // change.
      if (!Has(page, id)) continue;
      const BlockField to = FieldOf(b, id), from = FieldOf(d, id);
      if (to.get() == from.get()) continue;
      to.set(from.get());
      ShowValue(page, id);
      changed = true;
    }
  if (changed) {
    // The constraints run once after all fields are set, so they judge the complete defaults and
    // no half-restored mixture.
    RunPageConstraints(page, 0);
    Hint(page);
    NotifyPageChanged(page);
  }
  UpdateStates(page);
  RepaintPreview(page);
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kDefault) {
    if (code == BN_CLICKED) OnDefault(page);
    return 1;
  }
  // Both codes come from the user's own action; setting a tick or a selection from code does not
  // send them, so ShowValue cannot start OnChange again.
  if (IsCheck(id)) return code == BN_CLICKED ? OnChange(page, id) : 0;
  if (IsKind(id) || IsTray(id)) return code == CBN_SELENDOK ? OnChange(page, id) : 0;
  return 0;
}

UINT KindImage(int id) {
  switch (id) {
    case kFrontKind: return 178;
    case kBackKind: return 181;
    case kOhpKind: return 183;
    default: return 185;
  }
}

INT_PTR OnDrawItem(HWND page, const DRAWITEMSTRUCT *item) {
  const int id = int(item->CtlID);
  if (IsTray(id)) {
    DrawOptionComboItem(item, TrayList(id));
    return 1;
  }
  if (!IsKind(id)) return 0;
  // The item data is the kind's value, put there when the list was filled.
  const LONG value = LONG(item->itemData);
  bool restricted = false;
  // Only the interleave rows come from the model with a conflict flag; cover and separator kinds
  // are never drawn as restricted.
  if (id == kOhpKind && PageModel())
    ForEachOptionRow(PageModel()->pOHPInterleave, [&](const OptionItemHead &head, const WCHAR *) {
      if (head.nValue == value && head.bConflict) restricted = true;
    });
  // The second image id follows the first by one, as with 181 and 182, except for the front cover,
  // which pairs 178 with 180.
  const UINT image = KindImage(id);
  (void)page;
  // The kind combos' fields are a cell high (WM_MEASUREITEM) and show the picture as the list does.
  DrawPictureComboItem(item, {image, image == 178 ? 180u : image + 1, CoverKindPicture(id, value), restricted, true});
  return 1;
}

void OnInit(HWND page, const SheetContext *ctx) {
  const ModelInfo *m = PageModel();
  // Taken when the model has no interleaving or offers a choice of kinds. What is unavailable on
  // this page is hidden and disabled too; the rest keeps its place.
  if (!m || !m->OHP_Interleave || m->OHP_Interleave_op) {
    HideUnavailable(page, ctx, kCoverPageId, {1154, kOhpCheck, 1319, kOhpKind, kOhpTrayIcon, kOhpLabel, kOhpTray});
    for (int id : {1154, kOhpCheck, 1319, kOhpKind, kOhpTrayIcon, kOhpLabel, kOhpTray})
      if (!IsPageControlAvailable(ctx, kCoverPageId, id))
        if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
  } else if (!IsInMyTab(ctx)) {
    // Without a choice of kinds the tray takes the kind combo's place (My Tab lays its clones out itself).
    RECT kind{}, label{}, tray{}, icon{};
    GetChildRectInParent(page, kOhpKind, &kind);
    GetChildRectInParent(page, kOhpLabel, &label);
    GetChildRectInParent(page, kOhpTray, &tray);
    GetChildRectInParent(page, kOhpTrayIcon, &icon);
    // The highest of the three sets the distance, so they move up together and keep their offsets.
    // With the kind at 100, label 130, tray 128 and icon 132, dy is 28 and they end at 102, 100
    // and 104.
    const LONG top = std::min({label.top, tray.top, icon.top});
    const LONG dy = top - kind.top;
    for (int id : {kOhpLabel, kOhpTray, kOhpTrayIcon}) {
      RECT r{};
      if (HWND c = GetDlgItem(page, id); c && GetChildRectInParent(page, id, &r))
        SetWindowPos(c, nullptr, r.left, r.top - dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    ShowDlgItem(page, kOhpKind, FALSE);
  } else {
    ShowDlgItem(page, kOhpKind, FALSE);
  }
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
}

void OnSetActive(HWND page) {
  const SheetContext *ctx = Ctx(page);
  // Settles the block before the lists and controls are filled from it.
  RunPageConstraints(page, 0);
  Hint(page);
  FillLists(page);
  // Makes up to two corrections of the poster setting and reports each one that changed something;
  // the constraints then run again on the result.
  for (int i = 0; i < 2; ++i)
    if (FixPosterSettingOfSheet(ctx)) NotifyPageChanged(page);
  RunPageConstraints(page, 0);
  Hint(page);
  // Last, since it reads the check boxes that FillLists has set.
  UpdateStates(page);
}

INT_PTR OnKillActive(HWND page) {
  // A zero result lets the property sheet leave the page. Nothing is left to save, as each change
  // was stored when it was made.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return FALSE;
}

}  // namespace

// `driverPrints` chooses between the driver's and the device's list and has no effect on the
// separator. Off the driver's own UI some kinds are left out: a front cover printed by the driver
// then offers just Blank_FCover, and the separator only values 2 and 3.
std::vector<CoverKindRow> CoverKinds(CoverKindList list, bool driverPrints, bool uiDriverHost) {
  std::vector<CoverKindRow> rows;
  auto add = [&](const BuiltinKind *begin, const BuiltinKind *end) {
    for (const BuiltinKind *k = begin; k != end; ++k) {
      // The test is on the value, so the device's kinds 4 and 5 pass it on either host.
      const bool skipped = list == CoverKindList::kSeparator ? k->value == 1 : (k->value == 2 || k->value == 3);
      if (!uiDriverHost && skipped) continue;
      CoverKindRow row{};
      row.dwSize = sizeof row;
      // The row starts zeroed and the last byte is never written, so a long key is cut but still
      // ended.
      std::strncpy(row.szKey, k->key, sizeof row.szKey - 1);
      row.nValue = k->value;
      const std::u16string text = KindText(k->key);
      WCHAR field[48] = {};
      // At most 47 of the 48 characters are filled, which leaves a zero at the end of a longer
      // text.
      std::copy_n(text.begin(), std::min<size_t>(text.size(), 47), field);
      std::memcpy(row.szText, field, sizeof field);
      rows.push_back(row);
    }
  };
  switch (list) {
    case CoverKindList::kFront:
      driverPrints ? add(std::begin(kFrontDriver), std::end(kFrontDriver)) : add(std::begin(kFrontDevice), std::end(kFrontDevice));
      break;
    case CoverKindList::kBack:
      driverPrints ? add(std::begin(kBackDriver), std::end(kBackDriver)) : add(std::begin(kBackDevice), std::end(kBackDevice));
      break;
    case CoverKindList::kSeparator: add(std::begin(kSeparator), std::end(kSeparator)); break;
  }
  return rows;
}

// Maps a kind to the number of its picture, 0 for a value without one. Blank covers share picture
// 1 whoever makes them (1 and 4); driver kinds 2 and 3 give 3 and 4, and device kind 5 gives 2.
// The separator skips a number: its value 3 is picture 4.
int CoverKindPicture(int comboId, LONG value) {
  switch (comboId) {
    case kFrontKind:
    case kBackKind:
      return value == 1 || value == 4 ? 1 : value == 2 ? 3 : value == 3 ? 4 : value == 5 ? 2 : 0;
    case kSepKind: return value == 1 ? 1 : value == 2 ? 2 : value == 3 ? 4 : 0;
    case kOhpKind: return value == 1 ? 1 : value == 2 ? 2 : 0;
  }
  return 0;
}

namespace {

constexpr ControlHelp kHelp[] = {
    {1148, 3010}, {1217, 3010}, {1305, 3010}, {1308, 3020}, {1151, 3020}, {1311, 3020}, {1150, 3030}, {1152, 3030},
    {1314, 3030}, {1315, 3040}, {1153, 3040}, {1316, 3040}, {1149, 3050}, {1158, 3050}, {1317, 3050}, {1156, 3060},
    {1160, 3060}, {1327, 3060}, {1214, 3070}, {1154, 3070}, {1320, 3070}, {1321, 3080}, {1155, 3080}, {1322, 3080},
    {1131, 9570}, {1132, 9570}, {1133, 9580}, {1134, 9590}, {1201, 9520}, {1032, 9510}, {1130, 11000}};

}  // namespace

DWORD CoverPageHelpId(int controlId) { return FindControlHelp(kHelp, controlId); }

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocCoverPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // Help for a control is tried first; if no topic is shown, the message goes on to the common
  // code like any other.
  if (message == WM_HELP && lParam &&
      ShowHelpTopic(page, CoverPageHelpId(reinterpret_cast<const HELPINFO *>(lParam)->iCtrlId)))
    return TRUE;
  // The first size function gives 32 for kind combos, which hold a picture, 16 for tray combos and
  // 0 for anything else; the last one answers for the kind combos alone.
  static const DocumentPage kPage = {
      kCoverPageId, kHelpContext, OnInit, nullptr,
      [](UINT id) -> UINT { return IsKind(int(id)) ? 32 : IsTray(int(id)) ? 16 : 0; },
      OnDrawItem, OnCommand, OnSetActive, OnKillActive, 0, 0, true, nullptr,
      [](UINT id) -> UINT { return IsKind(int(id)) ? 32 : 0; }};
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}
