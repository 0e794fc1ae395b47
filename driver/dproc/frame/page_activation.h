// The re-check a page runs when it becomes active inside My Tab (and My Tab itself with every fix): the icon
// tooltips and a constraint pass, the sheet-wide repairs of the fix mask, then the hint line.
#pragma once

#include <windows.h>

#include "sheet_context.h"

// The repairs of the fix mask, in the order they run.
enum PageFix : unsigned {
  kFixPoster = 1,
  kFixPoster2 = 2,
  kFixBindingEdge = 4,
  kFixPageLayout = 8,
  kFixBookletDirection = 16,
  kFixOutputTray = 32,
  kFixStaple = 64,
  kFixPunch = 128,
};

// 1 always. Each repair that changed the settings tells the sheet (PSM_CHANGED).
int RecheckPageOnActivate(HWND page, const SheetContext *ctx, int dialogId, BOOL showHintFirst,
                          BOOL recheckAfterFixes, unsigned fixMask);
