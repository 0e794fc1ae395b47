/*
 * Runs two setting dialogs over the work block: one edits the media record of a chosen tray in
 * PTInfoEach, the other the single record PTInfoAuto. Two static SettingDialog descriptions hand
 * the callbacks to SettingDialogProc, to which both exported procedures forward. A combo choice is
 * written into the record, checked by RunDialogConstraints and put back when refused. A tray's
 * position in ListedTrays serves as list row, PTInfoEach index and PaperVars::current alike, so
 * the three must stay in step. What a dialog remembers hangs on a window property that its fill
 * callback sets and its destroy callback removes.
 */
#include "paper_media_dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "constraint_checks.h"
#include "dialog_functions.h"
#include "media_columns.h"
#include "page_common.h"
#include "setting_dialog.h"
#include "settings_helpers.h"
#include "sheet_context.h"

namespace {

constexpr int kTypeCombo = 1003, kWeightCombo = 1086, kColourCombo = 1091, kHoleCombo = 1094, kCopyStatus = 1899,
              kStatusGroup = 1845, kTrayGroup = 1846;
// Paper Setting stores a PaperVars pointer under this name, the auto-tray dialog a bare column
// count. Vars() must therefore not be used on the auto-tray dialog, where it would turn the count
// into a pointer.
constexpr const char16_t *kVarsProperty = u"QvPaperMediaVars";
constexpr int kSelectTrayMessage = 152;  // OK without a selected tray

// A label and combo pair and the media property it edits.
struct MediaPair {
  int label, combo;
  const char *key;
};
// SetRowTexts numbers the list columns by walking this table, so its order has to agree with the
// order in which MediaColumns() lists the same keys.
constexpr MediaPair kPairs[] = {{1005, kTypeCombo, "MediaTypeList_Type"},
                                {1084, kWeightCombo, "MediaTypeList_Weight"},
                                {1089, kColourCombo, "MediaTypeList_Color"},
                                {1097, kHoleCombo, "MediaTypeList_Hole"}};

// Gives nullptr without a model and for an id that is no media combo.
const void *ModelList(const ModelInfo *m, int combo) {
  if (!m) return nullptr;
  switch (combo) {
    case kTypeCombo: return m->pMediaType;
    case kWeightCombo: return m->pMediaWeight;
    case kColourCombo: return m->pMediaColor;
    case kHoleCombo: return m->pMediaPrePunched;
  }
  return nullptr;
}

// Any id but the first three reads the hole field, so callers pass ids from kPairs or ones
// IsMediaCombo has let through.
LONG RecordValue(const OEMDevPaperType &r, int combo) {
  switch (combo) {
    case kTypeCombo: return r.nPaperType2;
    case kWeightCombo: return r.nPaperWeight;
    case kColourCombo: return r.nPaperColor;
    default: return r.nPaperPrePunched;
  }
}

// Narrows the value to the field's width. The hole field is one byte, so -1 is stored as 255, the
// value CopyDeviceStatus skips when a device entry holds it.
void SetRecordValue(OEMDevPaperType &r, int combo, LONG v) {
  switch (combo) {
    case kTypeCombo: r.nPaperType2 = SHORT(v); break;
    case kWeightCombo: r.nPaperWeight = SHORT(v); break;
    case kColourCombo: r.nPaperColor = SHORT(v); break;
    default: r.nPaperPrePunched = BYTE(v & 0xFF); break;
  }
}

bool IsMediaCombo(int id) { return id == kTypeCombo || id == kWeightCombo || id == kColourCombo || id == kHoleCombo; }

// The listed trays of the tray list: the first ten but the automatic one.
std::vector<const TrayItem *> ListedTrays(const ModelInfo *m) {
  // The pointers lead into the model's own tray array and hold only as long as that does. An entry
  // with an empty key ends the array, and a null model gives an empty list. The limit of ten
  // matches the row check in TrayRecord, so a position in this list can index PTInfoEach.
  std::vector<const TrayItem *> trays;
  for (const TrayItem *t = m ? m->pInTray : nullptr; t && t->head.szKey[0] && trays.size() < 10; ++t)
    if (t->head.nValue != kAutoTrayId) trays.push_back(t);
  return trays;
}

void FillMediaCombos(HWND dialog, const ModelInfo *m) {
  for (const MediaPair &p : kPairs) {
    FillOptionCombo(dialog, p.combo, ModelList(m, p.combo));
    // Index 0 sets the height of the rows in the drop-down list, -1 on the next line that of the
    // closed selection field. Both use the 16 pixels MeasureMediaCombo answers.
    SendDlgItemMessageW(dialog, p.combo, CB_SETITEMHEIGHT, 0, 16);
    SendDlgItemMessageW(dialog, p.combo, CB_SETITEMHEIGHT, WPARAM(-1), 16);
  }
}

// Without a record the combos are left with no selection, as happens when no tray qualifies at
// opening.
void ShowRecordInCombos(HWND dialog, const OEMDevPaperType *r) {
  for (const MediaPair &p : kPairs)
    if (r)
      SelectComboValue(dialog, p.combo, RecordValue(*r, p.combo));
    else
      SendDlgItemMessageW(dialog, p.combo, CB_SETCURSEL, WPARAM(-1), 0);
}

// A property the model does not show has its label and combo hidden, and their enabled state is
// left alone. Shown pairs can be used when the settings are editable and the tray is not locked.
void ShowMediaPairs(HWND dialog, const SheetContext *ctx, const ModelInfo *m, bool locked) {
  const bool editable = IsSettingsEditable(ctx);
  for (const MediaPair &p : kPairs) {
    const bool shown = IsMediaPropertyShown(m, p.key);
    for (int id : {p.label, p.combo}) {
      ShowWindow(GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE);
      if (shown) EnableWindow(GetDlgItem(dialog, id), editable && !locked);
    }
  }
}

BOOL DrawMediaCombo(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (!IsMediaCombo(int(item->CtlID))) return FALSE;
  // The option list is looked up again from the control id at each draw, so the combo needs no
  // list pointer of its own.
  DrawOptionComboItem(item, ModelList(PageModel(), int(item->CtlID)));
  (void)dialog;
  return TRUE;
}

BOOL MeasureMediaCombo(HWND, MEASUREITEMSTRUCT *item) {
  if (!IsMediaCombo(int(item->CtlID))) return FALSE;
  item->itemHeight = 16;
  return TRUE;
}

// ---- Paper Setting (130) ----

struct PaperVars {
  int current = -1;  // the tray row shown in the combos
  // The block's nMediaType and nDefaultSource as they were at opening. The dialog uses both fields
  // as working values while it is open, and PaperDestroy writes these back.
  SHORT keptMedia = 0, keptSource = 0;
  bool locked = false;       // a 101 answer: the tray's media may not change
  bool reselecting = false;  // the dialog itself moves the selection back
  int statusColumns = 4;
};

// Null until PaperFill has set the property and again once PaperDestroy has removed it, so callers
// have to test the result.
PaperVars *Vars(HWND dialog) {
  return static_cast<PaperVars *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kVarsProperty)));
}

