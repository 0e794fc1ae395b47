/*
 * Stores a one-shot mark inside the private block and acts on it when a plug-in page starts up.
 * The mark is cleared before OK is pressed, so one import leads to one automatic OK.
 */
#include "auto_apply.h"

#include <prsht.h>

#include <cstddef>
#include <cstring>

#include "constraint_hints.h"
#include "oemdev.h"

// The mark takes the last four bytes of szPdlName; a layout change that moves them stops the
// build.
static_assert(kAutoApplyMarkerAt + sizeof(uint32_t) == offsetof(OEMDEV, szPdlName) + sizeof(OEMDEV::szPdlName));

uint32_t AutoApplyMarker(const OEMDEV &block) {
  uint32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const BYTE *>(&block) + kAutoApplyMarkerAt, sizeof v);
  return v;
}

void SetAutoApplyMarker(OEMDEV &block, uint32_t value) {
  std::memcpy(reinterpret_cast<BYTE *>(&block) + kAutoApplyMarkerAt, &value, sizeof value);
}

void AutoApplyPropertySheetOnce(HWND page, WPARAM, const SheetContext *ctx) {
  if (!ctx || !ctx->lParam) return;
  const BYTE *state = reinterpret_cast<const BYTE *>(ctx->lParam);
  if (state[1] != 1) return;  // the plug-in's page records only
  OEMDEV *block = GetWorkOEMDev(ctx);
  if (!block || AutoApplyMarker(*block) == 0) return;
  SetAutoApplyMarker(*block, 0);
  RefreshSummaryPanel(page, ctx);
  HWND sheet = GetParent(page);
  SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  MoveWindow(sheet, 0, 0, 1, 1, TRUE);
  // Posted, not sent, so the page finishes its initialisation before the sheet handles OK.
  PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
}
