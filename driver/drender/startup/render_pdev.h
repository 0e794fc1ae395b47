// The render core's device record; its layout is shared with the UI driver (common/renderpdev).
#pragma once

#include "renderpdev.h"

namespace qv::render {

// Not null, both check words and the size in place.
bool CheckRenderPDEV(const void *record);
// The record of a surface the engine hands back (null when there is none).
RenderPDEV *RecordOfSurface(SURFOBJ *surface);

}  // namespace qv::render