// The pointer leads into the block itself, so a write through it changes the setting at once. Row
// -1, meaning no tray, gives nullptr.
OEMDevPaperType *TrayRecord(OEMDEV *b, int row) { return b && row >= 0 && row < 10 ? &b->PTInfoEach[row] : nullptr; }

void SetRowTexts(HWND dialog, const OEMDEV *b, int row) {
  HWND list = GetDlgItem(dialog, kTrayMediaList);
  const ModelInfo *m = PageModel();
  const std::vector<const TrayItem *> trays = ListedTrays(m);
  // ListedTrays holds ten entries at most, so a row that passes this test is also a valid index
  // into PTInfoEach.
  if (!list || row < 0 || size_t(row) >= trays.size() || !b) return;
  const OEMDevPaperType r = b->PTInfoEach[row];
  // Column 0 holds the tray name. Hidden properties have no column and take no number: with the
  // weight hidden, type goes to 1, colour to 2 and hole to 3.
  int column = 1;
  for (const MediaPair &p : kPairs) {
    if (!IsMediaPropertyShown(m, p.key)) continue;
    const std::u16string text = MediaOptionText(ModelList(m, p.combo), RecordValue(r, p.combo));
    LVITEMW cell{};
    cell.iSubItem = column++;
    cell.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text.c_str()));
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
  }
}

