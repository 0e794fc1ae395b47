// BRUSHOBJ: a solid colour, or a pattern the driver realizes into engine-owned storage on first use.
#include "qv/ddi.h"

namespace qv::ddi {

// All ones in iSolidColor marks a brush without a solid colour; BRUSHOBJ_ulGetBrushColor tests for
// it before asking for rgb().
BrushObject::BrushObject() : BRUSHOBJ{0xFFFFFFFF, nullptr, 0} {}

BrushObject BrushObject::solid(ULONG device_color, COLORREF rgb) {
  BrushObject b;
  b.iSolidColor = device_color;
  b.rgb_ = rgb & 0x00FFFFFF;
  return b;
}

BrushObject BrushObject::pattern(Realizer realize) {
  BrushObject b;
  b.realize_ = std::move(realize);
  return b;
}

// The block is zero-filled and at least one byte long, so null means only that memory ran out. A
// second call frees the earlier block and replaces pvRbrush.
PVOID BrushObject::alloc_realization(ULONG cj) {
  storage_.reset(new (std::nothrow) std::byte[cj == 0 ? 1 : cj]());
  pvRbrush = storage_.get();
  return pvRbrush;
}

PVOID BrushObject::realization() {
  // The callback runs only while pvRbrush is null, so a failure that leaves it null is tried again
  // on the next request.
  if (!pvRbrush && realize_ && !realize_(*this)) return nullptr;
  return pvRbrush;
}

}  // namespace qv::ddi

QVAPI ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ *pbo) {
  if (!pbo || pbo->iSolidColor == 0xFFFFFFFF) return 0xFFFFFFFF;
  return static_cast<qv::ddi::BrushObject *>(pbo)->rgb();
}

QVAPI PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj) {
  return pbo ? static_cast<qv::ddi::BrushObject *>(pbo)->alloc_realization(cj) : nullptr;
}

QVAPI PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo) {
  return pbo ? static_cast<qv::ddi::BrushObject *>(pbo)->realization() : nullptr;
}
