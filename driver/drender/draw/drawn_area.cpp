// The measure paints the rectangles into one bit per pixel of the page and counts the bits set, so
// overlapping rectangles count once.
#include "draw/drawn_area.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

#include "render_job.h"

namespace qv::render {

// Both AddDrawnRect and MeasurePageDrawnFraction ask this, so a page that records nothing is not
// measured either.
bool DrawnAreaRecordingOn(const RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  return b.bChkBlankRatio && !b.bCreateForm && b.nOverlay_Switch_op != 1 &&
         pdev->pDevMode->settings.Options.EMFSpool == 0;
}

BOOL AddDrawnRect(RenderPDEV *pdev, const RECTL *rect) {
  if (rect == nullptr || !DrawnAreaRecordingOn(pdev)) return FALSE;
  try {
    JobOf(pdev).draw.drawn.push_back(*rect);
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  return TRUE;
}

float DrawnFraction(const std::vector<RECTL> &rects, LONG width, LONG height) {
  if (width <= 0 || height <= 0) return 0.0f;
  // Each row starts on a new word: a width of 100 takes (100 + 31) / 32 = 4 words, with the last
  // 28 bits unused.
  size_t words = (static_cast<size_t>(width) + 31) / 32;
  std::vector<uint32_t> bits;
  try {
    bits.assign(words * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc &) {
    return 0.0f;
  }
  for (const RECTL &r : rects) {
    // Rectangles reaching off the page count only where they lie on it.
    LONG left = std::max<LONG>(r.left, 0), right = std::min<LONG>(r.right, width);
    LONG top = std::max<LONG>(r.top, 0), bottom = std::min<LONG>(r.bottom, height);
    // Skips empty and inverted rectangles as well as those wholly off the page.
    if (left >= right || top >= bottom) continue;
    for (LONG y = top; y < bottom; ++y) {
      uint32_t *row = bits.data() + static_cast<size_t>(y) * words;
      // Pixel 37 is bit 5 of word 1. The clamping above keeps x and y inside the bitmap.
      for (LONG x = left; x < right; ++x) row[x / 32] |= 1u << (x % 32);
    }
  }
  uint64_t set = 0;
  for (uint32_t w : bits) set += static_cast<uint64_t>(std::popcount(w));
  return static_cast<float>(static_cast<double>(set) / (static_cast<double>(width) * static_cast<double>(height)));
}

BOOL MeasurePageDrawnFraction(RenderPDEV *pdev) {
  DrawState &ds = JobOf(pdev).draw;
  BOOL result = TRUE;
  if (DrawnAreaRecordingOn(pdev)) {
    const OEMDEV &b = pdev->pDevMode->devmode.block;
    // With blank pages suppressed and no ink marks on the page, the previous measure stays in
    // force. The list is emptied in either case, so no rectangle carries over to the next page.
    bool keep = b.bStopBlankPaper && JobOf(pdev).xl.gs.ink_marks == 0;
    if (!keep) {
      ds.last_drawn_fraction =
          DrawnFraction(ds.drawn, pdev->referenceGeometry.printableWidthPx, pdev->referenceGeometry.printableHeightPx);
      ds.last_fraction_measured = true;
    }
  }
  ds.drawn.clear();
  ds.drawn.shrink_to_fit();
  return result;
}

bool PageCountsAsBlank(float fraction, int threshold_percent) {
  // The threshold itself counts as blank: a covered share of 0.25 leaves 75 percent blank, which
  // meets a threshold of 75 but not 76.
  return (1.0 - static_cast<double>(fraction)) * 100.0 >= threshold_percent;
}

}  // namespace qv::render