void BuildTrayList(HWND dialog, const OEMDEV *b) {
  HWND list = GetDlgItem(dialog, kTrayMediaList);
  if (!list) return;
  const ModelInfo *m = PageModel();
  // Drawing stays off until the rows are in, which spares a repaint for each column and cell. The
  // matching call at the end must be reached, or the list stays blank.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Without HDS_BUTTONS the header items no longer act as push buttons.
  if (HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)))
    SetWindowLongW(header, GWL_STYLE, GetWindowLongW(header, GWL_STYLE) & ~HDS_BUTTONS);
  RECT frame{};
  GetWindowRect(list, &frame);
  const int width = frame.right - frame.left;
  struct Share {
    const char *key;
    int percent;
  } const shares[] = {{"MediaTypeList_Tray", 20}, {"MediaTypeList_Type", 25}, {"MediaTypeList_Weight", 20},
                      {"MediaTypeList_Color", 15}, {"MediaTypeList_Hole", 10}};
  int index = 0;
  for (const MediaColumn *c = MediaColumns(); c->key; ++c) {
    const bool tray = std::strcmp(c->key, "MediaTypeList_Tray") == 0;
    if (!tray && !IsMediaPropertyShown(m, c->key)) continue;
    // A column without an entry in `shares` gets a tenth of the list width.
    int percent = 10;
    for (const Share &s : shares)
      if (std::strcmp(s.key, c->key) == 0) percent = s.percent;
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(c->caption));
    // The first column gets 20 pixels more, the indent DrawTrayListRow leaves before the tray
    // name. In a list 400 wide the tray column becomes 80 + 20 = 100 and the type column 100.
    column.cx = width * percent / 100 + (index == 0 ? 20 : 0);
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(index++), reinterpret_cast<LPARAM>(&column));
  }
  HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 1, 0);
  if (images) ImageList_AddIcon(images, LoadIconW(nullptr, IDI_WARNING));
  // The message returns the image list it replaces, which the control no longer uses and which is
  // destroyed here.
  if (HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
          SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images))))
    ImageList_Destroy(old);
  const std::vector<const TrayItem *> trays = ListedTrays(m);
  for (size_t i = 0; i < trays.size(); ++i) {
    const std::u16string name = OptionRowText(trays[i]->head, trays[i]->szText);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = int(i);
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(name.c_str()));
    item.lParam = LPARAM(i);
    // The row has to exist before SetRowTexts can fill its further cells, so each insert comes
    // ahead of its texts.
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SetRowTexts(dialog, b, int(i));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

// Setting the item state makes the list send LVN_ITEMCHANGED before the call returns, and
// PaperNotify passes that on to ChangeTray. While `reselecting` is set, ChangeTray merely
// refreshes the combos, so moving the selection from code starts no second constraint pass. Row -1
// leaves the selection as it is.
void SelectTrayRow(HWND dialog, int row) {
  HWND list = GetDlgItem(dialog, kTrayMediaList);
  PaperVars *v = Vars(dialog);
  if (!list || row < 0) return;
  if (v) v->reselecting = true;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
  if (v) v->reselecting = false;
}

// Gives 0 for a row outside the listed trays.
LONG TrayIdOfRow(int row) {
  const std::vector<const TrayItem *> trays = ListedTrays(PageModel());
  return row >= 0 && size_t(row) < trays.size() ? trays[row]->head.nValue : 0;
}

