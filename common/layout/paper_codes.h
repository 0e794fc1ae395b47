// Paper codes of a private settings block. 256 is the user-defined paper; 512 to 522 and every code with bit
// 0x1000 are sizes the settings block holds itself (custom and server papers), looked up as 256 in the model's
// paper table; 356 and 357 as an output code mean "the document's paper", 358 "twice the document's paper".
#pragma once

#include "model_info.h"
#include "oemdev.h"

constexpr SHORT kUserDefinedPaper = 256;
constexpr SHORT kOutSameAsPaper = 356;
constexpr SHORT kOutSameAsPaper2 = 357;
constexpr SHORT kOutDoubleSize = 358;

// A custom or server paper (512 to 522, or bit 0x1000), whose size the settings block holds.
bool IsHeldPaperCode(LONG code);
// The code under which the model's paper table knows the paper: held papers become 256.
LONG PaperTableCode(LONG code);

// The row of the model's paper table (ended by a row with an empty key) whose code equals `code`, or null.
const PaperSizeItem *FindPaperEntry(const ModelInfo *model, LONG code);
// Whether automatic binding of this paper goes on the short edge (the row's first pair value).
bool PaperBindsOnShortEdge(const PaperSizeItem &row);

// The paper whose half-size companion is the paper `code`: held papers and 256 are returned unchanged; a code
// without row, or whose row no other row names as its companion, gives 0.
LONG FindDoubleSizePaper(const ModelInfo *model, LONG code);
// The effective output paper: 356 and 357 give `paper`, 358 the double-size paper of `paper` (or `paper` when
// there is none), any other output code itself.
SHORT ResolveOutPaperSize(const ModelInfo *model, SHORT paper, SHORT outPaper);

// Tenths of a millimetre to inch units, rounded for positive lengths, truncated toward zero in 32 bits.
constexpr LONG TenthMmToHundredthInch(LONG tenthMm) { return (tenthMm * 100 + 127) / 254; }
constexpr LONG TenthMmToThousandthInch(LONG tenthMm) { return (tenthMm * 1000 + 127) / 254; }

// The user-defined input and output sizes take the document paper's size (sizPaper), in tenths of a millimetre
// and in inch units: thousandths on models that measure inch sizes so (MFP figures), else hundredths.
void SetUserDefinedPaperSizes(const ModelInfo *model, OEMDEV &block);
