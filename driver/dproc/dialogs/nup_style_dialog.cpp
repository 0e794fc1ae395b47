/*
 * Runs two dialogs, one for pages per sheet and posters and one for booklet binding, each
 * described to the shared SettingDialogProc. Both edit the work OEMDEV block while they are open:
 * a choice is written, the constraint rules run, a refused value is put back, and the controls and
 * the preview are drawn again from the block. OK then reads the controls once more and stores
 * them. The option tables, the choice of layout table and the picture frames can also be used from
 * outside, through NupStyleRows, LayoutTableOf and NupStylePicture. The tables are loaded on first
 * use, so code reaches them through TableOf.
 */
#include "nup_style_dialog.h"

#include <cstring>
#include <mutex>
#include <string>

#include "constraint_engine.h"
#include "constraint_table.h"
#include "dialog_functions.h"
#include "preview.h"
#include "option_rows.h"
#include "settings_fixups.h"
#include "settings_helpers.h"
#include "setting_dialog.h"
#include "sheet_ui_state.h"

namespace {

constexpr int kPreview = 1235, kNupCombo = 1025, kPasteBorder = 1580, kLayoutLabel = 1404, kLayoutCombo = 1405,
              kBorderLine = 1837, kBorderCombo = 1578, kBookletCombo = 1590, kBookletBorder = 1406;

// Kinds 1 to 5 are N-up and 7 to 9 are posters; 6 is not used. Other code computes with these
// values: a poster's edge is its kind less 5, and NupStylePicture derives frame numbers from them,
// so they cannot be renumbered here alone.
constexpr OptionRowSpec kKinds[] = {{"2up", 1, u"2 Pages per Sheet"},  {"4up", 2, u"4 Pages per Sheet"},
                                    {"6up", 3, u"6 Pages per Sheet"},  {"9up", 4, u"9 Pages per Sheet"},
                                    {"16up", 5, u"16 Pages per Sheet"}, {"2x2", 7, u"Poster 2 x 2"},
                                    {"3x3", 8, u"Poster 3 x 3"},       {"4x4", 9, u"Poster 4 x 4"}};
// The common property-sheet UI's text of each N-up choice, by kind 1 to 5.
constexpr WORD kKindStringIds[] = {0, 64866, 64867, 64868, 64869, 64870};
// The three layout groups share the nPageLayout field but not their values: 0 and 1, 2 and 3, 4 to
// 7. A layout kept from another group therefore matches no row, which is why FixPageLayout runs
// after the kind changes.
constexpr OptionRowSpec kGroup0[] = {{"LeftToRight", 0, u"Left to Right"}, {"RightToLeft", 1, u"Right to Left"}};
constexpr OptionRowSpec kGroup1[] = {{"TopToBottom", 2, u"Top to Bottom"}, {"BottomToTop", 3, u"Bottom to Top"}};
constexpr OptionRowSpec kGroup2[] = {{"UpperLeft_Rows", 4, u"Right, then Down"},
                                     {"UpperLeft_Colum", 5, u"Down, then Right"},
                                     {"UpperRight_Rows", 6, u"Left, then Down"},
                                     {"UpperRight_Colum", 7, u"Down, then Left"}};
constexpr OptionRowSpec kBorder[] = {{"BorderLine_Frame", 1, u"Frame"}, {"BorderLine_Line", 2, u"Line"}};
// The portrait and landscape tables use separate values of nBookletOrder, 1 and 2 against 3 and 4,
// so a stored value also tells which orientation it belongs to.
constexpr OptionRowSpec kBookletPortrait[] = {{"BookletLeft", 1, u"Left"}, {"BookletRight", 2, u"Right"}};
constexpr OptionRowSpec kBookletLandscape[] = {{"BookletTop", 3, u"Top"}, {"BookletBottom", 4, u"Bottom"}};

struct Table {
  const OptionRowSpec *rows;
  size_t count;
  const char *section;
  // Sized for the longest table, the eight kinds, plus one item. A ninth kind would need a larger
  // array.
  OptionItem items[9];
};

// The order must match the values of NupStyleTable, because TableOf uses the enum value as the
// index. The three layout groups read the same section and are told apart by their keys.
Table g_tables[] = {{kKinds, std::size(kKinds), "Nup", {}},
                    {kGroup0, std::size(kGroup0), "NupStyle", {}},
                    {kGroup1, std::size(kGroup1), "NupStyle", {}},
                    {kGroup2, std::size(kGroup2), "NupStyle", {}},
                    {kBorder, std::size(kBorder), "BorderLine", {}},
                    {kBookletPortrait, std::size(kBookletPortrait), "BookletBinding_Port", {}},
                    {kBookletLandscape, std::size(kBookletLandscape), "BookletBinding_Land", {}}};

// The built-in rows, their texts replaced by the model's where a section names the key; read once.
void LoadTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (Table &t : g_tables) BuildOptionRows(t.items, t.rows, t.count);
    for (Table &t : g_tables) LoadOptionRowTexts({{t.section, t.items}});
  });
}