// Closes the gap left when the device status part is not shown: hides that part, moves the tray
// part and the buttons up and shortens the dialog by the same amount. With the status group at 40
// and the tray group at 180, everything moves up 140. A second call would find both groups at the
// same height and return.
void MovePaperControls(HWND dialog) {
  RECT status{}, trays{};
  GetWindowRect(GetDlgItem(dialog, kStatusGroup), &status);
  GetWindowRect(GetDlgItem(dialog, kTrayGroup), &trays);
  const int shift = trays.top - status.top;
  if (shift <= 0) return;
  for (int id : {kStatusGroup, kTrayMediaStatusList, kCopyStatus}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  for (int id : {kTrayGroup, kTrayMediaList, 1005, kTypeCombo, 1089, kColourCombo, 1084, kWeightCombo, 1097, kHoleCombo,
                 IDOK, IDCANCEL, 9}) {
    // Not every template needs to hold all of these controls; an absent one is skipped.
    HWND c = GetDlgItem(dialog, id);
    if (!c) continue;
    RECT r{};
    GetWindowRect(c, &r);
    // GetWindowRect answers in screen coordinates, but SetWindowPos places a child relative to its
    // parent's client area, hence the conversion.
    POINT at = {r.left, r.top};
    ScreenToClient(dialog, &at);
    SetWindowPos(c, nullptr, at.x, at.y - shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT window{};
  GetWindowRect(dialog, &window);
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - shift,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The order matters. The vars must hang on the window before anything asks for them, the list must
// have its rows before one is selected, and nDefaultSource must name the starting tray before the
// constraint pass runs.
void PaperFill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  const ModelInfo *m = PageModel();
  auto *v = new PaperVars;
  SetPropW(dialog, reinterpret_cast<LPCWSTR>(kVarsProperty), v);
  InstallFullRowRepaint(GetDlgItem(dialog, kTrayMediaList));
  InstallFullRowRepaint(GetDlgItem(dialog, kTrayMediaStatusList));
  MediaDialogState &mode = SheetMediaDialogState(ctx);
  mode.nMode = 2;
  FillMediaCombos(dialog, m);
  BuildTrayList(dialog, b);
  // Reads nDefaultSource as the user left it, so this has to come before the field is overwritten
  // below.
  const int chosen = InitialMediaTray(m, b ? b->nDefaultSource : 0);
  if (b) {
    v->keptMedia = b->nMediaType;
    v->keptSource = b->nDefaultSource;
    // From here until the dialog closes nDefaultSource names the tray being edited, not the paper
    // source to print from. Without a qualifying tray it becomes 0.
    b->nDefaultSource = SHORT(chosen >= 0 ? TrayIdOfRow(chosen) : 0);
  }
  mode.nSavedTray = v->keptSource;
  mode.nSavedMedia = v->keptMedia;
  RunDialogConstraints(dialog, 0);
  RefreshDialogHint(dialog);
  // With `chosen` at -1 no row is selected, TrayRecord gives nullptr and the combos stay empty.
  v->current = chosen;
  SelectTrayRow(dialog, chosen);
  ShowRecordInCombos(dialog, TrayRecord(b, chosen));
  CopyAcquiredTrayStatus(ctx);
  InitTrayMediaColumns(dialog);
  v->statusColumns = FillTrayMediaListView(dialog, ctx);
  // A model without the device status option gets the shorter dialog.
  if (!m || !m->Dlg_MediaType_DevStatus) MovePaperControls(dialog);
  ShowMediaPairs(dialog, ctx, m, v->locked);
}

// Makes `row` the edited tray: moves nDefaultSource to it, runs the constraint pass and keeps,
// locks or takes back the step according to the answer. The former row and source are saved first
// because a declined step needs both.
void ChangeTray(HWND dialog, const SheetContext *ctx, int row) {
  PaperVars *v = Vars(dialog);
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!v || !b) return;
  // The same row again, or a selection the dialog makes itself, changes no tray. The combos are
  // just shown afresh.
  if (row == v->current || v->reselecting) {
    ShowRecordInCombos(dialog, TrayRecord(b, v->current));
    return;
  }
  const int previous = v->current;
  const SHORT previousSource = b->nDefaultSource;
  v->locked = false;
  v->current = row;
  SetRowTexts(dialog, b, row);
  // The tray whose display name the row shows.
  HWND list = GetDlgItem(dialog, kTrayMediaList);
  // The tray is found by the text the row shows, ignoring case, and the first match wins. The
  // automatic tray is passed over because it has no row. If no name matches, nDefaultSource keeps
  // its value.
  const std::u16string name = ListViewCellText(list, row, 0);
  for (const TrayItem *t = PageModel() ? PageModel()->pInTray : nullptr; t && t->head.szKey[0]; ++t)
    if (t->head.nValue != kAutoTrayId && _wcsicmp(reinterpret_cast<LPCWSTR>(OptionRowText(t->head, t->szText).c_str()),
                                                  reinterpret_cast<LPCWSTR>(name.c_str())) == 0) {
      b->nDefaultSource = SHORT(t->head.nValue);
      break;
    }
  // A declined pass returns to the former row and source. A warning lets the new tray stand but
  // locks it, so its media can be seen and not changed until another tray is chosen.
  const int r = RunDialogConstraints(dialog, 1006);
  if (r == kConstraintDeclined) {
    v->current = previous;
    b->nDefaultSource = previousSource;
    SelectTrayRow(dialog, previous);
  } else if (r == kConstraintWarned) {
    v->locked = true;
  }
  ShowMediaPairs(dialog, ctx, PageModel(), v->locked);
  ShowRecordInCombos(dialog, TrayRecord(b, v->current));
}

INT_PTR PaperNotify(HWND dialog, const SheetContext *ctx, NMHDR *h) {
  if (h->idFrom == UINT_PTR(kTrayMediaList) && h->code == LVN_ITEMCHANGED) {
    const auto *n = reinterpret_cast<const NMLISTVIEW *>(h);
    // Moving the selection also reports the row that loses it, and focus changes arrive here too.
    // Only a step from unselected to selected counts as choosing a tray.
    if ((n->uChanged & LVIF_STATE) && (n->uNewState & LVIS_SELECTED) && !(n->uOldState & LVIS_SELECTED))
      ChangeTray(dialog, ctx, n->iItem);
    return TRUE;
  }
  if (h->idFrom == UINT_PTR(kTrayMediaStatusList) && h->code == LVN_ITEMCHANGED) {
    if (PaperVars *v = Vars(dialog)) ShowMediaPairs(dialog, ctx, PageModel(), v->locked);
    return TRUE;
  }
  // -1 marks a notification this dialog does not handle itself; PaperCommand answers the same way.
  return -1;
}

// Writes the chosen item's value into `record` (and nMediaType for the type), runs the pass for the combo and
// puts the kept values back on a refusal. TRUE when the change stays.
bool ChangeMedia(HWND dialog, OEMDEV *b, OEMDevPaperType &record, int combo, bool writesMediaType) {
  LONG value = 0;
  if (!SelectedComboValue(dialog, combo, &value)) return false;
  // Keeps the whole record, not just the edited field, so a refusal also undoes whatever the pass
  // may have written to the other fields.
  const OEMDevPaperType kept = record;
  const SHORT keptMedia = b->nMediaType;
  SetRecordValue(record, combo, value);
  // Paper Setting mirrors the chosen type into nMediaType so that the pass sees it. The auto-tray
  // dialog passes false and leaves that field alone.
  if (writesMediaType && combo == kTypeCombo) b->nMediaType = SHORT(value);
  const int r = RunDialogConstraints(dialog, combo);
  // Here a warning counts as a refusal, whereas in ChangeTray it lets the step stand and locks the
  // tray.
  const bool refused = r == kConstraintDeclined || r == kConstraintWarned;
  if (refused) {
    record = kept;
    b->nMediaType = keptMedia;
    // The combo already shows the new choice, so it has to be set back along with the record.
    SelectComboValue(dialog, combo, RecordValue(record, combo));
  }
  RefreshDialogHint(dialog);
  return !refused;
}

// Takes the media the device reports over into the tray records. Three lists are joined by tray
// key: the model's trays, the device's SourceTray entries and the block's PTInfoEach. The first
// match in each inner loop ends that loop, so a tray takes its values from one entry and gives
// them to one record.
void CopyDeviceStatus(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  const DeviceOptionBlock *o = GetSheetDeviceOptions(ctx);
  const ModelInfo *m = PageModel();
  if (!b || !o || !m || !m->pInTray) return;
  for (const TrayItem *t = m->pInTray; t->head.szKey[0]; ++t) {
    if (t->head.nValue == kAutoTrayId) continue;
    for (const SourceTrayEntry &s : o->SourceTray) {
      char key[33] = {};
      // The key field is copied into a zeroed buffer one byte longer, so the text is terminated
      // even when all 32 bytes are used.
      std::memcpy(key, s.reserved0, 32);
      if (_stricmp(key, t->head.szKey) != 0) continue;
      for (int i = 0; i < 10; ++i) {
        OEMDevPaperType &r = b->PTInfoEach[i];
        char own[33] = {};
        std::memcpy(own, r.szKey, 32);
        if (std::strcmp(own, key) != 0) continue;
        const SHORT type = s.PaperType, weight = s.PaperWeight, colour = s.PaperColor;
        const BYTE hole = s.PaperPrePunched;
        // -1, or 255 for the one-byte hole field, leaves the record's value as it is, and so does
        // a property the model does not show. If an entry holds type 3 and weight -1, the type
        // becomes 3 and the weight stays.
        if (IsMediaPropertyShown(m, "MediaTypeList_Type") && type != -1) r.nPaperType2 = type;
        if (IsMediaPropertyShown(m, "MediaTypeList_Weight") && weight != -1) r.nPaperWeight = weight;
        if (IsMediaPropertyShown(m, "MediaTypeList_Color") && colour != -1) r.nPaperColor = colour;
        if (IsMediaPropertyShown(m, "MediaTypeList_Hole") && hole != 255) r.nPaperPrePunched = hole;
        SetRowTexts(dialog, b, i);
        break;
      }
      break;
    }
  }
  PaperVars *v = Vars(dialog);
  // The edited tray may be among those just changed, so its combos are set again from the record.
  ShowRecordInCombos(dialog, TrayRecord(b, v ? v->current : -1));
  ShowMediaPairs(dialog, ctx, m, v && v->locked);
}

INT_PTR PaperCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  PaperVars *v = Vars(dialog);
  if (IsMediaCombo(id)) {
    // CBN_SELENDOK comes when the user accepts a choice. The combo's other notifications are
    // answered here without effect, so browsing the open list changes nothing.
    if (code != CBN_SELENDOK) return TRUE;
    // Without vars the row is -1 and no record comes back. A record therefore proves that `v` is
    // set, which the use of v->current below relies on.
    OEMDevPaperType *r = TrayRecord(b, v ? v->current : -1);
    if (!r) return TRUE;
    ChangeMedia(dialog, b, *r, id, true);
    // Runs whether or not the change stayed, since the row is written from the record and so shows
    // the right values in both cases.
    SetRowTexts(dialog, b, v->current);
    InvalidateRect(GetDlgItem(dialog, kTrayMediaList), nullptr, FALSE);
    return TRUE;
  }
  if (id == kCopyStatus) {
    if (code == BN_CLICKED) CopyDeviceStatus(dialog, ctx);
    return TRUE;
  }
  // Cancel drops the lock and then goes on as an unhandled command.
  if (id == IDCANCEL && v) v->locked = false;
  return -1;
}

// Returns false, after a message, when no tray is selected; otherwise drops the lock and agrees.
bool PaperAccept(HWND dialog, const SheetContext *) {
  HWND list = GetDlgItem(dialog, kTrayMediaList);
  const LRESULT selected = SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
  // LVM_GETNEXTITEM answers -1 when nothing is selected. The upper limit is the last index of the
  // ten tray records.
  if (selected < 0 || selected > 9) {
    std::u16string text = MessageText(kSelectTrayMessage), caption = MessageText(0);
    // Built-in texts stand in when the message table gives none, so the box never appears empty.
    if (text.empty()) text = u"Please select one tray.";
    if (caption.empty()) caption = u"ZEB2";
    MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()), MB_OK);
    return false;
  }
  if (PaperVars *v = Vars(dialog)) v->locked = false;
  return true;
}

