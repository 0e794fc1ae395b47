// PATHOBJ: a path kept as runs of points of one kind (lines or Béziers), each run a record the driver
// enumerates.
#include "qv/ddi.h"

namespace qv::ddi {

PathObject::PathObject() : PATHOBJ{0, 0} {}

void PathObject::end_figure() {
  if (open_ && !runs_.empty()) runs_.back().flags |= PD_ENDSUBPATH;
  open_ = false;
}

void PathObject::move_to(POINTFIX point) {
  end_figure();
  runs_.push_back({PD_BEGINSUBPATH, {point}});
  open_ = true;
  refresh_flags();
}

void PathObject::line_to(POINTFIX point) {
  if (!open_) move_to(runs_.empty() ? POINTFIX{0, 0} : runs_.back().points.back());
  if (runs_.back().flags & PD_BEZIERS) runs_.push_back({0, {}});
  runs_.back().points.push_back(point);
  ++cCurves;
  refresh_flags();
}

void PathObject::bezier_to(POINTFIX control1, POINTFIX control2, POINTFIX end) {
  if (!open_) move_to(runs_.empty() ? POINTFIX{0, 0} : runs_.back().points.back());
  Run &last = runs_.back();
  // A figure's first record holds its start point; it can carry Béziers only while nothing else follows it.
  bool fresh_start = last.flags == PD_BEGINSUBPATH && last.points.size() == 1;
  if (fresh_start) {
    last.flags |= PD_BEZIERS;
  } else if (!(last.flags & PD_BEZIERS)) {
    runs_.push_back({PD_BEZIERS, {}});
  }
  auto &points = runs_.back().points;
  points.insert(points.end(), {control1, control2, end});
  ++cCurves;
  refresh_flags();
}

void PathObject::close_figure() {
  if (!open_) return;
  runs_.back().flags |= PD_CLOSEFIGURE;
  end_figure();
}

void PathObject::refresh_flags() {
  bool beziers = false;
  bool integers = true;
  for (const Run &run : runs_) {
    beziers = beziers || (run.flags & PD_BEZIERS);
    for (POINTFIX p : run.points) integers = integers && (p.x & 15) == 0 && (p.y & 15) == 0;
  }
  fl = (beziers ? PO_BEZIERS : 0) | (integers ? PO_ALL_INTEGERS : 0);
}

bool PathObject::enum_next(PATHDATA &out) {
  if (next_ >= runs_.size()) {
    out = PATHDATA{0, 0, nullptr};
    return false;
  }
  Run &run = runs_[next_++];
  // The last figure may still be open: its last record ends it for the reader all the same.
  out.flags = run.flags | (next_ == runs_.size() ? PD_ENDSUBPATH : 0);
  out.count = static_cast<ULONG>(run.points.size());
  out.pptfx = run.points.data();
  return next_ < runs_.size();
}

}  // namespace qv::ddi

QVAPI VOID WINAPI PATHOBJ_vEnumStart(PATHOBJ *ppo) {
  if (ppo) static_cast<qv::ddi::PathObject *>(ppo)->enum_start();
}

QVAPI BOOL WINAPI PATHOBJ_bEnum(PATHOBJ *ppo, PATHDATA *ppd) {
  if (!ppo || !ppd) return FALSE;
  return static_cast<qv::ddi::PathObject *>(ppo)->enum_next(*ppd) ? TRUE : FALSE;
}