const Table &TableOf(NupStyleTable t) {
  LoadTables();
  return g_tables[int(t)];
}

bool IsPoster(LONG kind) { return kind >= 7 && kind <= 9; }
// The N-up kind 1 to 5 of `nNup`; 0 for a poster or anything else.
LONG PlainKind(LONG nup) { return nup >= 1 && nup <= 5 ? nup : 0; }
// Unlike PlainKind(b.nNup), this also asks whether N-up is on. With bNup 0 and nNup 2, PlainKind
// gives 2 but this gives 0, since nNup keeps its kind while the feature is off.
LONG BlockKind(const OEMDEV &b) { return b.bNup ? PlainKind(b.nNup) : 0; }

const ModelInfo *Model() { return PageModel(); }

// ---- Combo rows ----

bool NotPoster(const OptionItem &row) { return !IsPoster(row.head.nValue); }

void FillCombo(HWND dialog, int id, NupStyleTable table, bool posters = true) {
  FillOptionCombo(dialog, id, TableOf(table).items, posters ? nullptr : &NotPoster);
  // For a combo box with rows of fixed height, index 0 sets the height of all list rows. The
  // booklet dialog has no measure handler, so this call is what gives its rows their 32 pixels.
  SendDlgItemMessageW(dialog, id, CB_SETITEMHEIGHT, 0, 32);
}

void SelectValue(HWND dialog, int id, LONG value) { SelectOptionValue(dialog, id, value); }
const OptionItem *SelectedRow(HWND dialog, int id) { return SelectedOptionRow(dialog, id); }

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// ---- Style Setting ----

void WriteKind(const SheetContext *ctx, OEMDEV &b, LONG value) {
  b.nNup = BYTE(value);
  // The poster's edge in sheets: kind 8, the 3 x 3 poster, gives 8 - 5 = 3, and an N-up kind gives
  // 1. It has to change together with nNup, as both describe the same choice.
  b.byPosterPages = BYTE(IsPoster(value) ? value - 5 : 1);
  const WORD stringId = value >= 1 && value <= 5 ? kKindStringIds[value] : 0;
  // Keeps the common property-sheet UI's own item in step. Kind 3 with N-up on selects 64868; with
  // N-up off 64865 is selected whatever the kind.
  SetHostItemSelByValue(ctx, 16, b.bNup ? stringId : 64865);
  if (GetOsVersionClass() == 0) SetHostItemSelByNameId(ctx, 0, BlockKind(b));
}

// The preview draws the held kind and page order while the rules may still undo a change.
void SetHolds(const SheetContext *ctx, BYTE nupOn, LONG nup, BYTE layoutOn, LONG layout) {
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return;
  // Both holds are written on each call, so passing zeros releases them and a caller that holds
  // only the layout clears the N-up hold. The copies are bytewise, so PreviewHold must keep the
  // layout of the entries in the sheet's state.
  PreviewHold holds[2] = {{nupOn, nup}, {layoutOn, layout}};
  std::memcpy(&ui->preview.holds[kHoldNup], &holds[0], sizeof holds[0]);
  std::memcpy(&ui->preview.holds[kHoldPageLayout], &holds[1], sizeof holds[1]);
}

