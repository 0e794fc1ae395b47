// STAND-INS, TO BE REMOVED: minimal private copies of what other parts of the settings library own and have not
// landed yet (the layout output paper of the pages, the host test, and the settings fix-ups). They carry the
// owners' names in a namespace of their own so that nothing links against them by accident; when the owners'
// functions land, the callers switch to them and this file and neighbour_standins.cpp go.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "oemdev.h"

namespace devmode_standin {

// Non-zero when a booklet, combination or poster layout defines the output paper; the stand-in knows none.
BOOL GetLayoutOutputPaper(const ModelInfo *model, const OEMDEV *block, LONG *width, LONG *length, LONG *left,
                          LONG *top, LONG *right, LONG *bottom);

// TRUE when the process's program is EXCEL.EXE (name and extension without regard to case).
BOOL IsHostExcel();

// The merge's repairs; the stand-ins change nothing and return 0.
int FixBindingEdge(OEMDEV *block);
int FixPageLayout(OEMDEV *block);
int FixBookletDirection(OEMDEV *block);
int FixLayoutMode(OEMDEV *block);

}  // namespace devmode_standin
