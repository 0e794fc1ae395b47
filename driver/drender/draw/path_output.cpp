// Path painting: clip, sources and raster operation, fill mode, the path, PaintPath, and the drawn area.
// Relative point forms keep the stream short; a record whose steps do not fit 16 bits is written with
// absolute points instead, so no step wraps.
#include "draw/path_output.h"

#include <algorithm>
#include <new>
#include <vector>

#include "draw/drawn_area.h"
#include "draw/pens_brushes.h"
#include "model_hold.h"
#include "render_job.h"
#include "xl_graphics.h"

namespace qv::render {
namespace {

// One enumerated piece of a path. It owns its points, so it stays usable after the enumeration has
// moved on.
struct PathRecord {
  FLONG flags;
  std::vector<POINTFIX> points;
};

bool SamePoints(const std::vector<std::vector<POINTFIX>> &a, const std::vector<std::vector<POINTFIX>> &b) {
  return std::ranges::equal(a, b, [](const std::vector<POINTFIX> &x, const std::vector<POINTFIX> &y) {
    return std::ranges::equal(x, y, [](POINTFIX p, POINTFIX q) { return p.x == q.x && p.y == q.y; });
  });
}

// The path's records, copied; false when memory runs out.
bool CopyPath(PATHOBJ *path, std::vector<PathRecord> &out) {
  out.clear();
  if (path == nullptr) return true;
  try {
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    bool more;
    do {
      // PATHOBJ_bEnum fills the record even when it returns FALSE for the last one, so the record
      // is taken before the loop tests the result.
      more = PATHOBJ_bEnum(path, &pd) != FALSE;
      PathRecord r{pd.flags, {}};
      if (pd.pptfx != nullptr) r.points.assign(pd.pptfx, pd.pptfx + pd.count);
      // A record without points is kept if it closes the figure, since WriteRecords still has to
      // act on that flag.
      if (!r.points.empty() || (r.flags & PD_CLOSEFIGURE)) out.push_back(std::move(r));
    } while (more);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

bool FitsSInt16(int32_t v) { return v >= -32768 && v <= 32767; }
bool FitsByte(int32_t v) { return v >= -128 && v <= 127; }

// Steps from `from`: for lines each point from the one before, for curves from the previous curve's end.
bool RelativeSteps(std::span<const XLPoint> points, XLPoint from, bool curves, std::vector<XLPoint> &steps,
                   uint8_t &point_type) {
  steps.clear();
  bool bytes = true;
  XLPoint ref = from;
  for (size_t i = 0; i < points.size(); ++i) {
    int32_t dx = int32_t{points[i].x} - ref.x, dy = int32_t{points[i].y} - ref.y;
    // Two clamped 16-bit points can lie up to 65534 apart, so the step is worked out in 32 bits
    // and tested before it is narrowed.
    if (!FitsSInt16(dx) || !FitsSInt16(dy)) return false;
    bytes = bytes && FitsByte(dx) && FitsByte(dy);
    steps.push_back(XLPoint{static_cast<int16_t>(dx), static_cast<int16_t>(dy)});
    // Lines from 100 through 110 and 130 give steps 10 and 20. The curve points 110, 120, 130 all
    // count from 100 and give 10, 20, 30; the next curve then counts from 130.
    if (!curves || i % 3 == 2) ref = points[i];
  }
  // Type 1 is chosen when every step fits a signed byte; one larger step puts the whole run at 3.
  point_type = bytes ? 1 : 3;
  return true;
}

void WriteRun(XLWriterState &xl, std::span<const XLPoint> points, XLPoint from, bool curves, bool absolute) {
  if (points.empty()) return;
  std::vector<XLPoint> steps;
  uint8_t type = 3;
  // When a step does not fit, the partly filled list is dropped and the whole run goes out as
  // absolute points.
  if (!absolute && RelativeSteps(points, from, curves, steps, type)) {
    curves ? XLBezierRelPath(xl, steps, type) : XLLineRelPath(xl, steps, type);
  } else {
    curves ? XLBezierPath(xl, points) : XLLinePath(xl, points);
  }
}

void WriteRecords(RenderPDEV *pdev, const std::vector<PathRecord> &records) {
  XLWriterState &xl = JobOf(pdev).xl;
  bool absolute = pdev->bUiDrawing != 0;
  // `last` and `open` outlive a record because one sub-path may span several: a record without the
  // begin flag continues from the point where the previous one stopped.
  XLPoint last{0, 0};
  bool open = false;
  std::vector<XLPoint> pts;
  for (const PathRecord &r : records) {
    pts.clear();
    for (POINTFIX p : r.points) pts.push_back(XLPoint{FixToPixel(p.x), FixToPixel(p.y)});
    std::span<const XLPoint> rest(pts);
    // The first point of a sub-path becomes the cursor and is taken off the run, otherwise it
    // would also be written as a line or curve point. A record that arrives with no sub-path open
    // is treated as a start too.
    if (!rest.empty() && ((r.flags & PD_BEGINSUBPATH) || !open)) {
      XLSetCursor(xl, rest[0].x, rest[0].y);
      last = rest[0];
      rest = rest.subspan(1);
      open = true;
    }
    bool curves = (r.flags & PD_BEZIERS) != 0;
    // A curve takes three points, so of seven remaining points six are written.
    if (curves) rest = rest.first(rest.size() / 3 * 3);  // whole curves only
    WriteRun(xl, rest, last, curves, absolute);
    if (!rest.empty()) last = rest.back();
    // The close needs the end flag as well, and an open sub-path; it must come before `open` is
    // cleared below.
    if ((r.flags & PD_ENDSUBPATH) && (r.flags & PD_CLOSEFIGURE) && open) XLCloseSubPath(xl);
    if (r.flags & PD_ENDSUBPATH) open = false;
  }
}

// Bounds in whole pixels: left and top rounded down, right and bottom up.
bool PathBounds(const std::vector<PathRecord> &records, RECTL &out) {
  bool any = false;
  FIX l = 0, t = 0, r = 0, b = 0;
  for (const PathRecord &rec : records) {
    for (POINTFIX p : rec.points) {
      // The first point seeds all four edges; starting from zero would stretch the bounds to the
      // page origin. Curve control points count too, so the box may be larger than the curve
      // itself.
      if (!any) l = r = p.x, t = b = p.y;
      l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
      any = true;
    }
  }
  if (!any) return false;
  // FIX values carry four fraction bits: 40 is 2.5 pixels, which gives 2 as a left edge and (40 +
  // 15) >> 4 = 3 as a right edge.
  out = RECTL{l >> 4, t >> 4, (r + 15) >> 4, (b + 15) >> 4};
  return true;
}

bool Intersect(RECTL &a, const RECTL &b) {
  // `a` is overwritten even when the result is false. Rectangles that merely touch have no common
  // area and count as disjoint.
  a = RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  return a.left < a.right && a.top < a.bottom;
}

XLBox BoxOf(const RECTL &r) {
  return XLBox{ClampToPixel(r.left), ClampToPixel(r.top), ClampToPixel(r.right), ClampToPixel(r.bottom)};
}

// The clip of the page start (the page, or the printable area at the job's zoom).
void ClipToPage(XLWriterState &xl) {
  xl.gs.page_clip_done = 0;
  XLClipToPrintableArea(xl);
}

// The low byte of the mix is the foreground mode. The operation code sits in bits 16 to 23 of the
// raster operation, so a value such as 0x00F00021 yields 0xF0.
uint8_t RopOfMix(ULONG mix) {
  int32_t rop = MixModeToRop(static_cast<int>(mix & 0xFF));
  return rop < 0 ? uint8_t{0xF0} : static_cast<uint8_t>(rop >> 16);  // an unknown mix paints as the brush
}

// Takes the rectangle by value because it is cut to the clip's bounds here; without a clip the
// full rectangle is recorded.
void RecordPainted(RenderPDEV *pdev, RECTL rect, CLIPOBJ *clip) {
  if (!DrawnAreaRecordingOn(pdev) || !DrawingLeavesInk(JobOf(pdev).xl)) return;
  if (clip != nullptr && !Intersect(rect, clip->rclBounds)) return;
  AddDrawnRect(pdev, &rect);
}

}  // namespace

void RecordPaintedArea(RenderPDEV *pdev, RECTL rect, CLIPOBJ *clip) { RecordPainted(pdev, rect, clip); }

// The shift rounds towards minus infinity: 24 (1.5 pixels) becomes 1 and -24 becomes -2.
int16_t FixToPixel(FIX v) { return ClampToPixel(v >> 4); }
int16_t ClampToPixel(LONG v) { return static_cast<int16_t>(std::clamp<LONG>(v, -32767, 32767)); }

// Copies the job's choices into the writers' settings. PaintPathObject reads `ui_drawing` and
// `watermark_solid` from there, so this has to run before painting for them to reflect the current
// job.
void SyncDrawSettings(RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  XLJobSettings &s = JobOf(pdev).xl.settings;
  s.color_mode = b.nColorMode;
  s.color_pattern = b.nColorPattern != 0;
  s.stop_blank_paper = b.bStopBlankPaper != 0;
  s.ui_drawing = pdev->bUiDrawing != 0;
  // Black printing passes on mode 1 or 2; any other mode, or the switch being off, becomes 0.
  s.print_black = b.bPrintBlack && (b.nPrintBlack == 1 || b.nPrintBlack == 2) ? b.nPrintBlack : 0;
  s.watermark_color = static_cast<uint32_t>(b.WmkInfo.crColor);
  s.watermark_behind = b.WmkInfo.bBkGrnd != 0;
  const RenderModelState *state = CurrentRenderModel();
  s.watermark_solid = state != nullptr && state->model != nullptr && state->model->Watermark_DrawType == 2;
}

// In clip mode this starts the path itself and makes it the clip. Otherwise it just adds the
// records, and the caller must call XLNewPath before and paint afterwards.
bool WritePathObject(RenderPDEV *pdev, PATHOBJ *path, bool clip_mode) {
  XLWriterState &xl = JobOf(pdev).xl;
  DrawState &ds = JobOf(pdev).draw;
  std::vector<PathRecord> records;
  bool copied = CopyPath(path, records);
  if (clip_mode) {
    // The cache keeps each record's flags and points; an equal path is the clip in force.
    std::vector<std::vector<POINTFIX>> copy;
    try {
      for (const PathRecord &r : records) {
        // Flags and point count are stored as a leading pseudo-point, so SamePoints also tells
        // apart paths with equal coordinates but different flags, such as a closed and an open
        // figure.
        std::vector<POINTFIX> entry{POINTFIX{static_cast<FIX>(r.flags), static_cast<FIX>(r.points.size())}};
        entry.insert(entry.end(), r.points.begin(), r.points.end());
        copy.push_back(std::move(entry));
      }
    } catch (const std::bad_alloc &) {
      copied = false;
    }
    if (copied && ds.clip_kind == ClipKind::kComplex && SamePoints(copy, ds.clip_path)) return true;
    // After a failed copy the cache is left empty, so a later clip path with points is written
    // again instead of being taken for the one in force.
    ds.clip_path = copied ? std::move(copy) : std::vector<std::vector<POINTFIX>>{};
    XLSetClipMode(xl, 1);  // even-odd: the region's rectangles do not overlap
    XLNewPath(xl);
  }
  WriteRecords(pdev, records);
  if (clip_mode) XLSetClipReplace(xl);
  return true;
}

// kUnknown matches none of the tests in SetClipRegion, so the next call writes its clip whatever
// it is.
void ForgetClipRegion(RenderPDEV *pdev) {
  DrawState &ds = JobOf(pdev).draw;
  ds.clip_kind = ClipKind::kUnknown;
  ds.clip_path.clear();
}

// Writes a clip only when it differs from the one recorded in DrawState. Code that changes the
// stream's clip by another route has to call ForgetClipRegion, or the next equal clip would be
// skipped.
bool SetClipRegion(RenderPDEV *pdev, CLIPOBJ *clip) {
  if (JobOf(pdev).escapes.tabs.tab_page) return true;  // a tab page is drawn unclipped
  XLWriterState &xl = JobOf(pdev).xl;
  DrawState &ds = JobOf(pdev).draw;
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
    if (ds.clip_kind == ClipKind::kTrivial) return true;
    ClipToPage(xl);
    XLSetClipMode(xl, 0);
    ds.clip_kind = ClipKind::kTrivial;
    ds.clip_path.clear();
    return true;
  }
  if (clip->iDComplexity == DC_RECT) {
    const RECTL &r = clip->rclBounds;
    // The region's id and all four edges must match; an equal id alone is not taken as proof of an
    // equal rectangle.
    if (ds.clip_kind == ClipKind::kRect && ds.clip_uniq == clip->iUniq && ds.clip_rect.left == r.left &&
        ds.clip_rect.top == r.top && ds.clip_rect.right == r.right && ds.clip_rect.bottom == r.bottom)
      return true;
    // Goes back to the page's clip before intersecting, so that the new rectangle is combined with
    // the page and not with the previous clip.
    ClipToPage(xl);
    XLSetClipMode(xl, 1);
    const OEMDEV &b = pdev->pDevMode->devmode.block;
    // UI drawing without automatic scaling keeps the page's clip, yet the rectangle is still
    // recorded below, so repeating it writes nothing.
    if (!(pdev->bUiDrawing && !b.bScaleAuto)) {
      XLBox box = BoxOf(r);
      XLSetClipRectangle(xl, box.left, box.top, box.right, box.bottom);
      XLIntersectPageClip(xl);
    }
    ds.clip_kind = ClipKind::kRect;
    ds.clip_uniq = clip->iUniq;
    ds.clip_rect = r;
    ds.clip_path.clear();
    return true;
  }
  PATHOBJ *path = CLIPOBJ_ppoGetPath(clip);
  if (path == nullptr) return false;
  bool ok = WritePathObject(pdev, path, true);
  // The path from CLIPOBJ_ppoGetPath belongs to the driver and has to be deleted here. The clip
  // kind is set only after the write, because WritePathObject compares against the kind still in
  // force.
  EngDeletePath(path);
  ds.clip_kind = ClipKind::kComplex;
  ds.clip_uniq = clip->iUniq;
  return ok;
}

// Sets the clip first, then sources, raster operation and fill mode, then builds and paints the
// shape, and finally records its area for the blank-page check.
BOOL PaintPathObject(RenderPDEV *pdev, const PathPaint &p) {
  XLWriterState &xl = JobOf(pdev).xl;
  DrawState &ds = JobOf(pdev).draw;
  // An area paint takes its shape from the clip, so without one there is nothing to paint. The
  // kArea branch below relies on this when it dereferences the clip.
  if (p.kind == PaintKind::kArea && p.clip == nullptr) return TRUE;
  if (!SetClipRegion(pdev, p.clip)) return FALSE;
  uint8_t rop3 = RopOfMix(p.mix);
  ULONG fg = p.mix & 0xFF, bg = (p.mix >> 8) & 0xFF;
  // The background mode is the second byte of the mix. With 0x0B0D the foreground is R2_COPYPEN
  // and the background R2_NOP, so the gaps of a hatch must leave the page as it is.
  bool transparent_hatch = fg != bg && bg == R2_NOP && GetRealizedBrushKind(p.brush) == kRealizedHatch;
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  switch (p.kind) {
    case PaintKind::kStroke:
      // A stroke clears the brush, or the path's interior would be filled with the one still set.
      XLSetBrush(xl, {}, 0, 0, 0, 0, true);
      XLResetRasterModes(xl, rop3);
      WritePenSource(xl, ds, p.line, p.pen, p.xform, 0);
      XLSetFillMode(xl, 0);
      break;
    case PaintKind::kLine: {
      LINEATTRS cosmetic{};
      // A plain line gets a cosmetic pen one pixel wide and ignores the caller's line attributes
      // and transform.
      cosmetic.elWidth.l = 1;
      XLSetBrush(xl, {}, 0, 0, 0, 0, true);
      XLResetRasterModes(xl, rop3);
      WritePenSource(xl, ds, &cosmetic, p.pen, nullptr, 0);
      XLSetFillMode(xl, 0);
      break;
    }
    case PaintKind::kFill:
    case PaintKind::kArea:
      WriteBrushSource(xl, ds, p.brush, kPaintFill);
      if (p.kind == PaintKind::kFill && xl.settings.ui_drawing && b.WmkInfo.bBkGrnd && xl.settings.watermark_solid)
        rop3 = 0xA8;
      XLResetRasterModes(xl, rop3);
      // The pen is cleared so that a fill gets no outline; kStrokeAndFill below sets both sources
      // instead.
      XLSetPen(xl, {}, true);
      XLSetFillMode(xl, (p.fill_options & FP_ALTERNATEMODE) ? 1 : 0);
      break;
    case PaintKind::kStrokeAndFill:
      WritePenSource(xl, ds, p.line, p.pen, p.xform, 0);
      WriteBrushSource(xl, ds, p.brush, kPaintFill);
      XLResetRasterModes(xl, rop3);
      XLSetFillMode(xl, (p.fill_options & FP_ALTERNATEMODE) ? 1 : 0);
      break;
  }
  if (transparent_hatch) XLSetPaintTxMode(xl, 1);
  RECTL painted{};
  bool have_bounds = false;
  if (p.kind == PaintKind::kArea) {
    XLBox box = BoxOf(p.clip->rclBounds);
    XLRectangle(xl, &box);
    painted = p.clip->rclBounds;
    have_bounds = true;
  } else if (p.kind == PaintKind::kLine) {
    XLNewPath(xl);
    XLSetCursor(xl, ClampToPixel(p.x1), ClampToPixel(p.y1));
    const XLPoint end{ClampToPixel(p.x2), ClampToPixel(p.y2)};
    XLLinePath(xl, std::span(&end, 1));
    XLPaintPath(xl);
    // Right and bottom are exclusive, hence the + 1: a line from (10, 5) to (20, 5) covers {10, 5,
    // 21, 6}. Without it a horizontal or vertical line would be empty and go unrecorded.
    painted = RECTL{std::min(p.x1, p.x2), std::min(p.y1, p.y2), std::max(p.x1, p.x2) + 1, std::max(p.y1, p.y2) + 1};
    have_bounds = p.bounds == nullptr || Intersect(painted, *p.bounds);
  } else {
    std::vector<PathRecord> records;
    XLNewPath(xl);
    WritePathObject(pdev, p.path, false);
    XLPaintPath(xl);
    // The path is enumerated a second time for its bounds; CopyPath restarts the enumeration, so
    // the earlier pass does not matter.
    have_bounds = CopyPath(p.path, records) && PathBounds(records, painted);
  }
  // Transparent mode is held for this one paint and reset here, so later objects are not affected.
  if (transparent_hatch) XLSetPaintTxMode(xl, 0);
  if (have_bounds) RecordPainted(pdev, painted, p.clip);
  return TRUE;
}

// Compares the result bits that differ only in the source, which lie two places apart. For 0xCC,
// (0x33 ^ 0xCC) & 0x33 is 0x33, so the source matters; for 0xF0, (0x3C ^ 0xF0) & 0x33 is 0, so it
// does not.
bool RopUsesSource(uint8_t rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }

BOOL WriteBlockFill(RenderPDEV *pdev, CLIPOBJ *clip, BRUSHOBJ *brush, const RECTL &dst, uint8_t rop3) {
  XLWriterState &xl = JobOf(pdev).xl;
  if (!SetClipRegion(pdev, clip)) return FALSE;
  WriteBrushSource(xl, JobOf(pdev).draw, brush, kPaintFill);
  XLResetRasterModes(xl, rop3);
  XLSetFillMode(xl, 0);
  XLSetPen(xl, {}, true);
  // Puts the corners in order, since a mirrored target may run from 50 to 10; RecordPainted would
  // take that for an empty rectangle.
  RECTL r{std::min(dst.left, dst.right), std::min(dst.top, dst.bottom), std::max(dst.left, dst.right),
          std::max(dst.top, dst.bottom)};
  XLBox box = BoxOf(r);
  XLRectangle(xl, &box);
  RecordPainted(pdev, r, clip);
  return TRUE;
}

}  // namespace qv::render
