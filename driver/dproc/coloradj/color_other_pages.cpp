// The other colour settings page (149: grey compensation, screen and smoothing of the object slot in force)
// and the object-type-2 page (162: whose matching and screen a figure follows on models without a third slot).
#include "color_page_procs.h"
#include "color_pages.h"
#include "constraint_table.h"
#include "dialog_functions.h"
#include "option_rows.h"
#include "page_common.h"
#include "page_hints.h"

namespace {

constexpr int kPureBlack = 1777, kScreen = 1748, kSmoothing = 1752, kSmoothingLabel = 1750, kSmoothingIcon = 2221,
              kPureBlackIcon = 2282;
constexpr int kMatchBalance = 1887, kScreenSmooth = 1889;

// The enumerators index the first dimension of the array in Rows, and kLists is its size, so a new
// list goes before kLists.
enum OtherList { kPureBlackRows, kScreenRows, kSmoothingRows, kMatchBalanceRows, kScreenSmoothRows, kLists };

// The first call builds all five lists, whichever one is asked for; later calls only index. The
// array is static because callers keep pointers into it, and its second dimension of 6 leaves room
// beyond the longest list, which has five options.
const OptionItem *Rows(OtherList list) {
  static OptionItem rows[kLists][6];
  static const bool loaded = [] {
    const OptionRowSpec pure[] = {{"OT_Auto", 0, u"Auto"}, {"OT_PureBlack_OFF", 1, u"Off"}, {"OT_PureBlack_ON", 2, u"On"}};
    const OptionRowSpec screen[] = {{"OT_ScreenAuto", 0, u"Auto"},
                                    {"OT_ScreenGrad", 1, u"Gradation"},
                                    {"OT_ScreenReso", 2, u"Resolution"},
                                    {"OT_ScreenHiReso", 3, u"High Resolution"}};
    const OptionRowSpec smooth[] = {{"OT_SmoothAuto", 0, u"Auto"},
                                    {"OT_Smooth_OFF", 1, u"Off"},
                                    {"OT_SmoothDark", 2, u"Dark"},
                                    {"OT_SmoothMedium", 3, u"Medium"},
                                    {"OT_SmoothLight", 4, u"Light"}};
    // These two lists count from 1, unlike the three above: "Auto" is 1 here, and a field holding
    // 0 matches no row.
    const OptionRowSpec match[] = {{"Each_MB_Auto", 1, u"Auto"}, {"Each_MB_Text", 2, u"Text"}, {"Each_MB_Photo", 3, u"Photo"}};
    const OptionRowSpec ss[] = {{"Each_SS_Auto", 1, u"Auto"}, {"Each_SS_Text", 2, u"Text"}, {"Each_SS_Photo", 3, u"Photo"}};
    BuildOptionRows(rows[kPureBlackRows], pure, 3);
    BuildOptionRows(rows[kScreenRows], screen, 4);
    BuildOptionRows(rows[kSmoothingRows], smooth, 5);
    BuildOptionRows(rows[kMatchBalanceRows], match, 3);
    BuildOptionRows(rows[kScreenSmoothRows], ss, 3);
    LoadOptionRowTexts({{"ColAdj_PureBlack", rows[kPureBlackRows]},
                        {"ColAdj_Screen", rows[kScreenRows]},
                        {"ColAdj_Smoothing", rows[kSmoothingRows]},
                        {"ColAdj_MatchBalance", rows[kMatchBalanceRows]},
                        {"ColAdj_ScreenSmooth", rows[kScreenSmoothRows]}});
    return true;
  }();
  (void)loaded;
  return rows[list];
}

// ---- Other colour settings ----

struct OtherCombo {
  int id;
  OtherList list;
  // The member this combo edits, applied to the fields of whichever slot is in force.
  int8_t OEMDevOthers::*field;
};
// Filling, selecting, checking and choosing all loop over this table. The combo ids are listed
// once more in the page's DrawOrMeasure call, which a new combo would need as well.
const OtherCombo kOther[3] = {{kPureBlack, kPureBlackRows, &OEMDevOthers::nPureBlack},
                              {kScreen, kScreenRows, &OEMDevOthers::nScreen},
                              {kSmoothing, kSmoothingRows, &OEMDevOthers::nSmoothing}};

// The labels, the combos and 1032, closed by 0. The two stop icons are not among them.
const int kOtherReadOnly[] = {1776, 1777, 1746, 1748, 1750, 1752, 1032, 0};
const HelpIdPair kOtherHelp[] = {{1776, 6260}, {1777, 6260}, {2282, 6260}, {1746, 6270}, {1748, 6270},
                                 {1750, 6280}, {1752, 6280}, {1032, 9510}, {0, 0}};

const SettingDialog &OtherStrings() {
  static const SettingDialog d = PageStringTable(kColorOtherTemplate, "ColAdj_ColOther", [] {
    return std::vector<DisplayStringRow>{
        DialogStringRow(kColorOtherTemplate, "ColAdj_ColOther"), DialogStringRow(1776, "ColAdj_PureBlack"),
        DialogStringRow(1746, "ColAdj_Screen"), DialogStringRow(1750, "ColAdj_Smoothing")};
  });
  return d;
}

// The fields of the slot in force, or null without a work block. Looked up on each use so that a
// change of object is followed.
OEMDevOthers *SlotOthers(HWND page) {
  OEMDEV *b = GetWorkOEMDev(PageContext(page));
  return b ? OthersFields(*b, SlotInForce(PageContext(page))) : nullptr;
}

void SelectOthers(HWND page) {
  if (OEMDevOthers *o = SlotOthers(page))
    for (const OtherCombo &c : kOther) SelectOptionValue(page, c.id, (*o).*c.field);
}

// A combo's choice through the rules: kept and put back when they refuse; TRUE when the field changed.
template <class Field>
bool ChooseThroughRules(HWND page, int comboId, Field &field) {
  // Without a selected row nothing is written and no pass is run.
  const OptionItem *row = SelectedOptionRow(page, comboId);
  if (!row) return false;
  const auto kept = field;
  // `field` refers into the work block. The choice has to be there before the pass, which is given
  // only the page and the combo id and no value.
  field = static_cast<Field>(row->head.nValue);
  const int r = RunColorPagePass(page, comboId);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    field = kept;
    SelectOptionValue(page, comboId, kept);
  }
  // Judged by what the field holds after the pass. With 1 kept and 2 chosen, acceptance leaves 2
  // and gives true; a refusal restores 1 and gives false, as does choosing 1 again.
  return field != kept;
}