// Hiding alone is not enough: the keyboard shortcut of a hidden control still works in a dialog
// unless the control is disabled as well.
void ShowControlOn(HWND dialog, int id, bool on) {
  ShowDlgItem(dialog, id, on);
  EnableWindow(GetDlgItem(dialog, id), on);
}

// N-up kinds show the layout and border controls, posters the paste border instead. Expects the
// block's layout to be fixed already, since the layout rows are chosen by the block's kind and the
// selection is then looked up among them.
void ShowStyleStates(HWND dialog, const OEMDEV &b) {
  const bool plain = PlainKind(b.nNup) != 0;
  for (int id : {kLayoutLabel, kLayoutCombo, kBorderLine, kBorderCombo}) ShowControlOn(dialog, id, plain);
  ShowControlOn(dialog, kPasteBorder, !plain);
  // Must follow the loop above, which has just enabled the combo box; the border style can be
  // chosen only while the border line is on.
  if (plain) EnableShownControl(dialog, kBorderCombo, b.bNupBorder_ui != 0);
  FillCombo(dialog, kNupCombo, NupStyleTable::Kinds, Model() && Model()->Poster);
  SelectValue(dialog, kNupCombo, b.nNup);
  FillCombo(dialog, kLayoutCombo, LayoutTableOf(b));
  SelectValue(dialog, kLayoutCombo, b.nPageLayout);
}

// The border combo box is only selected here, not filled, so FillStyle has to fill it first. The
// other two are filled again each time by ShowStyleStates.
void ShowStyle(HWND dialog, const OEMDEV &b) {
  SelectValue(dialog, kBorderCombo, b.bPageBorder);
  CheckDlgButton(dialog, kBorderLine, b.bNupBorder_ui ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kPasteBorder, b.nPosterMarginLine ? BST_CHECKED : BST_UNCHECKED);
  ShowStyleStates(dialog, b);
}

void FillStyle(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  FillCombo(dialog, kBorderCombo, NupStyleTable::Border);
  // The layout is corrected before the controls are shown, so the selection is made from the
  // corrected value.
  FixPageLayout(b);
  ShowStyle(dialog, *b);
  InvalidateRect(dialog, nullptr, TRUE);
}

// Either result makes the caller put the old value back; a warning counts as a refusal here, not
// just a declined change.
bool Refused(int r) { return r == kConstraintDeclined || r == kConstraintWarned; }

void OnKind(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  const OptionItem *row = SelectedRow(dialog, kNupCombo);
  if (!row) return;
  // The kind, the layout and the poster edge are kept together, because WriteKind and
  // FixPageLayout may change all three before the rules are asked. Restoring only the kind would
  // leave a layout or an edge that belongs to the refused one.
  const BYTE keptNup = b.nNup, keptLayout = b.nPageLayout, keptPages = b.byPosterPages;
  // The holds keep the preview on the old kind and layout while the rules run, and they are
  // released below on both outcomes, before anything is drawn again.
  SetHolds(ctx, 1, keptNup, 1, keptLayout);
  WriteKind(ctx, b, row->head.nValue);
  FixPageLayout(&b);
  if (Refused(RunDialogConstraints(dialog, kNupCombo))) {
    b.nNup = keptNup;
    b.nPageLayout = keptLayout;
    b.byPosterPages = keptPages;
  }
  SetHolds(ctx, 0, 0, 0, 0);
  RefreshDialogHint(dialog);
  // Skipped when the change was refused or the same kind was chosen again, so the binding edge and
  // layout mode are worked out anew only for a kind that really changed.
  if (b.nNup != keptNup) {
    FixBindingEdgeOfSheet(ctx);
    FixPageLayout(&b);
    FixLayoutMode(Model(), &b);
  }
  ShowStyleStates(dialog, b);
  InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR StyleCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  // Shows every control from the block again, so a check box or row whose change was refused
  // returns to the stored value. That is why the RunDialogChange calls below pass an empty
  // callback.
  auto after = [&] {
    ShowStyle(dialog, *b);
    InvalidateRect(dialog, nullptr, TRUE);
    return TRUE;
  };
  switch (id) {
    case kNupCombo:
      if (code == CBN_SELENDOK) OnKind(dialog, ctx, *b);
      return TRUE;
    case kLayoutCombo: {
      // The row is null both for other notifications and for a combo box without a selection, and
      // either way the message ends here.
      const OptionItem *row = code == CBN_SELENDOK ? SelectedRow(dialog, id) : nullptr;
      if (!row) return TRUE;
      // Only the layout is held at its old value, since this choice leaves the kind alone.
      SetHolds(ctx, 0, 0, 1, b->nPageLayout);
      RunDialogChange(dialog, id, Field(b->nPageLayout), row->head.nValue, {});
      SetHolds(ctx, 0, 0, 0, 0);
      return after();
    }
    case kBorderCombo: {
      const OptionItem *row = code == CBN_SELENDOK ? SelectedRow(dialog, id) : nullptr;
      if (!row) return TRUE;
      RunDialogChange(dialog, id, Field(b->bPageBorder), row->head.nValue, {});
      return after();
    }
    case kBorderLine:
      if (code != BN_CLICKED) return TRUE;
      RunDialogChange(dialog, id, Field(b->bNupBorder_ui), Checked(dialog, id), {});
      return after();
    case kPasteBorder:
      if (code != BN_CLICKED) return TRUE;
      RunDialogChange(dialog, id, Field(b->nPosterMarginLine), Checked(dialog, id), {});
      return after();
  }
  return -1;
}

