// CLIPOBJ: the clip region as rectangles, enumerated in the order the driver asks for.
#include <algorithm>

#include "qv/ddi.h"

namespace qv::ddi {
namespace {

RECTL bounds_of(const std::vector<RECTL> &rects) {
  if (rects.empty()) return RECTL{0, 0, 0, 0};
  RECTL b = rects.front();
  for (const RECTL &r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// Rows go down (or up), and within a row rectangles go right (or left).
void sort_for(std::vector<RECTL> &rects, ULONG direction) {
  if (direction == CD_ANY) return;
  bool up = direction & CD_UPWARDS;
  bool left = direction & CD_LEFTWARDS;
  // Rows are told apart by their top edge alone: with CD_UPWARDS, tops 0 and 10 come out as 10, 0.
  // Rectangles with equal top and left keep their given order.
  std::stable_sort(rects.begin(), rects.end(), [&](const RECTL &a, const RECTL &b) {
    if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
    return left ? a.left > b.left : a.left < b.left;
  });
}

}  // namespace

ClipObject::ClipObject() : CLIPOBJ{} {
  iDComplexity = DC_TRIVIAL;
  iFComplexity = FC_RECT;
  iMode = TC_RECTANGLES;
  // The limits still fit a 32-bit LONG after CLIPOBJ_ppoGetPath multiplies them by 16: 0x7FFFFFF
  // becomes 0x7FFFFFF0.
  rclBounds = RECTL{-0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
}

ClipObject::ClipObject(std::vector<RECTL> rects) : CLIPOBJ{}, rects_(std::move(rects)) {
  // Empty rectangles go first, because the complexity below is chosen by count: 0 or 1 left gives
  // DC_RECT, 2 to 4 DC_COMPLEX with FC_RECT4, 5 or more FC_COMPLEX.
  std::erase_if(rects_, [](const RECTL &r) { return r.right <= r.left || r.bottom <= r.top; });
  iDComplexity = rects_.size() <= 1 ? DC_RECT : DC_COMPLEX;
  iFComplexity = rects_.size() <= 1 ? FC_RECT : rects_.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
  iMode = TC_RECTANGLES;
  rclBounds = bounds_of(rects_);
}

ULONG ClipObject::enum_start(bool, ULONG type, ULONG direction, ULONG limit) {
  // A trivial clip has no rectangles of its own and enumerates rclBounds as it is now, so bounds
  // narrowed after construction are respected.
  order_ = iDComplexity == DC_TRIVIAL ? std::vector<RECTL>{rclBounds} : rects_;
  next_ = 0;
  if (type != CT_RECTANGLES) {
    order_.clear();
    return 0xFFFFFFFF;
  }
  sort_for(order_, direction);
  // Going over the limit changes only the returned count; the enumeration is ready and enum_next
  // still delivers every rectangle.
  if (limit != 0 && order_.size() > limit) return 0xFFFFFFFF;
  return static_cast<ULONG>(order_.size());
}

// Fills the buffer with as many rectangles as fit and tells whether more remain, so the last batch
// comes with false and must still be used. With a 4-byte count and 16-byte rectangles, cj = 260
// gives room for 16.
bool ClipObject::enum_next(ULONG cj, ENUMRECTS *out) {
  if (cj < sizeof(ENUMRECTS)) return false;
  size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  size_t n = std::min(room, order_.size() - next_);
  out->c = static_cast<ULONG>(n);
  std::copy_n(order_.begin() + static_cast<ptrdiff_t>(next_), n, out->arcl);
  next_ += n;
  return next_ < order_.size();
}

}  // namespace qv::ddi

QVAPI ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  if (!pco) return 0xFFFFFFFF;
  return static_cast<qv::ddi::ClipObject *>(pco)->enum_start(bAll, iType, iDirection, cLimit);
}

QVAPI BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pul) {
  if (!pco || !pul) return FALSE;
  return static_cast<qv::ddi::ClipObject *>(pco)->enum_next(cj, reinterpret_cast<ENUMRECTS *>(pul)) ? TRUE : FALSE;
}

// The clip as a path: each rectangle a closed figure, in 28.4. The driver frees it with EngDeletePath.
QVAPI PATHOBJ *WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ *pco) {
  if (!pco) return nullptr;
  auto *path = static_cast<qv::ddi::PathObject *>(EngCreatePath());
  if (!path) return nullptr;
  auto *clip = static_cast<qv::ddi::ClipObject *>(pco);
  // The object has a single enumeration position, so this start discards any enumeration the
  // driver had under way.
  clip->enum_start(true, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  struct {
    ULONG c;
    RECTL arcl[16];
  } batch;
  bool more;
  do {
    more = clip->enum_next(sizeof(batch), reinterpret_cast<ENUMRECTS *>(&batch));
    for (ULONG i = 0; i < batch.c && i < 16; ++i) {
      const RECTL &r = batch.arcl[i];
      path->move_to(POINTFIX{r.left * 16, r.top * 16});
      path->line_to(POINTFIX{r.right * 16, r.top * 16});
      path->line_to(POINTFIX{r.right * 16, r.bottom * 16});
      path->line_to(POINTFIX{r.left * 16, r.bottom * 16});
      path->close_figure();
    }
  } while (more);
  clip->enum_start(false, CT_RECTANGLES, CD_ANY, 0);  // leaves the driver's own enumeration at its start
  return path;
}
