// The separator page's content: a centred title and the job's facts, every character written as its
// TrueType outline filled as a PCL XL path, so the page needs no printer font and no download.
#pragma once

#include <windows.h>

#include <string>

#include "xl_state.h"

namespace qv::render {

struct SeparatorFacts {
  std::u16string user;     // the job's owner
  std::u16string host;     // empty: the line stays empty
  std::u16string access;   // the access number, likewise
  std::u16string printer;
  LONG sheets = 0;         // printed on the end page
};

// Draws into the drawable area of `width` x `height` pixels from the current page origin. The fonts are the
// device's default font with the separator's face put in when it is installed. False when no measuring DC
// or font could be had, or a font would shrink to nothing to fit.
bool DrawSeparatorPage(XLWriterState &dev, const LOGFONTW &default_font, int resolution, int color_mode, LONG width,
                       LONG height, bool end_page, const SeparatorFacts &facts);

// One glyph's outline as GetGlyphOutlineW gives it in GGO_BEZIER form, its origin at (x, baseline), as
// path points: a SetCursor per contour, then its lines and curves. The buffer is walked within its length;
// false when a record does not fit in it or names an unknown kind.
bool WriteGlyphOutlinePath(XLWriterState &dev, const BYTE *outline, DWORD length, LONG x, LONG baseline);

}  // namespace qv::render