void PaperDestroy(HWND dialog) {
  RemoveFullRowRepaint(GetDlgItem(dialog, kTrayMediaList));
  RemoveFullRowRepaint(GetDlgItem(dialog, kTrayMediaStatusList));
  PaperVars *v = Vars(dialog);
  if (v) {
    // Runs however the dialog was closed. The two fields served as working values for the edited
    // tray, so they go back to what they were at opening, while edits to the tray records are not
    // touched here.
    if (OEMDEV *b = DialogBlock(dialog)) {
      b->nMediaType = v->keptMedia;
      b->nDefaultSource = v->keptSource;
    }
  }
  ClearSheetMediaDialogState(GetSheetContext(dialog));
  // The property goes before the delete, so a later Vars() call finds null and not a freed
  // pointer.
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kVarsProperty));
  delete v;
}

void DrawTrayListRow(HWND dialog, const DRAWITEMSTRUCT *item) {
  // Item -1 stands for a control without items: there is no row to read, so just the focus frame
  // is drawn.
  if (item->itemID == UINT(-1)) {
    DrawFocusRect(item->hDC, &item->rcItem);
    return;
  }
  HWND list = item->hwndItem;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0, selected = (item->itemState & ODS_SELECTED) != 0;
  COLORREF back, fore;
  if (disabled) {
    back = GetSysColor(COLOR_BTNFACE);
    fore = GetSysColor(COLOR_GRAYTEXT);
  } else if (selected) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    const COLORREF text = COLORREF(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0));
    // CLR_NONE means the list has no text background of its own and cannot be used for a brush, so
    // the window colour takes its place.
    back = text == CLR_NONE ? GetSysColor(COLOR_WINDOW) : text;
    fore = GetSysColor(COLOR_WINDOWTEXT);
  }
  RECT client{};
  GetClientRect(list, &client);
  RECT row = item->rcItem;
  // Carries the background to the right edge of the list, beyond the last column.
  row.right = std::max(row.right, client.right);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(item->hDC, &row, brush);
  DeleteObject(brush);
  const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
  const COLORREF oldText = SetTextColor(item->hDC, fore);
  const std::u16string name = ListViewCellText(list, int(item->itemID), 0);
  // The exclusion mark is looked up by the displayed name at each draw, so a repaint is enough to
  // show a changed mark. The loop has no break: of several trays with the same name, the last
  // decides.
  bool excluded = false;
  for (const TrayItem *t = PageModel() ? PageModel()->pInTray : nullptr; t && t->head.szKey[0]; ++t)
    if (_wcsicmp(reinterpret_cast<LPCWSTR>(OptionRowText(t->head, t->szText).c_str()),
                 reinterpret_cast<LPCWSTR>(name.c_str())) == 0)
      excluded = t->head.bConflict != 0;
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  // Without a header the row is still drawn as a single column.
  const int columns = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  int x = item->rcItem.left;
  for (int c = 0; c < std::max(columns, 1); ++c) {
    const int width = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
    // The third column reaches at least to the right edge of the list, which gives its text any
    // room left over.
    RECT cell = {x, item->rcItem.top, c == 2 ? std::max<LONG>(x + width, client.right) : x + width, item->rcItem.bottom};
    // Centres the 16-pixel image in the row: in a row 20 high it starts 2 pixels down. The name
    // begins 20 pixels in, marked or not, so names line up.
    if (c == 0 && excluded) DrawTrayMediaImage(item->hDC, 2, cell.left + 2, cell.top + (cell.bottom - cell.top - 16) / 2);
    const std::u16string text = ListViewCellText(list, int(item->itemID), c);
    RECT bounds = {cell.left + (c == 0 ? 20 : 3), cell.top, cell.right, cell.bottom};
    DrawTextW(item->hDC, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &bounds,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += width;
  }
  // The device context belongs to the caller, so text colour and background mode go back to what
  // they were.
  SetTextColor(item->hDC, oldText);
  SetBkMode(item->hDC, oldMode);
  if ((item->itemState & ODS_FOCUS) && GetFocus() == list) DrawFocusRect(item->hDC, &item->rcItem);
  (void)dialog;
}

