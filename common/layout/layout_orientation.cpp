// The printed sheet's orientation. Booklet prints two pages side by side, N-up kinds 1 and 3 (two and six pages a
// sheet) turn the sheet, and the Combination layout turns it once more, except under a poster setting.
#include "layout_geometry.h"

#include "model_generation.h"

namespace {

bool TurnsSheet(LONG kind) { return kind == 1 || kind == 3; }
bool KeepsSheet(LONG kind) { return kind == 0 || kind == 2 || kind == 4 || kind == 5; }
LONG Other(LONG sheet) { return sheet == kSheetPortrait ? kSheetLandscape : kSheetPortrait; }

}  // namespace

LONG NupLayoutKind(const OEMDEV &block) {
  if (!block.bNup) return 0;
  LONG kind = block.nNup;
  return kind >= 7 && kind <= 9 ? 0 : kind;
}

bool IsPosterLayout(const OEMDEV &block) { return block.bNup && block.nNup >= 7 && block.nNup <= 9; }

bool IsBookletDuplex(const OEMDEV &block) { return block.nDuplex == 3 || block.nDuplex == 4; }

LONG GetLayoutOrientation(const ModelInfo *model, SHORT orientation, const OEMDEV &block) {
  bool portrait = orientation == kSheetPortrait;
  if (IsBookletDuplex(block) && model && model->BookletPrint) return portrait ? kSheetLandscape : kSheetPortrait;
  LONG kind = NupLayoutKind(block);
  LONG sheet;
  if (TurnsSheet(kind))
    sheet = portrait ? kSheetLandscape : kSheetPortrait;
  else if (KeepsSheet(kind))
    sheet = portrait ? kSheetPortrait : kSheetLandscape;
  else
    return orientation & 0xFF;
  if (IsPosterLayout(block)) return sheet;
  return block.bLayout ? Other(sheet) : sheet;
}

bool IsSquareDocumentPaper(const OEMDEV &block) {
  return (block.nPaperSize == 256 && block.sizInUserDefPaperMM.cx == block.sizInUserDefPaperMM.cy) ||
         block.sizPaper.cx == block.sizPaper.cy;
}

bool IsSquareOutputPaper(const OEMDEV &block) {
  return (block.nOutPaperSize == 256 && block.sizOutUserDefPaperMM.cx == block.sizOutUserDefPaperMM.cy) ||
         block.sizOutPaper.cx == block.sizOutPaper.cy;
}

// The 2012 library counts a square paper as portrait, on every Windows version.
LONG GetNupRotation(const OEMDEV &block) {
  return GetNupRotation(block, LibraryGeneration() == ModelGeneration::k2012);
}

LONG GetNupRotation(const OEMDEV &block, bool squareIsPortrait) {
  LONG kind = NupLayoutKind(block);
  bool portrait = block.nOrientation == kSheetPortrait || (squareIsPortrait && IsSquareDocumentPaper(block));
  if (TurnsSheet(kind)) return portrait ? 1 : 0;
  if (KeepsSheet(kind)) return portrait ? 0 : 1;
  return -1;
}