// The hint is renewed even when the choice was refused; the change notice goes out only if the
// field differs. The other pages are refreshed in any case, with or without a slot.
void OnOtherCombo(HWND page, const OtherCombo &c) {
  const SheetContext *ctx = PageContext(page);
  if (OEMDevOthers *o = SlotOthers(page)) {
    const bool changed = ChooseThroughRules(page, c.id, (*o).*c.field);
    ShowPageHint(page, kColorOtherTemplate);
    if (changed) NotifyColorPageChanged(page);
  }
  RefreshColorPages(GetParent(page), ctx);
}

// CopySlotDefaults finishes first and reports its result; FinishPageDefault receives that with
// SelectOthers, which sets the three combos from the block.
void OtherDefault(HWND page) {
  FinishPageDefault(page, CopySlotDefaults(page, &OthersFields), kColorOtherTemplate, &SelectOthers);
}

// The index is tested at both ends before it is used. A missing table or an index outside it
// counts as unrestricted, and so does an entry whose flag is anything but 1.
bool SmoothingRestricted() {
  const ConstraintTableState &t = ProcessConstraintTable();
  return t.pEntries && t.iColAdjSmoothing >= 0 && t.iColAdjSmoothing < t.nEntries &&
         t.pEntries[t.iColAdjSmoothing].bRestricted == 1;
}

// ---- The object-type-2 page ----

const int kDummyReadOnly[] = {1883, 1885, 1887, 1889, 1032, 0};
const HelpIdPair kDummyHelp[] = {{1883, 6290}, {1887, 6290}, {1885, 6300}, {1889, 6300}, {1032, 9510}, {0, 0}};

const SettingDialog &DummyStrings() {
  static const SettingDialog d = PageStringTable(kObjectType2Template, "Dummy", [] {
    return std::vector<DisplayStringRow>{DialogStringRow(kObjectType2Template, "Dummy"),
                                         DialogStringRow(1883, "ColAdj_MatchBalance"),
                                         DialogStringRow(1885, "ColAdj_ScreenSmooth")};
  });
  return d;
}

// Unlike the page above, both values come straight from EachEtc and do not depend on the slot in
// force.
void SelectDummy(HWND page) {
  if (OEMDEV *b = GetWorkOEMDev(PageContext(page))) {
    SelectOptionValue(page, kMatchBalance, b->ColorAdjustMFP.EachEtc.nMatchBalance);
    SelectOptionValue(page, kScreenSmooth, b->ColorAdjustMFP.EachEtc.nScreenSmooth);
  }
}