BOOL PaperDrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (item->CtlID == UINT(kTrayMediaList)) {
    DrawTrayListRow(dialog, item);
    return TRUE;
  }
  if (item->CtlID == UINT(kTrayMediaStatusList)) {
    PaperVars *v = Vars(dialog);
    // Until the vars exist the row is drawn with 4 columns, the same number PaperVars starts with.
    DrawTrayMediaRow(dialog, item, v ? v->statusColumns : 4);
    return TRUE;
  }
  return DrawMediaCombo(dialog, item);
}

std::vector<DisplayStringRow> PaperStrings() {
  auto row = &DialogStringRow;
  return {row(kPaperSettingTemplate, "Dlg_MediaType"), row(kStatusGroup, "MediaInfo"), row(kTrayGroup, "MediaSettings"),
          row(1005, "MediaType"), row(1084, "MediaWeight"), row(1089, "MediaColor"), row(1097, "MediaPrePunched"),
          row(kCopyStatus, "DevStatusCopy")};
}

// A label and its combo carry the same help id. The zero pair ends the table.
constexpr HelpIdPair kPaperHelpIds[] = {{1845, 1510}, {1844, 1510}, {1846, 1520}, {1848, 1520}, {1005, 1530},
                                        {1003, 1530}, {1084, 1570}, {1086, 1570}, {1089, 1535}, {1091, 1535},
                                        {1097, 1540}, {1094, 1540}, {1899, 1550}, {1069, DWORD(-1)}, {1032, 9510},
                                        {0, 0}};
