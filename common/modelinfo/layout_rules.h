// The layout geometry rules every library asks of a private settings block: the printed sheet's orientation
// once booklet, N-up and the Combination layout are applied, the binding position with "AutoBinding"
// resolved, whether the binding is on a side edge, the media type of a tray, and the paper-code rules
// behind them. Pure functions of the model record and the block: no state, no failure.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "oemdev.h"

inline constexpr SHORT kUserDefinedPaper = 256;
inline constexpr SHORT kOutputAsDocument = 356;  // 356 and 357: the output paper is the document's
inline constexpr SHORT kOutputAsDocument2 = 357;
inline constexpr SHORT kOutputMapped = 358;      // a size mapped from the document paper
inline constexpr SHORT kAutoTray = 7;
inline constexpr SHORT kSelectedTray = 0x7FFF;   // the tray of nDefaultSource

// A code with bit 0x1000, or from 512 to 522: a custom or server paper.
bool IsCustomOrServerPaper(SHORT code);
// Custom, server and user-defined codes all count as the user-defined paper 256 for model lookups.
bool IsUserDefinedPaper(SHORT code);
SHORT ModelPaperCode(SHORT code);

// The first paper row with that id, or null; the rows end at the first empty key.
const PaperSizeItem *FindPaperEntry(const ModelInfo *model, SHORT id);
// Custom, server and user-defined codes unchanged; else the id of the first row whose half-sheet paper is
// the code's own row (key compared without case); 0 when there is none.
SHORT MapOutputPaperId(const ModelInfo *model, SHORT code);
// 356 and 357 give the paper code, 358 the mapped one (the paper code when none maps), others themselves.
SHORT ResolveOutPaperSize(const ModelInfo *model, SHORT paper, SHORT out_paper);

// nNup while bNup is set, the poster kinds 7 to 9 counting as 0.
int LayoutNupKind(const OEMDEV &block);
// 1 portrait or 2 landscape sheet for a document of that orientation.
SHORT GetLayoutOrientation(const ModelInfo *model, SHORT orientation, const OEMDEV &block);
// 15 "LeftBinding" or 17 "TopBinding" for that paper on a sheet of that orientation.
LONG GetAutoBindingPosition(const ModelInfo *model, SHORT paper, SHORT sheet_orientation, const OEMDEV &block);
LONG GetBindingPosition(const ModelInfo *model, SHORT orientation, const OEMDEV &block);
BOOL IsBindingOnSide(const ModelInfo *model, SHORT orientation, const OEMDEV &block);

// The media type set for a tray (0x7FFF: the tray of nDefaultSource); 0 when none is set.
SHORT GetTrayMediaType(const ModelInfo *model, SHORT tray, const OEMDEV &block);
// 0 to 9: the PTInfoEach entry of the tray; 10 for the automatic tray and for a tray without one.
int GetTrayInfoIndex(const ModelInfo *model, SHORT tray, const OEMDEV &block);