// Any id other than kMatchBalance yields the screen field, so callers must pass one of the two
// combo ids. The pointer leads into the block, and writing through it changes the job's settings.
int8_t *DummyField(OEMDEV &b, int comboId) {
  return comboId == kMatchBalance ? &b.ColorAdjustMFP.EachEtc.nMatchBalance : &b.ColorAdjustMFP.EachEtc.nScreenSmooth;
}

void DummyDefault(HWND page) {
  const SheetContext *ctx = PageContext(page);
  FocusDlgItem(page, kPageDefault);
  OEMDEV *b = GetWorkOEMDev(ctx);
  bool changed = false;
  // The defaults are copied only with nMatchSettings at 1 and an object number of 2 or more.
  // Otherwise `changed` stays false and the block is left alone, but FinishPageDefault still runs.
  if (b && b->ColorAdjustMFP.nMatchSettings == 1 && HostSelectedObject(ctx) >= 2) {
    const OEMDEV defaults = SheetDefaultBlock(ctx);
    OEMDevEtcAdjust &w = b->ColorAdjustMFP.EachEtc;
    // The comparison has to come before the copy, after which the two would be equal. It covers
    // the whole structure and not just the two fields shown here.
    changed = std::memcmp(&w, &defaults.ColorAdjustMFP.EachEtc, sizeof w) != 0;
    w = defaults.ColorAdjustMFP.EachEtc;
  }
  FinishPageDefault(page, changed, kObjectType2Template, &SelectDummy);
}

// Serves both owner-draw messages for the two pages. Anything but WM_MEASUREITEM is read as a
// DRAWITEMSTRUCT, so it must be called for these two messages alone. An unlisted id is refused
// when measuring but passed on as a stop icon when drawing.
INT_PTR DrawOrMeasure(HWND page, UINT message, LPARAM lParam, std::initializer_list<int> combos) {
  if (message == WM_MEASUREITEM) {
    auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
    for (int id : combos)
      if (m && m->CtlID == UINT(id)) {
        m->itemHeight = 16;
        return TRUE;
      }
    return FALSE;
  }
  const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
  if (!item) return FALSE;
  for (int id : combos)
    if (item->CtlID == UINT(id)) {
      DrawOptionRowItem(item);
      return TRUE;
    }
  DrawDialogStopIcon(page, int(item->CtlID), item);
  return TRUE;
}

}  // namespace

// Sets the smoothing controls in three steps: visibility when `show` is 5, then enabling by object
// and rules, then the lock for settings that cannot be edited.
void ColorOtherPage_UpdateStates(HWND window, const SheetContext *ctx, LONG show) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  // The registered page is preferred; the window passed in stands in until the page has registered
  // itself.
  HWND page = ColorSlots(ctx).other ? ColorSlots(ctx).other : window;
  // Without a block both values are 0, which the tests below treat as settings other than 1:
  // smoothing is shown, and enabled unless restricted.
  const LONG settings = b ? b->ColorAdjustMFP.nMatchSettings : 0, type = b ? b->ColorAdjustMFP.nMatchType : 0;
  const ModelInfo *m = PageModel();
  if (show == 5) {
    ShowEnabled(window, kSmoothingIcon, true);
    // If the model lacks the smoothing flag and settings is 1, the match type decides: on a model
    // that is not adjust type 2, type 2 shows the controls and type 1 hides them. When page and
    // window are the same, this result also replaces the icon state set just above.
    const bool smoothing = (m && m->ColAdj_Smoothing) || settings != 1 ||
                           (!IsColorAdjustType2(m) && type != 0 && type != 1);
    for (int id : {kSmoothingLabel, kSmoothing, kSmoothingIcon}) ShowEnabled(page, id, smoothing);
  }
  bool enable = false;
  // With settings at 1 the object number must be above 0: object 0 leaves smoothing disabled,
  // object 2 enables it unless the rules restrict it. With other settings the restriction alone
  // decides.
  if (settings == 1) {
    const LONG object = HostSelectedObject(ctx);
    enable = object >= 0 && !SmoothingRestricted() && object != 0;
  } else {
    enable = !SmoothingRestricted();
  }
  for (int id : {kSmoothingLabel, kSmoothing})
    if (HWND c = GetDlgItem(page, id)) EnableVisibleControl(c, enable);
  if (show != 5) ShowEnabled(window, kSmoothingIcon, false);
  // Last on purpose: run earlier, the lock would be undone for smoothing by the enabling above.
  if (!IsSettingsEditable(ctx)) DisableAll(page, kOtherReadOnly);
}

// Only disables, with the same fallback to the given window when the page is not registered.
void ColorDummyPage_SetLocked(HWND window, const SheetContext *ctx, LONG) {
  HWND page = ColorSlots(ctx).objectType2 ? ColorSlots(ctx).objectType2 : window;
  if (!IsSettingsEditable(ctx)) DisableAll(page, kDummyReadOnly);
}

