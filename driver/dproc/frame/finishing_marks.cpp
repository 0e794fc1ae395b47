/*
 * Turns the binding edge into a position group and ORs that group's value from each staple and
 * punch option into its conflict flags. Marks add up until they are cleared, so a change of
 * binding needs ClearFinishingMarks before MarkFinishingConflicts, the order RecheckPageOnActivate
 * keeps.
 */
#include "finishing_marks.h"

#include "devmode.h"
#include "layout_geometry.h"

namespace {

// Options without a position row carry zero groups, so they keep their marks.
void MarkRows(FinishingOptionItem *list, int group) {
  // The list ends at the first row with an empty key. Groups lie four values apart, so right
  // binding, group 1, reads anPosition[4].
  for (FinishingOptionItem *row = list; row && row->head.szKey[0]; ++row)
    row->head.bConflict |= row->anPosition[group * 4];
}

void ClearRows(FinishingOptionItem *list) {
  for (FinishingOptionItem *row = list; row && row->head.szKey[0]; ++row) row->head.bConflict = 0;
}

}  // namespace

void MarkFinishingPositionConflicts(ModelInfo *model, LONG binding) {
  if (!model || model->BindingEdge) return;
  const int group = binding == kLeftBinding ? 0 : binding == kRightBinding ? 1 : binding == kTopBinding ? 2 : -1;
  if (group < 0) return;
  MarkRows(model->pStaple, group);
  MarkRows(model->pHolePunch, group);
}

void ClearFinishingMarks(ModelInfo *model) {
  if (!model) return;
  ClearRows(model->pStaple);
  ClearRows(model->pHolePunch);
}

int MarkFinishingConflicts(HWND window, const SheetContext *ctx) {
  // The marks are run-time state of the process model's lists.
  auto *model = const_cast<ModelInfo *>(GetDevModeModel().info);
  const OEMDEV *block = ctx ? GetWorkOEMDev(ctx) : nullptr;
  if (model && block) MarkFinishingPositionConflicts(model, GetBindingPosition(model, block->nOrientation, *block));
  if (window) InvalidateRect(window, nullptr, TRUE);
  return 1;
}
