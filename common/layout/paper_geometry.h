// The output paper of a settings block: its size once the output code is resolved, and the half-size page that
// booklet and layout printing put on it (what the automatic zoom fits the document into). Sizes are in the
// block's and the paper table's own unit; these functions only move them.
#pragma once

#include <array>
#include <cstddef>

#include "model_info.h"
#include "oemdev.h"
#include "paper_codes.h"

// A page's size and printable area, taken from a row of the model's paper table: size, margins, the row's area
// table, its four values and the flags telling which of margins, areas and values the row gave.
struct PaperGeometry {
  LONG nWidth, nLength;
  LONG nLeft, nTop, nRight, nBottom;
  BYTE abEntries[6][20];
  LONG anValues[4];
  LONG bMargins, bEntries, bValues;
};
static_assert(sizeof(PaperGeometry) == 172);
static_assert(offsetof(PaperGeometry, nLeft) == 8 && offsetof(PaperGeometry, abEntries) == 24 &&
              offsetof(PaperGeometry, anValues) == 144 && offsetof(PaperGeometry, bMargins) == 160);

// Width and height of the block's output paper into `out`. A model code takes its row's size; the user-defined
// paper and the held sizes come from the block, an output code of 358 turning them to (height, twice the width).
// FALSE, with `out` untouched, for a model code without a row.
BOOL GetOutputPaperSize(const ModelInfo *model, const OEMDEV *block, LONG out[2]);

// 356, 357 and 358 take the document's paper (or its double) rather than an output size of their own.
bool IsOutputFromDocument(SHORT outPaper);
// The values a geometry takes from a paper row besides its size: margins, area table, values and their flags.
void TakeRowArea(const PaperSizeItem &row, PaperGeometry &out);

// The half-size page of paper `code` into `out` (zeroed first). The user-defined paper and the held sizes are
// halved from the block's output size when `useOutputSizes`, else from its document size, with the printable
// area of the user-defined row; a model code takes the half-size page its row names (a complete extra set: key,
// code, width, height, command). FALSE when the row needed is missing or names no half-size page.
BOOL GetPaperGeometry(const ModelInfo *model, LONG code, BOOL useOutputSizes, const OEMDEV *block,
                      PaperGeometry *out);

// Whether the job lays its pages out on a sheet of their own: a booklet the printer makes, the Combination
// layout, or the no-binding-margin layout.
bool LayoutDefinesOutputPaper(const ModelInfo *model, const OEMDEV &block);

// The half-size page of the output paper when the layout defines one; FALSE (and a zeroed `out`) otherwise.
BOOL GetLayoutOutputPaper(const ModelInfo *model, const OEMDEV *block, PaperGeometry *out);