void StyleDefaults(HWND dialog, OEMDEV &w, const OEMDEV &d) {
  const SheetContext *ctx = DialogContext(dialog);
  // The kind comes first because the poster edge and the layout fix depend on it. The common UI's
  // items are not touched here; WriteKind sets them when StyleAccept runs.
  w.nNup = d.nNup;
  // The poster edge follows the kind, so a default poster never prints with another kind's edge.
  w.byPosterPages = BYTE(IsPoster(w.nNup) ? w.nNup - 5 : 1);
  FixBindingEdgeOfSheet(ctx);
  w.nPageLayout = d.nPageLayout;
  // Runs after the default layout is copied, so that the correction is applied to the copied value
  // and not overwritten by it.
  FixPageLayout(&w);
  w.nPosterMarginLine = d.nPosterMarginLine;
  w.bNupBorder_ui = d.bNupBorder_ui;
  w.bPageBorder = d.bPageBorder;
}

bool StyleAccept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  const OptionItem *kind = SelectedRow(dialog, kNupCombo);
  if (!kind) {
    FocusDialogControl(dialog, kNupCombo);
    return false;
  }
  WriteKind(ctx, *b, kind->head.nValue);
  // A poster stores its paste border and stops, leaving the layout and border fields as they were.
  // An N-up kind in turn leaves nPosterMarginLine alone, so the settings of the hidden controls
  // are not overwritten.
  if (!PlainKind(b->nNup)) {
    b->nPosterMarginLine = Checked(dialog, kPasteBorder);
    return true;
  }
  const OptionItem *layout = SelectedRow(dialog, kLayoutCombo);
  if (!layout) {
    FocusDialogControl(dialog, kLayoutCombo);
    return false;
  }
  b->nPageLayout = BYTE(layout->head.nValue);
  const OptionItem *border = SelectedRow(dialog, kBorderCombo);
  if (!border) {
    FocusDialogControl(dialog, kBorderCombo);
    return false;
  }
  b->bPageBorder = BYTE(border->head.nValue);
  b->bNupBorder_ui = Checked(dialog, kBorderLine);
  return true;
}

// The preview of the dialog's own layout: never the printer picture.
void PaintPreview(HWND dialog, const DRAWITEMSTRUCT *item, int pageId) {
  const SheetContext *ctx = DialogContext(dialog);
  SheetUiState *ui = GetSheetUiState(ctx);
  LONG view = 0;
  if (ui) {
    // The view flag belongs to the sheet's shared state, so it is cleared only for this one paint
    // and put back afterwards; otherwise the sheet's own preview would lose the user's choice of
    // view.
    std::memcpy(&view, &ui->preview.bPrinterView, sizeof view);
    const LONG off = 0;
    std::memcpy(&ui->preview.bPrinterView, &off, sizeof off);
  }
  PaintPreviewPane(pageId, dialog, item->hDC, &item->rcItem, ctx, 0);
  if (ui) std::memcpy(&ui->preview.bPrinterView, &view, sizeof view);
}

