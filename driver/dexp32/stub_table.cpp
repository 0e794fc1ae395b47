// Forwarders: each has its DDI function's signature, tests its slot once and calls the bound handler with
// its arguments unchanged. An empty slot answers 0, or -1 where the engine reads 0 as a valid answer.
#include "stub_table.h"

#include <type_traits>

#include "ddi_handlers.h"
#include "render_core_binding.h"

namespace qv::stub {

namespace {

// Left without a definition, so an Fn that is not a plain function pointer type fails to compile.
// The specialization below takes the return type and the arguments out of Fn.
template <ULONG Index, typename Fn, long Unbound = 0>
struct Forwarder;

template <ULONG Index, typename R, typename... A, long Unbound>
struct Forwarder<Index, R (*)(A...), Unbound> {
  // Found at compile time as the position in kSlotIndices: index 24 gets slot 15. An index without
  // a slot gives -1 and stops the build at the assertion.
  static constexpr int kSlot = SlotOf(Index);
  static_assert(kSlot >= 0, "a forwarded function needs a slot");

  static R WINAPI Call(A... args) {
    // Read at call time because DrvEnableDriver hands out the table before it binds the render
    // core. The cast must name the handler's real signature, since the slot holds a generic PFN.
    auto handler = FromPfn<R (*)(A...)>(Slots()[kSlot]);
    if (handler == nullptr) {
      // Chosen at compile time by return type; the long Unbound could not be cast to a pointer, so
      // pointers need a branch of their own.
      if constexpr (std::is_void_v<R>) {
        return;
      } else if constexpr (std::is_pointer_v<R>) {
        return nullptr;
      } else {
        // With Unbound at -1, an unsigned 32-bit result becomes 0xFFFFFFFF.
        return static_cast<R>(Unbound);
      }
    }
    return handler(args...);
  }
};

template <ULONG Index, typename Fn, long Unbound = 0>
DRVFN Entry() {
  return DRVFN{Index, AsPfn(&Forwarder<Index, Fn, Unbound>::Call)};
}

}  // namespace

// The engine is given the address of this array, so it is a static that outlives the call.
// kStubTableEntries must equal the number of rows: a larger count would compile and leave zeroed
// entries, which read as index 0 with a null function.
const std::array<DRVFN, kStubTableEntries> &StubDrvFnTable() {
  static const std::array<DRVFN, kStubTableEntries> table = {
      DRVFN{INDEX_DrvDisableDriver, AsPfn(&DrvDisableDriver)},
      Entry<INDEX_DrvEnablePDEV, PFN_DrvEnablePDEV>(),
      Entry<INDEX_DrvResetPDEV, PFN_DrvResetPDEV>(),
      Entry<INDEX_DrvCompletePDEV, PFN_DrvCompletePDEV>(),
      Entry<INDEX_DrvDisablePDEV, PFN_DrvDisablePDEV>(),
      Entry<INDEX_DrvEnableSurface, PFN_DrvEnableSurface>(),
      Entry<INDEX_DrvDisableSurface, PFN_DrvDisableSurface>(),
      Entry<INDEX_DrvBitBlt, PFN_DrvBitBlt>(),
      Entry<INDEX_DrvStretchBlt, PFN_DrvStretchBlt>(),
      Entry<INDEX_DrvCopyBits, PFN_DrvCopyBits>(),
      Entry<INDEX_DrvGradientFill, PFN_DrvGradientFill>(),
      Entry<INDEX_DrvStretchBltROP, PFN_DrvStretchBltROP>(),
      Entry<INDEX_DrvTextOut, PFN_DrvTextOut>(),
      Entry<INDEX_DrvGetGlyphMode, PFN_DrvGetGlyphMode>(),
      Entry<INDEX_DrvRealizeBrush, PFN_DrvRealizeBrush>(),
      Entry<INDEX_DrvPaint, PFN_DrvPaint>(),
      Entry<INDEX_DrvFillPath, PFN_DrvFillPath>(),
      Entry<INDEX_DrvStrokeAndFillPath, PFN_DrvStrokeAndFillPath>(),
      Entry<INDEX_DrvLineTo, PFN_DrvLineTo>(),
      Entry<INDEX_DrvStrokePath, PFN_DrvStrokePath>(),
      Entry<INDEX_DrvStartDoc, PFN_DrvStartDoc>(),
      Entry<INDEX_DrvStartPage, PFN_DrvStartPage>(),
      Entry<INDEX_DrvSendPage, PFN_DrvSendPage>(),
      Entry<INDEX_DrvEndDoc, PFN_DrvEndDoc>(),
      Entry<INDEX_DrvStartBanding, PFN_DrvStartBanding>(),
      Entry<INDEX_DrvNextBand, PFN_DrvNextBand>(),
      Entry<INDEX_DrvQueryFont, PFN_DrvQueryFont>(),
      Entry<INDEX_DrvQueryFontTree, PFN_DrvQueryFontTree>(),
      Entry<INDEX_DrvQueryFontData, PFN_DrvQueryFontData, -1>(),
      Entry<INDEX_DrvDestroyFont, PFN_DrvDestroyFont>(),
      Entry<INDEX_DrvEscape, PFN_DrvEscape, -1>(),
  };
  return table;
}

}  // namespace qv::stub

// Does nothing on purpose of the table's lifetime: slots stay filled and the render core stays
// loaded.
QV_EXPORT VOID WINAPI DrvDisableDriver() {}
