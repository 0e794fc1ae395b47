// STAND-INS, TO BE REMOVED: minimal private copies of what other parts of the settings library own and have not
// landed yet (the settings fix-ups). They carry the
// owners' names in a namespace of their own so that nothing links against them by accident; when the owners'
// functions land, the callers switch to them and this file and neighbour_standins.cpp go.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "oemdev.h"

namespace devmode_standin {

// The merge's repairs; the stand-ins change nothing and return 0.
int FixBindingEdge(OEMDEV *block);
int FixPageLayout(OEMDEV *block);
int FixBookletDirection(OEMDEV *block);
int FixLayoutMode(OEMDEV *block);

}  // namespace devmode_standin