INT_PTR CALLBACK ColAdjColOtherPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR r = 0; PageCommonMessage(page, message, wParam, lParam, kOtherHelp, &ColorPageSlots::other, &r)) return r;
  switch (message) {
    // The context is stored and the page registered before the pass at the end, which works
    // through the page.
    case WM_INITDIALOG:
      SetWindowLongPtrW(page, DWLP_USER, lParam);
      ColorSlots(PageContext(page)).other = page;
      StoreStopIconRects(page);
      RecreateStopIconTooltip(page, kSmoothingIcon);
      RecreateStopIconTooltip(page, kPureBlackIcon);
      RunColorPagePass(page, 0);
      return TRUE;
    case kColorPageRefresh:
      SetPageTexts(page, OtherStrings());
      ShowPageHint(page, kColorOtherTemplate);
      for (const OtherCombo &c : kOther) FillOptionCombo(page, c.id, Rows(c.list));
      SelectOthers(page);
      // The state updater shows smoothing again where it applies.
      for (int id : {kSmoothingIcon, kSmoothing, kSmoothingLabel}) ShowEnabled(page, id, false);
      return PageAnswer(page, 1);
    // Combos offer nothing but listed values, so this check has nothing to refuse and answers 1. A
    // combo without a selection leaves its field as it was.
    case kColorPageCheck:
      if (OEMDevOthers *o = SlotOthers(page))
        for (const OtherCombo &c : kOther)
          if (const OptionItem *row = SelectedOptionRow(page, c.id)) (*o).*c.field = int8_t(row->head.nValue);
      return PageAnswer(page, 1);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kPageDefault && code == BN_CLICKED) OtherDefault(page);
      // Sent for a choice the user completed, so reselecting the old row after a refusal does not
      // come back here.
      if (code == CBN_SELENDOK)
        for (const OtherCombo &c : kOther)
          if (c.id == id) OnOtherCombo(page, c);
      return TRUE;
    }
    case WM_MEASUREITEM:
    case WM_DRAWITEM: return DrawOrMeasure(page, message, lParam, {kPureBlack, kScreen, kSmoothing});
  }
  return FALSE;
}

// Built like the page above, but its two combos write to the shared EachEtc fields, and it stores
// no stop icon rectangles or tooltips.
INT_PTR CALLBACK ColAdjDummyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR r = 0; PageCommonMessage(page, message, wParam, lParam, kDummyHelp, &ColorPageSlots::objectType2, &r)) return r;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(page, DWLP_USER, lParam);
      ColorSlots(PageContext(page)).objectType2 = page;
      RunColorPagePass(page, 0);
      return TRUE;
    case kColorPageRefresh:
      SetPageTexts(page, DummyStrings());
      ShowPageHint(page, kObjectType2Template);
      FillOptionCombo(page, kMatchBalance, Rows(kMatchBalanceRows));
      FillOptionCombo(page, kScreenSmooth, Rows(kScreenSmoothRows));
      SelectDummy(page);
      // Applied after the combos are filled and selected, so a refresh ends with the page locked
      // whenever the settings are not editable.
      if (!IsSettingsEditable(PageContext(page))) DisableAll(page, kDummyReadOnly);
      return PageAnswer(page, 1);
    case kColorPageCheck:
      // Both selections are copied without a rules pass; the rules run when a choice is made, in
      // WM_COMMAND below.
      if (OEMDEV *b = GetWorkOEMDev(PageContext(page)))
        for (int id : {kMatchBalance, kScreenSmooth})
          if (const OptionItem *row = SelectedOptionRow(page, id)) *DummyField(*b, id) = int8_t(row->head.nValue);
      return PageAnswer(page, 1);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      const SheetContext *ctx = PageContext(page);
      if (id == kPageDefault && code == BN_CLICKED) DummyDefault(page);
      if (code == CBN_SELENDOK && (id == kMatchBalance || id == kScreenSmooth)) {
        if (OEMDEV *b = GetWorkOEMDev(ctx)) {
          const bool changed = ChooseThroughRules(page, id, *DummyField(*b, id));
          ShowPageHint(page, kObjectType2Template);
          if (changed) NotifyColorPageChanged(page);
        }
        // Outside the block test, so the pages are refreshed after either combo's choice even when
        // there was no block to change.
        RefreshColorPages(GetParent(page), ctx);
      }
      return TRUE;
    }
    case WM_MEASUREITEM:
    case WM_DRAWITEM: return DrawOrMeasure(page, message, lParam, {kMatchBalance, kScreenSmooth});
  }
  return FALSE;
}