BOOL DrawCombo(HWND dialog, const DRAWITEMSTRUCT *item) {
  const OEMDEV *b = DialogBlock(dialog);
  if (!b) return TRUE;
  // An item id of -1 means the combo box has nothing selected, and an empty picture is drawn. For
  // a real row the item data points into the option tables, which therefore must stay in place
  // while the dialog is open.
  const OptionItem *row = item->itemID == UINT(-1) ? nullptr : reinterpret_cast<const OptionItem *>(item->itemData);
  ComboPicture p{};
  if (row) {
    p = NupStylePicture(int(item->CtlID), *b, row->head.nValue, Model() && Model()->BookletPrint, !NoPosterNupOption());
    // The restriction mark comes from the Nup_op option whose key equals the row's, such as "4up",
    // so the keys in kKinds must agree with that option's keys. A row without a match stays
    // unmarked.
    if (item->CtlID == UINT(kNupCombo))
      if (const OptionItemHead *o = FindOptionItem(u"Nup_op", row->head.szKey)) p.restricted = o->bConflict != 0;
  }
  DrawPictureComboItem(item, p);
  return TRUE;
}

BOOL StyleDraw(HWND dialog, const DRAWITEMSTRUCT *item) {
  switch (item->CtlID) {
    case kPreview: PaintPreview(dialog, item, kNupStyleTemplate); return TRUE;
    case kNupCombo:
    case kLayoutCombo:
    case kBorderCombo: return DrawCombo(dialog, item);
  }
  return FALSE;
}

BOOL StyleMeasure(HWND, MEASUREITEMSTRUCT *item) {
  if (item->CtlID != UINT(kNupCombo) && item->CtlID != UINT(kLayoutCombo) && item->CtlID != UINT(kBorderCombo))
    return FALSE;
  // The same height as FillCombo sets; change both together.
  item->itemHeight = 32;
  return TRUE;
}

std::vector<DisplayStringRow> StyleStrings() {
  auto row = &DialogStringRow;
  return {row(kNupStyleTemplate, "Dlg_SetNupStyle"), row(1022, "Nup"), row(kLayoutLabel, "NupStyle"),
          row(kBorderLine, "BorderLine"), row(kPasteBorder, "PosterMarginLine")};
}

constexpr HelpIdPair kStyleHelp[] = {{3259, 2230}, {1022, 2230}, {1025, 2230}, {1580, 2240}, {1404, 2210},
                                     {1405, 2210}, {1407, 2220}, {1837, 2220}, {1578, 2220}, {1235, DWORD(-1)},
                                     {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr int kStyleReadOnly[] = {1235, 1022, 1025, 1580, 1404, 1405, 1837, 1578, 1032, 0};
constexpr ClipTestRow kStyleClip[] = {{1022, 2}, {1404, 2}, {1580, 3}, {1837, 3}, {1, 1},
                                      {2, 1},    {1032, 1}, {9, 1},    {0, 0}};
constexpr int kStyleClipCombos[] = {1025, 1405, 1578, 0};

// Unlike the booklet description, this one supplies a measure handler and sets the stopIcons and
// combos flags.
const SettingDialog &StyleDescription() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kNupStyleTemplate;
    s.section = "Dlg_SetNupStyle";
    s.strings = &StyleStrings;
    s.helpIds = kStyleHelp;
    s.helpContext = 2200;
    s.readOnly = kStyleReadOnly;
    s.clipRows = kStyleClip;
    s.clipBanner = u"Combination Details Dialog";
    s.clipCombos = kStyleClipCombos;
    s.stopIcons = true;
    s.combos = true;
    s.initConstraints = false;
    s.fill = &FillStyle;
    s.takeDefaults = &StyleDefaults;
    s.accept = &StyleAccept;
    s.command = &StyleCommand;
    s.drawItem = &StyleDraw;
    s.measureItem = &StyleMeasure;
    return s;
  }();
  return d;
}