constexpr int kPaperReadOnly[] = {1846, 1005, 1003, 1084, 1086, 1089, 1091, 1097, 1094, 1899, 1845, 0};

const SettingDialog &PaperDescription() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kPaperSettingTemplate;
    s.section = "Dlg_MediaType";
    s.strings = &PaperStrings;
    s.helpIds = kPaperHelpIds;
    s.helpContext = 1500;
    s.readOnly = kPaperReadOnly;
    s.combos = true;
    // PaperFill runs the opening pass itself, once nDefaultSource names the starting tray.
    s.initConstraints = false;
    s.fill = &PaperFill;
    s.accept = &PaperAccept;
    s.command = &PaperCommand;
    s.notify = &PaperNotify;
    s.drawItem = &PaperDrawItem;
    s.measureItem = &MeasureMediaCombo;
    s.destroy = &PaperDestroy;
    return s;
  }();
  return d;
}

// ---- Auto-tray paper (164) ----

int AutoColumns(HWND dialog) {
  // The count is stored in the property value itself, with nothing allocated behind it. A missing
  // property reads as 0 columns.
  return int(reinterpret_cast<INT_PTR>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kVarsProperty))));
}

// Works like PaperFill but with one fixed record, so there is no tray list and no vars object.
// nDefaultSource and nMediaType are noted in the media dialog state and not changed here.
void AutoFill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  const ModelInfo *m = PageModel();
  InstallFullRowRepaint(GetDlgItem(dialog, kTrayMediaStatusList));
  MediaDialogState &mode = SheetMediaDialogState(ctx);
  // Tells this dialog from Paper Setting, which sets 2.
  mode.nMode = 1;
  if (b) mode.nSavedTray = b->nDefaultSource, mode.nSavedMedia = b->nMediaType;
  RunDialogConstraints(dialog, 0);
  RefreshDialogHint(dialog);
  FillMediaCombos(dialog, m);
  // Comes after the constraint pass, so the combos show the record as the pass left it.
  ShowRecordInCombos(dialog, b ? &b->PTInfoAuto : nullptr);
  CopyAcquiredTrayStatus(ctx);
  InitTrayMediaColumns(dialog);
  const int columns = FillTrayMediaListView(dialog, ctx);
  SetPropW(dialog, reinterpret_cast<LPCWSTR>(kVarsProperty), reinterpret_cast<HANDLE>(INT_PTR(columns)));
  ShowMediaPairs(dialog, ctx, m, false);
}

