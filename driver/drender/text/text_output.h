// Text output: one engine text call (a STROBJ run in one FONTOBJ) becomes PCL XL. The rectangles are filled,
// the font goes to the printer as a soft font (TrueType outlines from the font file, or the engine's glyph
// bitmaps) defined once per job and filled with the characters the text needs, and the run is drawn with
// the Text operator and the advances of GDI's glyph positions.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstdint>
#include <map>
#include <vector>

#include "render_pdev.h"
#include "text/downloaded_fonts.h"
#include "text/truetype_file.h"

typedef ULONG MIX;

namespace qv::render {

// The text state of a job: the downloaded fonts and what was read of each realised font's file.
struct TextJobState {
  DownloadedFontList fonts;
  std::map<ULONG, TrueTypeFontState> outlines;  // by the font object's iUniq
};

BOOL RenderTextOut(RenderPDEV *pdev, STROBJ *str, FONTOBJ *font, CLIPOBJ *clip, RECTL *extra, RECTL *opaque,
                   BRUSHOBJ *fore, BRUSHOBJ *back, MIX mix);

// The differences of consecutive glyph positions (x advances, then y advances; the last of each 0), each
// clamped to 16 bits.
std::vector<int16_t> GetTextAdvances(const GLYPHPOS *positions, uint32_t count);
// Whole degrees 0 to 359 of the font's baseline from the transform of (0, -em) in 28.4.
uint16_t GetTextAngle(LONG x, LONG y);
// The pixel height of a realised font: the length of the transform of (0, -em).
uint16_t GetFontPixelHeight(XFORMOBJ *xform, LONG em);

// At the job's state set-up and end: the downloaded-font list created or freed.
void BeginTextJob(TextJobState &text);
void EndTextJob(TextJobState &text);

}  // namespace qv::render
