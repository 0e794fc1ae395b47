// The binding edge, with "AutoBinding" resolved: the model's paper row says whether automatic binding of that
// paper goes on the short edge; a booklet the device makes binds on the long edge of the folded sheet.
#include "layout_geometry.h"

LONG GetAutoBindingPosition(const ModelInfo *model, SHORT paper, LONG sheetOrientation, const OEMDEV &block) {
  bool portrait = sheetOrientation == kSheetPortrait;
  if (IsBookletDuplex(block) && !(model && model->BookletPrint)) return portrait ? kLeftBinding : kTopBinding;
  const PaperSizeItem *row = FindPaperEntry(model, PaperTableCode(paper));
  if (!row) return kLeftBinding;
  if (PaperBindsOnShortEdge(*row)) return portrait ? kTopBinding : kLeftBinding;
  return portrait ? kLeftBinding : kTopBinding;
}

namespace {

struct ResolvedBinding {
  LONG sheet;
  LONG position;
};

ResolvedBinding ResolveBinding(const ModelInfo *model, SHORT orientation, const OEMDEV &block) {
  LONG sheet = GetLayoutOrientation(model, orientation, block);
  if (block.nBinding != kAutoBinding) return {sheet, block.nBinding};
  SHORT out = ResolveOutPaperSize(model, block.nPaperSize, block.nOutPaperSize);
  return {sheet, GetAutoBindingPosition(model, out, sheet, block)};
}

}  // namespace

LONG GetBindingPosition(const ModelInfo *model, SHORT orientation, const OEMDEV &block) {
  return ResolveBinding(model, orientation, block).position;
}

BOOL IsBindingOnSide(const ModelInfo *model, SHORT orientation, const OEMDEV &block) {
  auto [sheet, position] = ResolveBinding(model, orientation, block);
  switch (position) {
    case 0: case 1: case 2: case 3: case 10: case 12:
      return TRUE;
    case kLeftBinding: case kRightBinding:
      return sheet == kSheetPortrait;
    case kTopBinding:
      return sheet == kSheetLandscape;
    default:
      return FALSE;
  }
}
