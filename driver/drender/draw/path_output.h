// Engine paths into PCL XL paths, the clip region, and path painting for the drawing entry points.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstdint>

#include "render_pdev.h"
#include "xl_path.h"

typedef ULONG MIX;

namespace qv::render {

// A 28.4 coordinate as a device pixel, kept inside the sint16 range so a far point stays on its side.
int16_t FixToPixel(FIX v);
int16_t ClampToPixel(LONG v);

// Writes the path's figures; as a clip path (clip_mode) it is written only when it differs from the clip in
// force and then replaces the clip.
bool WritePathObject(RenderPDEV *pdev, PATHOBJ *path, bool clip_mode);
// Makes the clip object the printer's clip (no object: the page).
bool SetClipRegion(RenderPDEV *pdev, CLIPOBJ *clip);
// Forgets the clip in force, so the next SetClipRegion writes its clip.
void ForgetClipRegion(RenderPDEV *pdev);

// The job's settings the writers read, taken before each drawing call.
void SyncDrawSettings(RenderPDEV *pdev);

enum class PaintKind { kStroke, kFill, kStrokeAndFill, kLine, kArea };

// One path paint of the drawing entry points, after their prologue.
struct PathPaint {
  PaintKind kind = PaintKind::kFill;
  PATHOBJ *path = nullptr;
  CLIPOBJ *clip = nullptr;
  XFORMOBJ *xform = nullptr;
  BRUSHOBJ *pen = nullptr;    // stroke colour
  LINEATTRS *line = nullptr;
  BRUSHOBJ *brush = nullptr;  // fill
  MIX mix = 0x0D0D;
  FLONG fill_options = 0;
  // A line's end points and the caller's bounds.
  LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  const RECTL *bounds = nullptr;
};
BOOL PaintPathObject(RenderPDEV *pdev, const PathPaint &paint);

// A fill of the destination by the brush alone (the raster operations that use no source).
BOOL WriteBlockFill(RenderPDEV *pdev, CLIPOBJ *clip, BRUSHOBJ *brush, const RECTL &dst, uint8_t rop3);
bool RopUsesSource(uint8_t rop3);
// Records a painted rectangle (within the clip's bounds) for the blank-page check when it leaves ink.
void RecordPaintedArea(RenderPDEV *pdev, RECTL rect, CLIPOBJ *clip);

}  // namespace qv::render