INT_PTR AutoCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return -1;
  if (IsMediaCombo(id)) {
    // Passes PTInfoAuto as the record, so a refused choice is restored there just as it is for a
    // tray.
    if (code == CBN_SELENDOK) ChangeMedia(dialog, b, b->PTInfoAuto, id, false);
    return TRUE;
  }
  if (id == 1032) {
    if (code != BN_CLICKED) return TRUE;
    FocusDlgItem(dialog, 1032);
    OEMDEV defaults{};
    // If the printer's defaults cannot be read, the page's default block is used in their place.
    if (!ReadDefaultOEMDev(GetSheetPrinter(ctx), &defaults)) defaults = PageDefaultBlock();
    for (const MediaPair &p : kPairs) {
      const LONG want = RecordValue(defaults.PTInfoAuto, p.combo);
      // Fields that already hold the default are passed over, together with their combos.
      if (RecordValue(b->PTInfoAuto, p.combo) == want) continue;
      SetRecordValue(b->PTInfoAuto, p.combo, want);
      SelectComboValue(dialog, p.combo, want);
    }
    return TRUE;
  }
  return -1;
}

void AutoDestroy(HWND dialog) {
  RemoveFullRowRepaint(GetDlgItem(dialog, kTrayMediaStatusList));
  // The property holds a number, so removing it is enough and nothing is freed.
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kVarsProperty));
  ClearSheetMediaDialogState(GetSheetContext(dialog));
}

BOOL AutoDrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (item->CtlID == UINT(kTrayMediaStatusList)) {
    DrawTrayMediaRow(dialog, item, AutoColumns(dialog));
    return TRUE;
  }
  return DrawMediaCombo(dialog, item);
}

std::vector<DisplayStringRow> AutoStrings() {
  auto row = &DialogStringRow;
  return {row(kAutoTrayPaperTemplate, "Dlg_MediaTypeAuto"), row(kStatusGroup, "MediaInfo"), row(1005, "MediaType"),
          row(1084, "MediaWeight"), row(1089, "MediaColor"), row(1097, "MediaPrePunched"),
          row(kCopyStatus, "DevStatusCopy")};
}

constexpr HelpIdPair kAutoHelpIds[] = {{1845, 1600}, {1844, 1600}, {1005, 1610}, {1003, 1610}, {1084, 1620},
                                       {1086, 1620}, {1089, 1630}, {1091, 1630}, {1097, 1640}, {1094, 1640},
                                       {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr int kAutoReadOnly[] = {1845, 1005, 1003, 1084, 1086, 1089, 1091, 1097, 1094, 1032, 0};

const SettingDialog &AutoDescription() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kAutoTrayPaperTemplate;
    s.section = "Dlg_MediaTypeAuto";
    s.strings = &AutoStrings;
    s.helpIds = kAutoHelpIds;
    s.helpContext = 1560;
    s.readOnly = kAutoReadOnly;
    s.combos = true;
    // AutoFill calls the opening pass itself.
    s.initConstraints = false;
    s.fill = &AutoFill;
    s.command = &AutoCommand;
    s.drawItem = &AutoDrawItem;
    s.measureItem = &MeasureMediaCombo;
    s.destroy = &AutoDestroy;
    return s;
  }();
  return d;
}

}  // namespace

// `row` counts every tray but the automatic one, which makes it the tray's index in ListedTrays.
// Say tray 1 is marked, the automatic tray follows and then tray 2 without a mark. With `source` 1
// the first only sets `passed`, the automatic one takes no row, and tray 2 is returned as row 1.
// If `source` is not in the list, `passed` never becomes true and the answer is -1.
int InitialMediaTray(const ModelInfo *m, LONG source) {
  const std::vector<const TrayItem *> trays = ListedTrays(m);
  bool passed = false;  // the walk has reached `source`
  int row = 0;
  for (const TrayItem *t = m ? m->pInTray : nullptr; t && t->head.szKey[0]; ++t) {
    const bool automatic = t->head.nValue == kAutoTrayId;
    // Trays past the tenth have no row and no record, so they cannot be chosen, though one can
    // still be the `source` that sets `passed`.
    const bool listed = !automatic && row < int(trays.size());
    if (t->head.nValue == source) {
      if (listed && !t->head.bConflict) return row;
      passed = true;
    } else if (passed && listed && !t->head.bConflict) {
      return row;
    }
    if (!automatic) ++row;
  }
  return -1;
}

INT_PTR CALLBACK MediaTypeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(PaperDescription(), dialog, message, wParam, lParam);
}

INT_PTR CALLBACK MediaTypeAutoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(AutoDescription(), dialog, message, wParam, lParam);
}
