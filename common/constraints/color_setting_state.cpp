// The Color Setting dialogs' object choice and the child page they show.
#include "constraint_checks.h"
#include "constraint_table.h"
#include "dialog_functions.h"
#include "model_generation.h"

namespace {

// These ids are disabled on a read-only sheet. They repeat kBalanceColours by hand, four pictures
// and the first six controls of each colour, and add 1032. The seventh controls (1758, 1763, 1773,
// 1489) are not in it, so a control added to the page has to be considered for both lists.
constexpr LONG kPage148Locked[] = {1778, 1754, 1755, 1774, 1775, 1756, 1757, 1593, 1759, 1760,
                                   1764, 1765, 1761, 1762, 1596, 1766, 1767, 1768, 1770, 1771,
                                   1772, 1598, 1481, 1483, 1484, 1485, 1487, 1488, 1032};

// The context is ignored: the model belongs to the process's constraint table and may be null,
// which callers test.
const ModelInfo *ModelOf(const SheetContext *) { return ProcessConstraintTable().pModel; }

struct ObjectChoice {
  // -1 stands for "no work block". It equals neither radio value, and it makes
  // IsColorAdjustAvailable answer TRUE because settings is then not 1.
  LONG settings = -1, type = -1;
};

ObjectChoice ChoiceOf(const SheetContext *ctx) {
  const OEMDEV *b = ctx ? GetWorkOEMDev(ctx) : nullptr;
  if (!b) return {};
  return {b->ColorAdjustMFP.nMatchSettings, b->ColorAdjustMFP.nMatchType};
}

void Show(HWND window, LONG state) {
  if (!window) return;
  ShowWindow(window, state ? SW_SHOW : SW_HIDE);
  EnableWindow(window, state ? TRUE : FALSE);
}

void ShowItem(HWND dialog, LONG id, BOOL shown) {
  if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, shown ? SW_SHOW : SW_HIDE);
}

// The Color Balance page's colours: the picture button, then the colour's other controls.
struct BalanceColour {
  LONG picture;
  LONG controls[7];
};
constexpr BalanceColour kBalanceColours[] = {
    {1596, {1766, 1767, 1768, 1770, 1771, 1772, 1773}},  // yellow
    {1593, {1759, 1760, 1764, 1765, 1761, 1762, 1763}},  // magenta
    {1778, {1754, 1755, 1774, 1775, 1756, 1757, 1758}},  // cyan
    {1598, {1481, 1483, 1484, 1485, 1487, 1488, 1489}},  // black
};

}  // namespace

void UpdateColorAdjustControlsMode5(HWND window, const SheetContext *ctx, LONG mode) {
  ShowItem(window, 2226, mode == 5);
  // Mode 0 only hides 2226. Nothing here enables the colour controls again, so a page disabled by
  // mode 5 stays so until other code enables it.
  if (mode == 5)
    for (const BalanceColour &c : kBalanceColours) {
      if (HWND picture = GetDlgItem(window, c.picture)) {
        ShowWindow(picture, SW_HIDE);
        EnableWindow(picture, FALSE);
      }
      for (LONG id : c.controls)
        if (HWND control = GetDlgItem(window, id)) EnableWindow(control, FALSE);
    }
  if (!IsSettingsEditable(ctx))
    for (LONG id : kPage148Locked)
      if (HWND c = GetDlgItem(window, id)) EnableWindow(c, FALSE);
}