// ---- Booklet Setting ----

void FillBooklet(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  // Only orientation 1 gets the left and right rows; any other value gets top and bottom.
  FillCombo(dialog, kBookletCombo,
            b->nOrientation == 1 ? NupStyleTable::BookletPortrait : NupStyleTable::BookletLandscape);
  // Runs before the selection, so the value looked up is the corrected one.
  FixBookletDirection(b);
  SelectValue(dialog, kBookletCombo, b->nBookletOrder);
  CheckDlgButton(dialog, kBookletBorder, b->bBookletBorder ? BST_CHECKED : BST_UNCHECKED);
  InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR BookletCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  if (id == kBookletCombo) {
    const OptionItem *row = code == CBN_SELENDOK ? SelectedRow(dialog, id) : nullptr;
    if (!row) return TRUE;
    const BYTE kept = b->nBookletOrder;
    // The new order is written before the rules run so that they judge the block as it would be,
    // and the kept value returns if they refuse. The combo box is then selected from the block,
    // which shows the outcome in either case.
    b->nBookletOrder = BYTE(row->head.nValue);
    FixBookletDirection(b);
    if (Refused(RunDialogConstraints(dialog, id))) b->nBookletOrder = kept;
    RefreshDialogHint(dialog);
    if (b->nBookletOrder != kept) FixBookletDirection(b);
    SelectValue(dialog, id, b->nBookletOrder);
    InvalidateRect(dialog, nullptr, TRUE);
    return TRUE;
  }
  if (id == kBookletBorder) {
    if (code != BN_CLICKED) return TRUE;
    RunDialogChange(dialog, id, Field(b->bBookletBorder), Checked(dialog, id),
                    [&] { CheckDlgButton(dialog, id, b->bBookletBorder ? BST_CHECKED : BST_UNCHECKED); });
    InvalidateRect(dialog, nullptr, TRUE);
    return TRUE;
  }
  return -1;
}

void BookletDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  // The direction is fixed only when the default really changes the order; an equal order is left
  // as it stands.
  if (w.nBookletOrder != d.nBookletOrder) {
    w.nBookletOrder = d.nBookletOrder;
    FixBookletDirection(&w);
  }
  w.bBookletBorder = d.bBookletBorder;
}

bool BookletAccept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  const OptionItem *row = SelectedRow(dialog, kBookletCombo);
  if (!row) return false;
  b->nBookletOrder = BYTE(row->head.nValue);
  b->bBookletBorder = Checked(dialog, kBookletBorder);
  return true;
}

BOOL BookletDraw(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (item->CtlID == UINT(kPreview)) {
    // The preview is asked for with the layout page's id, where the style dialog passes its own
    // template number.
    PaintPreview(dialog, item, kLayoutPageId);
    return TRUE;
  }
  return item->CtlID == UINT(kBookletCombo) ? DrawCombo(dialog, item) : FALSE;
}

std::vector<DisplayStringRow> BookletStrings() {
  auto row = &DialogStringRow;
  return {row(kBookletStyleTemplate, "Dlg_SetBookletStyle"), row(1586, "BookletBinding"),
          row(kBookletBorder, "BookletBorder")};
}

constexpr HelpIdPair kBookletHelp[] = {{1235, DWORD(-1)}, {1608, 2810}, {1586, 2810},      {1590, 2810},
                                       {1406, 2820},      {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr int kBookletReadOnly[] = {1235, 1586, 1590, 1406, 1032, 0};
constexpr ClipTestRow kBookletClip[] = {{1586, 2}, {1406, 3}, {1, 1}, {2, 1}, {1032, 1}, {9, 1}, {0, 0}};
constexpr int kBookletClipCombos[] = {1590, 0};

const SettingDialog &BookletDescription() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kBookletStyleTemplate;
    s.section = "Dlg_SetBookletStyle";
    s.strings = &BookletStrings;
    s.helpIds = kBookletHelp;
    s.helpContext = 2800;
    s.readOnly = kBookletReadOnly;
    s.clipRows = kBookletClip;
    s.clipBanner = u"Combination Details Dialog";
    s.clipCombos = kBookletClipCombos;
    s.initConstraints = false;
    s.fill = &FillBooklet;
    s.takeDefaults = &BookletDefaults;
    s.accept = &BookletAccept;
    s.command = &BookletCommand;
    s.drawItem = &BookletDraw;
    return s;
  }();
  return d;
}

}  // namespace

