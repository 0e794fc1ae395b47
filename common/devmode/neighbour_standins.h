// STAND-INS, TO BE REMOVED: minimal private copies of helpers that other parts of the settings library own
// (the layout and binding helpers of the pages, the ExcelJobCtrl value and host test of the shared helpers, the
// server-form filter of the custom-paper store, and the settings fix-ups). They carry the owners' names in a
// namespace of their own so that nothing links against them by accident; when the owners' functions land, the
// callers switch to them and this file and neighbour_standins.cpp go.
#pragma once

#include <windows.h>

#include "custom_paper.h"
#include "model_info.h"
#include "oemdev.h"

namespace devmode_standin {

// Printed-sheet orientation after N-up (kinds 1 and 3 turn the sheet, poster kinds count as none): 1 or 2.
LONG GetLayoutOrientation(const ModelInfo *model, LONG orientation, const OEMDEV *block);
// 15 (left) or 17 (top) for the automatic binding position.
LONG GetAutoBindingPosition(const ModelInfo *model, LONG paperCode, LONG sheetOrientation, const OEMDEV *block);
LONG GetBindingPosition(const ModelInfo *model, LONG orientation, const OEMDEV *block);
BOOL IsBindingOnSide(const ModelInfo *model, LONG orientation, const OEMDEV *block);
// 356 and 357 give the document paper; 358 the document paper as well, since no mapping is known here.
LONG ResolveOutPaperSize(const ModelInfo *model, LONG paperCode, LONG outPaperCode);
// Non-zero when a booklet, combination or poster layout defines the output paper; the stand-in knows none.
BOOL GetLayoutOutputPaper(const ModelInfo *model, const OEMDEV *block, LONG *width, LONG *length, LONG *left,
                          LONG *top, LONG *right, LONG *bottom);

// The user's ExcelJobCtrl value for the printer, else the model's default.
LONG GetExcelJobCtrl(HANDLE printer, const ModelInfo *model);
BOOL IsHostExcel();

// Whether a spooler form (thousandths of a millimetre) is offered as a paper.
BOOL IsServerFormOffered(const ModelInfo *model, const qv::stores::CustomPaperData *custom, const FORM_INFO_1W &form,
                         BOOL *inRange);

// The merge's repairs; the stand-ins change nothing and return 0.
int FixBindingEdge(OEMDEV *block);
int FixPageLayout(OEMDEV *block);
int FixBookletDirection(OEMDEV *block);
int FixLayoutMode(OEMDEV *block);

}  // namespace devmode_standin