void SetObjectRadioButtons(HWND dialog, const SheetContext *ctx) {
  LONG settings = ChoiceOf(ctx).settings;
  // Any other value, -1 included, leaves both buttons as they were instead of clearing them.
  if (settings != 0 && settings != 1) return;
  CheckDlgButton(dialog, 1740, settings == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, 1741, settings == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void SelectObjectTextItem(HWND dialog, const SheetContext *ctx) {
  HWND list = GetDlgItem(dialog, 1739);
  if (!list) return;
  LONG type = ChoiceOf(ctx).type;
  // No further than the list's own items: CB_ERR item data must not stand for an object type.
  LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    LRESULT data = SendMessageW(list, CB_GETITEMDATA, i, 0);
    // Without a work block the wanted type is -1, the same number as CB_ERR, so a failed read
    // would otherwise pass for a match.
    if (data == CB_ERR) continue;
    if (static_cast<LONG>(data) == type) {
      SendMessageW(list, CB_SETCURSEL, i, 0);
      return;
    }
  }
}

BOOL IsColorAdjustAvailable(HWND, const SheetContext *ctx) {
  const ModelInfo *m = ModelOf(ctx);
  ObjectChoice c = ChoiceOf(ctx);
  // Only the pair settings 1 and type 2 can be unavailable, and only on a model with neither ICC
  // profiles nor the type 2 adjust dialog. With settings 0 the result is TRUE for every model.
  return (m && (m->ColorAdjustIccProf || (m->Dlg_ColorAdjust && m->Dlg_ColorAdjustType == 2))) || c.settings != 1 ||
         c.type != 2;
}

void RefreshColorSettingControls(HWND dialog, const SheetContext *ctx, const ColorDialogState &state) {
  const ModelInfo *m = ModelOf(ctx);
  ObjectChoice choice = ChoiceOf(ctx);
  // True only with a non-null model, which is why the later branches may read m once icc is known
  // to hold.
  bool icc = m && m->ColorAdjustIccProf;
  if (HWND list = GetDlgItem(dialog, 1739)) EnableVisibleControl(list, choice.settings == 1);
  ShowItem(dialog, 1528, icc && m->ColAdj_MngProf);
  ShowItem(dialog, 1393, icc && m->ColAdj_DLMgr);
  if (HWND download = GetDlgItem(dialog, 1393)) {
    // An empty service counts as "not installed", so the button is then disabled. Without icc its
    // enabled state is left alone, as the line above has just hidden it.
    auto installed = ProcessConstraintServices().isInstalledDLManager;
    if (icc) EnableVisibleControl(download, installed && installed());
  }
  bool available = IsColorAdjustAvailable(dialog, ctx) != FALSE;
  // 5 is more than a flag: it goes on as the mode, and UpdateColorAdjustControlsMode5 tests for
  // exactly that value.
  LONG live = available ? 5 : 0;
  ShowItem(dialog, 1877, available);
  bool host = ctx && !IsPluginHost(ctx);
  LONG t = state.nTab;
  LONG page = 147;
  if (host) {
    page = t == 1 ? 148 : t == 2 ? 149 : 147;
  } else if (!icc) {
    // This test must precede the next one, which reads m: here m may be null.
    page = t == 1 ? 149 : 147;
  } else if (!(m->Dlg_ColorAdjust && m->Dlg_ColorAdjustType == 2) && choice.settings == 1 && choice.type == 2) {
    // Reached with ICC profiles, no type 2 dialog, settings 1 and type 2. Tab 1 then gives page
    // 162 and any other tab 189, while with settings 0 tab 1 gives 189 and tab 2 gives 149.
    page = t == 1 ? 162 : 189;
  } else {
    page = t == 1 ? 189 : t == 2 ? 149 : 147;
  }
  const ConstraintServices &s = ProcessConstraintServices();
  struct Page {
    LONG id;
    HWND window;
    ColorPageUpdater update;
  } pages[] = {{147, state.hPage147, s.colorMatch},
               {148, state.hPage148, nullptr},
               {149, state.hPage149, s.colorBalance},
               {162, state.hPage162, s.colorOther},
               {189, state.hPage189, s.iccProf}};
  for (const Page &p : pages) {
    // Only the chosen page is shown or hidden here; the windows of the other pages keep their
    // state.
    if (p.id != page || !p.window) continue;  // a page the dialog lacks is skipped
    Show(p.window, live);
    if (p.update) p.update(p.window, ctx, live);
    // The 2012 library's balance page: shown with its colours' controls disabled and their pictures hidden.
    if (p.id == 148 && LibraryGeneration() == ModelGeneration::k2012) {
      UpdateColorAdjustControlsMode5(p.window, ctx, live);
    } else if (p.id == 148) {
      ShowItem(p.window, 2226, live != 0);
      if (!IsSettingsEditable(ctx))
        for (LONG id : kPage148Locked)
          if (HWND c = GetDlgItem(p.window, id)) EnableWindow(c, FALSE);
    }
  }
  // The placeholder side.
  LONG placeholder = available ? 0 : 5;
  ShowItem(dialog, 1890, placeholder != 0);
  if (!icc && state.hPage162 && page != 162) {
    Show(state.hPage162, placeholder);
    if (s.colorOther) s.colorOther(state.hPage162, ctx, placeholder);
  }
  if (HWND c = GetDlgItem(dialog, 1890)) EnableWindow(c, FALSE);
}
