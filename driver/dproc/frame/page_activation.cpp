/*
 * Rechecks a page when it is activated: constraints run and stop icons are placed, then the
 * repairs chosen by fixMask run from the lowest bit up. A repair that returns nonzero reports the
 * page as changed and may mark the Easy Set untitled. Finishing marks are cleared first and set
 * after the repairs, so they follow the repaired binding.
 */
#include "page_activation.h"

#include <prsht.h>

#include <cstring>

#include "constraint_engine.h"
#include "devmode.h"
#include "easyset_hooks.h"
#include "finishing_marks.h"
#include "option_item.h"
#include "page_availability.h"
#include "page_hints.h"
#include "settings_fixups.h"

namespace {

// Gives 0, meaning nothing to report, when a repair lacks the block or model it needs.
int RunFix(unsigned bit, const SheetContext *ctx, OEMDEV *block, const ModelInfo *model) {
  switch (bit) {
    case kFixPoster: return FixPosterSettingOfSheet(ctx);
    case kFixPoster2: return FixBookletKindOfSheet(ctx);
    case kFixBindingEdge: return FixBindingEdgeOfSheet(ctx);
    case kFixPageLayout: return block ? FixPageLayout(block) : 0;
    case kFixBookletDirection: return block ? FixBookletDirection(block) : 0;
    case kFixOutputTray: return block && model ? FixLayoutMode(model, block) : 0;
    case kFixStaple: return FixStapleSetting(ctx);
    case kFixPunch: return block && model ? FixPunchSetting(model, block) : 0;
  }
  return 0;
}

int Pass(HWND page) { return DoConstraints(0, page, reinterpret_cast<LPARAM>(PageTooltipWindow(page)), 0, -1); }

}  // namespace

int RecheckPageOnActivate(HWND page, const SheetContext *ctx, int dialogId, BOOL showHintFirst,
                          BOOL recheckAfterFixes, unsigned fixMask) {
  ClearFinishingMarks(const_cast<ModelInfo *>(GetDevModeModel().info));
  RecreateStopIconTooltips(page);
  CreatePageTooltipWindow(page);
  Pass(page);
  PlaceDialogStopIcons(page);
  if (showHintFirst) ShowDialogHint(page, ctx, dialogId, TRUE);
  OEMDEV *block = ctx ? GetWorkOEMDev(ctx) : nullptr;
  // kFixPunch must stay the highest bit, or later repairs would never run.
  for (unsigned bit = 1; bit <= kFixPunch; bit <<= 1) {
    if (!(fixMask & bit) || !RunFix(bit, ctx, block, GetDevModeModel().info)) continue;
    SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    // A staple or punch repair leaves the Easy Set only when the Easy Set restores the original size.
    const EasySetFrameHooks &hooks = EasySetHooks();
    // Skips only the untitled marking, since the change is already reported. An unbound hook
    // counts as not restoring.
    if ((bit == kFixStaple || bit == kFixPunch) && (!hooks.currentRestoresFirst || !hooks.currentRestoresFirst(ctx)))
      continue;
    if (hooks.markUntitled) hooks.markUntitled(page, ctx);
  }
  // The first pass saw the settings before the repairs, so constraints and icons are renewed.
  if (recheckAfterFixes) {
    Pass(page);
    PlaceDialogStopIcons(page);
  }
  MarkFinishingConflicts(page, ctx);
  if (recheckAfterFixes) ShowDialogHint(page, ctx, dialogId, TRUE);
  return 1;
}
