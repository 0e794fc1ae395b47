// XFORMOBJ: applies the world-to-device matrix, or its inverse, to points in whole or 28.4 units.
#include <cmath>

#include "gdi/gdi_impl.h"
#include "qv/ddi.h"

namespace qv::ddi {
namespace {

// Maps points between world and device space for drivers and classifies the matrix. The exported
// calls cast XFORMOBJ back to XformObject, where apply does the arithmetic in doubles and rounds
// once at the end, halves away from zero.
LONG round_to_long(double v) { return static_cast<LONG>(std::lround(v)); }

}  // namespace

XformObject::XformObject(const XFORML &m) : XFORMOBJ{0}, m_(m) {}

bool XformObject::apply(ULONG mode, ULONG count, const void *in, void *out) const {
  if (!in || !out) return false;
  gdi::Matrix a{m_.eM11, m_.eM12, m_.eM21, m_.eM22, m_.eDx, m_.eDy};
  bool inverse = mode == XF_INV_LTOL || mode == XF_INV_FXTOL;
  if (mode > XF_INV_FXTOL) return false;
  // The matrix is passed as a copy because a also receives the result. A matrix without an inverse
  // fails before any point is written.
  if (inverse && !gdi::invert(gdi::Matrix(a), a)) return false;
  // 28.4 values count sixteenths: 1.5 goes out as 24 under XF_LTOFX, and 24 comes in as 1.5 under
  // XF_INV_FXTOL.
  double in_scale = mode == XF_INV_FXTOL ? 1.0 / 16.0 : 1.0;
  double out_scale = mode == XF_LTOFX ? 16.0 : 1.0;
  const auto *src = static_cast<const POINTL *>(in);  // POINTFIX has the same layout
  auto *dst = static_cast<POINTL *>(out);
  for (ULONG i = 0; i < count; ++i) {
    double x = src[i].x * in_scale;
    double y = src[i].y * in_scale;
    gdi::DPoint t = a.apply(x, y);
    dst[i] = POINTL{round_to_long(t.x * out_scale), round_to_long(t.y * out_scale)};
  }
  return true;
}

// Tests run from the most general kind down, so a scale of 2 with an offset is GX_SCALE.
ULONG XformObject::kind() const {
  if (m_.eM12 != 0 || m_.eM21 != 0) return GX_GENERAL;
  if (m_.eM11 != 1 || m_.eM22 != 1) return GX_SCALE;
  if (m_.eDx != 0 || m_.eDy != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

}  // namespace qv::ddi

QVAPI BOOL WINAPI XFORMOBJ_bApplyXform(XFORMOBJ *pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  if (!pxo) return FALSE;
  return static_cast<qv::ddi::XformObject *>(pxo)->apply(iMode, cPoints, pvIn, pvOut) ? TRUE : FALSE;
}

QVAPI ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ *pxo, XFORML *pxform) {
  if (!pxo) return DDI_ERROR_XFORM;
  auto *x = static_cast<qv::ddi::XformObject *>(pxo);
  if (pxform) *pxform = x->matrix();
  return x->kind();
}
