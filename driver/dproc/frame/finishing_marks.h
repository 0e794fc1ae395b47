// The staple and punch positions that clash with the binding edge: marked on the model's options so every
// combo that lists them shows the warning icon beside them.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "sheet_context.h"

#include "layout_geometry.h"

// ORs each staple and punch option's conflict flag for `binding` (15, 16 or 17) into its mark word; another
// binding, and a model whose binding edge may be any of the four, marks nothing.
void MarkFinishingPositionConflicts(ModelInfo *model, LONG binding);
// The same for the binding of the sheet's working block, then repaints `window`. 1.
int MarkFinishingConflicts(HWND window, const SheetContext *ctx);
// Clears the mark word of every staple and punch option.
void ClearFinishingMarks(ModelInfo *model);
