/*
 * Finds the size of the paper a job is printed on, and the half-size page that a booklet or layout
 * puts on it. Both resolve the output code first, then take the size from a table row for model
 * papers or from the block for user-defined and held ones. GetLayoutOutputPaper checks that a
 * layout applies and leaves the halving to GetPaperGeometry.
 */
#include "paper_geometry.h"

#include <cstring>

#include "layout_geometry.h"

namespace {

// The user-defined paper and the held sizes: the block, not the paper table, knows their size.
bool IsBlockSizedPaper(LONG code) { return code == kUserDefinedPaper || IsHeldPaperCode(code); }

}  // namespace

bool IsOutputFromDocument(SHORT outPaper) {
  return outPaper == kOutSameAsPaper || outPaper == kOutSameAsPaper2 || outPaper == kOutDoubleSize;
}

void TakeRowArea(const PaperSizeItem &row, PaperGeometry &out) {
  out.nLeft = row.anMargin[0];
  out.nTop = row.anMargin[1];
  out.nRight = row.anMargin[2];
  out.nBottom = row.anMargin[3];
  std::memcpy(out.abEntries, row.abEntries, sizeof out.abEntries);
  std::memcpy(out.anValues, row.anValues, sizeof out.anValues);
  out.bMargins = row.abGiven[0];
  out.bEntries = row.abGiven[1];
  out.bValues = row.abGiven[2];
}

BOOL GetOutputPaperSize(const ModelInfo *model, const OEMDEV *block, LONG out[2]) {
  if (!block || !out) return FALSE;
  const SHORT outPaper = block->nOutPaperSize;
  const SHORT resolved = ResolveOutPaperSize(model, block->nPaperSize, outPaper);
  OEMDevSize16 size{};
  if (resolved == kUserDefinedPaper) {
    // When the output code is 356 to 358, the 256 came from the document, so the input size
    // applies.
    size = outPaper == kUserDefinedPaper ? block->sizOutUserDefPaperMM : block->sizInUserDefPaperMM;
  } else if (IsHeldPaperCode(resolved)) {
    size = resolved == outPaper ? block->sizOutPaper : block->sizServerPaper;
  } else {
    const PaperSizeItem *row = FindPaperEntry(model, resolved);
    if (!row) return FALSE;
    out[0] = row->nWidth;
    out[1] = row->nLength;
    return TRUE;
  }
  // Only block sizes get here, and they are still undoubled: 2100 by 2970 becomes 2970 by 4200. A
  // model paper has already returned the size of its resolved row.
  if (outPaper == kOutDoubleSize) {
    out[0] = size.cy;
    out[1] = 2 * LONG{size.cx};
  } else {
    out[0] = size.cx;
    out[1] = size.cy;
  }
  return TRUE;
}

BOOL GetPaperGeometry(const ModelInfo *model, LONG code, BOOL useOutputSizes, const OEMDEV *block,
                      PaperGeometry *out) {
  if (!out) return FALSE;
  *out = {};
  if (IsBlockSizedPaper(code)) {
    const PaperSizeItem *custom = FindPaperEntry(model, kUserDefinedPaper);
    if (!custom || !block) return FALSE;
    const OEMDevSize16 &sheet = useOutputSizes ? block->sizOutPaper : block->sizPaper;
    // Halving the height and swapping the sides keeps the page upright: a 2970 by 4200 sheet gives
    // 2100 by 2970. An odd height is rounded down.
    out->nWidth = sheet.cy / 2;
    out->nLength = sheet.cx;
    TakeRowArea(*custom, *out);
    return TRUE;
  }
  const PaperSizeItem *row = FindPaperEntry(model, code);
  if (!row || !row->bExtraComplete) return FALSE;
  out->nWidth = row->anExtraValues[1];
  out->nLength = row->anExtraValues[2];
  TakeRowArea(*row, *out);
  return TRUE;
}

bool LayoutDefinesOutputPaper(const ModelInfo *model, const OEMDEV &block) {
  // A null model counts as one without BookletPrint, so its booklets do define the output paper.
  bool printerBooklet = IsBookletDuplex(block) && !(model && model->BookletPrint);
  return printerBooklet || block.bLayout || block.bMusenToji;
}

BOOL GetLayoutOutputPaper(const ModelInfo *model, const OEMDEV *block, PaperGeometry *out) {
  if (out) *out = {};
  if (!block || !out || !LayoutDefinesOutputPaper(model, *block)) return FALSE;
  const SHORT outPaper = block->nOutPaperSize;
  const SHORT code = ResolveOutPaperSize(model, block->nPaperSize, outPaper);
  return GetPaperGeometry(model, code, !IsOutputFromDocument(outPaper), block, out);
}
