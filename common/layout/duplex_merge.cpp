/*
 * Translates between the public dmDuplex value and the private duplex and binding fields.
 * MergeDuplexSetting is the entry for incoming settings and chooses one of two ways to place the
 * binding edge, depending on the model. DuplexModeFromBlock goes the other way and reads the same
 * fields back.
 */
#include "duplex_merge.h"

#include "layout_geometry.h"
#include "paper_codes.h"

namespace {

bool IsDoubleSided(SHORT duplex) { return duplex == DMDUP_VERTICAL || duplex == DMDUP_HORIZONTAL; }

// Two positions count as the same edge family, so a block already on either one keeps its finer
// choice.
void SetBindingUnless(OEMDEV *block, BYTE position, BYTE alsoKept) {
  if (block->nBinding != position && block->nBinding != alsoKept) block->nBinding = position;
}

}  // namespace

void MergeNupSetting(OEMDEV *block, SHORT duplex) {
  const SHORT requested = IsDoubleSided(duplex) ? duplex : DMDUP_SIMPLEX;
  block->nDuplex = requested == DMDUP_SIMPLEX ? 1 : 2;
  if (requested == DMDUP_SIMPLEX) return;
  // With an unknown layout kind the block is already double-sided here, but its binding stays as
  // it was.
  const LONG kind = NupLayoutKind(*block);
  bool rotating;
  if (kind == 1 || kind == 3)
    rotating = true;
  else if (kind == 0 || kind == 2 || kind == 4 || kind == 5)
    rotating = false;
  else
    return;
  const bool portrait = block->nOrientation == 1;
  // Portrait with kind 0 is not across, so a vertical flip gives binding 0 unless it is 1;
  // portrait with kind 1 is across and gives 2 unless it is 3.
  const bool across = rotating == portrait;  // rotating and portrait, or neither
  if (requested == DMDUP_VERTICAL)
    across ? SetBindingUnless(block, 2, 3) : SetBindingUnless(block, 0, 1);
  else
    across ? SetBindingUnless(block, 4, 5) : SetBindingUnless(block, 6, 7);
}

void MergeLayoutModeSetting(const ModelInfo *model, OEMDEV *block, const DEVMODEW &in) {
  block->nDuplex = 2;
  if (block->nBinding != kAutoBinding) return;
  if (!(block->bNup == 0 || (block->bNup == 1 && block->nNup >= 1 && block->nNup <= 5))) return;
  if (in.dmOrientation != 1 && in.dmOrientation != 2) return;
  const LONG kind = NupLayoutKind(*block);
  // Each condition that holds swaps the edge, so only the parity counts. A horizontal flip alone
  // gives 1 and the top; a horizontal flip with landscape input gives 2 and the left again.
  const int odd = (kind == 1 || kind == 3) + (block->bLayout != 0) + (in.dmDuplex == DMDUP_HORIZONTAL) +
                  (in.dmOrientation == 2);
  const LONG target = (odd % 2) ? kTopBinding : kLeftBinding;
  const SHORT paper = ResolveOutPaperSize(model, block->nPaperSize, block->nOutPaperSize);
  const LONG sheet = GetLayoutOrientation(model, block->nOrientation, *block);
  // Automatic binding is kept when it already resolves to the wanted edge, and is replaced by a
  // fixed edge only when it would not.
  if (GetAutoBindingPosition(model, paper, sheet, *block) != target) block->nBinding = static_cast<BYTE>(target);
}

void MergeDuplexSetting(const ModelInfo *model, OEMDEV *block, const DEVMODEW &in) {
  if (IsBookletDuplex(*block)) return;
  if (model && model->BindingEdge)
    MergeNupSetting(block, in.dmDuplex);
  else if (IsDoubleSided(in.dmDuplex))
    MergeLayoutModeSetting(model, block, in);
  else
    block->nDuplex = 1;
}

SHORT DuplexModeFromBlock(const ModelInfo *model, const OEMDEV &block, SHORT current) {
  // Tested before bMusenToji, so a single-sided block stays simplex even with that flag set.
  if (block.nDuplex == 1) return DMDUP_SIMPLEX;
  if (IsBookletDuplex(block) || block.bMusenToji) return DMDUP_VERTICAL;
  if (block.nDuplex == 2) return IsBindingOnSide(model, block.nOrientation, block) ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
  return current;
}
