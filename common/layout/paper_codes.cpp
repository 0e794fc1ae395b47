/*
 * Looks papers up in the model's table by code, finds the sheet twice the size of a given paper
 * and turns an output code into the paper it stands for. Lookups scan row by row to the one with
 * an empty key, so a table without that end row would be overrun. FindDoubleSizePaper gets past a
 * null model only because FindPaperEntry returns null for it first.
 */
#include "paper_codes.h"

#include <cstring>

bool IsHeldPaperCode(LONG code) { return (code & 0x1000) != 0 || (code >= 512 && code <= 522); }

LONG PaperTableCode(LONG code) { return IsHeldPaperCode(code) ? kUserDefinedPaper : code; }

const PaperSizeItem *FindPaperEntry(const ModelInfo *model, LONG code) {
  if (!model || !model->pPaperSize) return nullptr;
  for (const PaperSizeItem *row = model->pPaperSize; row->head.szKey[0]; ++row)
    if (row->head.nValue == code) return row;
  return nullptr;
}

bool PaperBindsOnShortEdge(const PaperSizeItem &row) { return row.anPair[0] != 0; }

namespace {

bool SameKey(const char (&a)[32], const char (&b)[kOptionKeyChars]) {
  return std::strncmp(a, b, sizeof a) == 0;
}

}  // namespace

LONG FindDoubleSizePaper(const ModelInfo *model, LONG code) {
  if (IsHeldPaperCode(code) || code == kUserDefinedPaper) return code;
  const PaperSizeItem *half = FindPaperEntry(model, code);
  if (!half) return 0;
  // A sheet's row names its half by key, so the double is found backwards: the first row whose
  // extra name is this paper's key wins.
  for (const PaperSizeItem *row = model->pPaperSize; row->head.szKey[0]; ++row)
    if (row->szExtraName[0] && SameKey(row->szExtraName, half->head.szKey)) return row->head.nValue;
  return 0;
}

SHORT ResolveOutPaperSize(const ModelInfo *model, SHORT paper, SHORT outPaper) {
  if (outPaper == kOutSameAsPaper || outPaper == kOutSameAsPaper2) return paper;
  if (outPaper != kOutDoubleSize) return outPaper;
  LONG twice = FindDoubleSizePaper(model, paper);
  return twice ? static_cast<SHORT>(twice) : paper;
}

void SetUserDefinedPaperSizes(const ModelInfo *model, OEMDEV &block) {
  // A side of 2100 becomes 827 hundredths or 8268 thousandths of an inch.
  bool thousandths = model && model->bMfpFigure;
  auto inch = [&](LONG v) { return thousandths ? TenthMmToThousandthInch(v) : TenthMmToHundredthInch(v); };
  block.sizInUserDefPaperMM = block.sizOutUserDefPaperMM = block.sizPaper;
  block.sizInUserDefPaperIN = {inch(block.sizPaper.cx), inch(block.sizPaper.cy)};
  block.sizOutUserDefPaperIN = block.sizInUserDefPaperIN;
}
