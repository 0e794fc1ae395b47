// The page's geometry and what the engine is told of the device: GDIINFO and DEVINFO.
#pragma once

#include <windows.h>
#include <winddi.h>

#include "render_pdev.h"

namespace qv::render {

PageGeometry BuildPageGeometry(const FullDevModeLayout &record, LONG orientation);
// Both write at most the caller's size and at most the structure's; they return the bytes written.
ULONG FillGdiInfo(const RenderPDEV &pdev, ULONG *buffer, ULONG size);
ULONG FillDevInfo(const RenderPDEV &pdev, DEVINFO *buffer, ULONG size);

}  // namespace qv::render