// The rows belong to the shared tables and stay valid for the life of the process; the caller must
// not free them.
const OptionItem *NupStyleRows(NupStyleTable table) { return TableOf(table).items; }

// Any kind group other than 1 and 2 falls back to group 0, so there is always a table to fill
// from.
NupStyleTable LayoutTableOf(const OEMDEV &block) {
  switch (GetNupKind(block)) {
    case 1: return NupStyleTable::LayoutGroup1;
    case 2: return NupStyleTable::LayoutGroup2;
  }
  return NupStyleTable::LayoutGroup0;
}

// Works only from its arguments, so the same block and value give the same picture. posterMarked
// picks another set of poster frames, and driverBooklet matters only to the border pictures.
ComboPicture NupStylePicture(int comboId, const OEMDEV &b, LONG value, bool driverBooklet, bool posterMarked) {
  const int landscapeDoc = b.nOrientation != 1 ? 1 : 0;
  const LONG kind = PlainKind(b.nNup);
  switch (comboId) {
    case kNupCombo: {
      // Pages per Sheet: a square output paper counts as well.
      ComboPicture p{6050, 6051, IsEffectivePortrait(b, true) ? 0 : 1};
      // Each kind has two frames, portrait then landscape. 4 up (2) on landscape paper gives 1 + 4
      // = 5; a marked 3 x 3 poster (8) on portrait paper gives 0 + 16 + 2 + 6 = 24.
      if (value >= 1 && value <= 5) p.frame += 2 * int(value);
      else if (IsPoster(value)) p.frame += 16 + 2 * int(value - 7) + (posterMarked ? 6 : 0);
      return p;
    }
    case kLayoutCombo: {
      ComboPicture p{5191, 5190, 0};
      switch (GetNupKind(b)) {
        case 0: p.frame = value == 0 ? 1 : value == 1 ? 3 : 0; break;
        case 1: p.frame = value == 3 ? 2 : 0; break;
        case 2: {
          static const int kBase[] = {4, 8, 6, 10};
          p.frame = value >= 4 && value <= 7 ? kBase[value - 4] : 0;
          // 2 up and 6 up (kinds 1 and 3) lie across the paper, while 4, 9 and 16 up follow it. So
          // 6 up on portrait paper counts as landscape and on landscape paper does not. Layout 6
          // then gives frame 6, or 7 for a landscape sheet.
          const bool landscapeSheet =
              !IsEffectivePortrait(b) ? !(kind == 1 || kind == 3) : !(kind == 2 || kind == 4 || kind == 5);
          if (landscapeSheet) ++p.frame;
          break;
        }
        default: p.image = p.mask = 0;
      }
      return p;
    }
    case kBorderCombo: {
      // The printed sheet: a driver booklet and 2 or 6 up turn the document.
      const LONG blockKind = BlockKind(b);
      const bool turned = ((b.nDuplex == 3 || b.nDuplex == 4) && driverBooklet) || blockKind == 1 || blockKind == 3;
      const int landscapeSheet = turned ? 1 - landscapeDoc : landscapeDoc;
      // Bit 0 is the sheet's orientation and bit 1 is set for every value but 1, the frame. 2 up
      // switched on for a portrait document turns the sheet, so the line border (2) gives 1 | 2 =
      // 3.
      return ComboPicture{1008, 1007, landscapeSheet | (value != 1 ? 2 : 0)};
    }
    case kBookletCombo: return ComboPicture{6050, 6051, 0};
  }
  return {};
}

INT_PTR CALLBACK SetNupStyleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(StyleDescription(), dialog, message, wParam, lParam);
}

INT_PTR CALLBACK SetBookletStyleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(BookletDescription(), dialog, message, wParam, lParam);
}
