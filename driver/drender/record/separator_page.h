// The separator page's content: a centred title and the job's facts, every character written as its
// TrueType outline filled as a PCL XL path, so the page needs no printer font and no download.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "model/color_separator_texts.h"
#include "xl_state.h"

namespace qv::render {

struct SeparatorFacts {
  std::u16string user;                  // the job's owner
  std::optional<std::u16string> host;   // none: the model shows no host line, and its row stays free
  std::optional<std::u16string> access; // the access number, likewise
  std::u16string printer;
  LONG sheets = 0;                      // printed on the end page
};

// Draws into the drawable area of `width` x `height` pixels from the current page origin: the title of row 0
// (start) or 1 (end) of `texts` in that row's face and size, the fact lines labelled by rows 2 to 5 in row
// 2's face and size, the printer at the foot. The fonts are the device's default font with the row's face put
// in when it is installed. False when no measuring DC or font could be had, or a font would shrink to nothing
// to fit.
bool DrawSeparatorPage(XLWriterState &dev, const LOGFONTW &default_font, int resolution, int color_mode, LONG width,
                       LONG height, bool end_page, const SeparatorFacts &facts, const SeparatorTextTable &texts);

// One glyph's outline as GetGlyphOutlineW gives it in GGO_BEZIER form, its origin at (x, baseline), as
// path points: a SetCursor per contour, then its lines and curves. The buffer is walked within its length;
// false when a record does not fit in it or names an unknown kind.
bool WriteGlyphOutlinePath(XLWriterState &dev, const BYTE *outline, DWORD length, LONG x, LONG baseline);

}  // namespace qv::render
