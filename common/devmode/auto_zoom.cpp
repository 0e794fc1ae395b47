// The zoom that fits the document paper's printable area on the output paper.
#include "devmode.h"
#include "paper_geometry.h"

#include <algorithm>
#include <optional>

namespace {

// The last four members are margins measured inward from the edges, not coordinates, so the
// printable width is width - left - right.
struct PaperBox {
  LONG width, length, left, top, right, bottom;
};

// (output * 100) / document, rounded to the nearest integer; nullopt for no printable document extent.
std::optional<LONG> Percent(LONG output, LONG document) {
  if (document <= 0 || output <= 0) return std::nullopt;
  // Doubling both sides adds half a divisor without fractions: output 2100 on document 2970 gives
  // 422970 / 5940 = 71. The 64-bit product cannot overflow LONG.
  return static_cast<LONG>((std::int64_t{output} * 100 * 2 + document) / (std::int64_t{document} * 2));
}

}  // namespace

LONG GetAutoZoomRatio(const DEVMODEW *dm, const OEMDEV *block, ULONG_PTR) {
  if (!block) return 100;
  const ModelInfo *info = GetDevModeModel().info;
  PaperBox doc{}, out{};
  if (!GetPaperDimensions(dm, block, nullptr, 0, block->nPaperSize, 0, &doc.width, &doc.length, &doc.left, &doc.top,
                          &doc.right, &doc.bottom))
    return 100;
  if (block->nOutPaperSize == kOutDoubleSize) return 100;
  PaperGeometry layout{};
  // A layout's output paper takes precedence over nOutPaperSize; the same-as-paper codes count
  // only when there is no layout paper.
  if (GetLayoutOutputPaper(info, block, &layout)) {
    out = {layout.nWidth, layout.nLength, layout.nLeft, layout.nTop, layout.nRight, layout.nBottom};
  } else {
    if (block->nOutPaperSize == kOutSameAsPaper || block->nOutPaperSize == kOutSameAsPaper2)
      return 100;
    if (!GetPaperDimensions(dm, block, nullptr, 0, block->nOutPaperSize, 1, &out.width, &out.length, &out.left,
                            &out.top, &out.right, &out.bottom))
      return 100;
  }
  std::optional<LONG> across = Percent(out.width - out.left - out.right, doc.width - doc.left - doc.right);
  std::optional<LONG> down = Percent(out.length - out.top - out.bottom, doc.length - doc.top - doc.bottom);
  if (!across || !down) return 100;
  // The smaller ratio fits both directions: 71 across and 80 down give 71, while 80 would overrun
  // the width.
  return std::min(*across, *down);
}
