// What the drawing entry points keep of a page beyond the stream writers' cache: the clip in force, the
// pattern brush in force, whether the line cap and join were sent, and the drawn-area record.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstdint>
#include <vector>

namespace qv::render {

enum class ClipKind : uint8_t { kUnknown, kTrivial, kRect, kComplex };

struct DrawState {
  // The clip last written.
  ClipKind clip_kind = ClipKind::kUnknown;
  ULONG clip_uniq = 0;
  RECTL clip_rect{};
  // The clip path last written, one point copy per sub-path (flags and points of its records).
  std::vector<std::vector<POINTFIX>> clip_path;
  bool cap_join_sent = false;
  // The pattern in force: its colours and hatch style (the id is the writers' current pattern id).
  ULONG pattern_color_a = 0, pattern_color_b = 0;
  uint16_t pattern_style = 0;
  bool pattern_known = false;
  // Rectangles of everything visible drawn on the page, in device pixels.
  std::vector<RECTL> drawn;
  // The last page's measure (share of covered pixels); the page record takes it when pages are recorded.
  float last_drawn_fraction = 0.0f;
  bool last_fraction_measured = false;
};

// Forgets the clip and the pattern at a page start: the printer starts each page with neither.
inline void ResetPageDrawState(DrawState &ds) {
  ds.clip_kind = ClipKind::kUnknown;
  ds.clip_path.clear();
  ds.cap_join_sent = false;
  ds.pattern_known = false;
}

}  // namespace qv::render
