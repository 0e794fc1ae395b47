// A render core built only for the stub's tests. Its handlers record their DDI index and arguments and
// answer 100 + index (pointers: 0x1000 + index), so a test sees which handler a forwarder reached and with
// what. FAKE_CORE_KIND chooses how its "QueryFunctionTblPtr" behaves.
#include <windows.h>
#include <winddi.h>

#include <array>
#include <cstdint>
#include <type_traits>

#include "call_words.h"
#include "ddi_handlers.h"

#define FAKE_CORE_FULL 0       // the render core's 32 entries, then DrvPlgBlt and a second DrvEscape
#define FAKE_CORE_EMPTY 1      // reports no entries
#define FAKE_CORE_NO_EXPORT 2  // has no "QueryFunctionTblPtr"
#define FAKE_CORE_TOO_BIG 3    // reports more entries than the stub's buffer holds

namespace {

struct CallRecord {
  ULONG index = 0xFFFFFFFF;
  ULONG count = 0;
  ULONG_PTR args[16] = {};
};
CallRecord g_last;
ULONG g_calls = 0;

template <ULONG Index, ULONG Answer, typename Fn>
struct Recorder;

template <ULONG Index, ULONG Answer, typename R, typename... A>
struct Recorder<Index, Answer, R (*)(A...)> {
  static R WINAPI Call(A... args) {
    g_last = CallRecord{Index, sizeof...(A), {AsWord(args)...}};
    ++g_calls;
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (std::is_pointer_v<R>) {
      return reinterpret_cast<R>(static_cast<uintptr_t>(0x1000 + Answer));
    } else {
      return static_cast<R>(100 + Answer);
    }
  }
};

template <ULONG Index, typename Fn, ULONG Answer = Index>
DRVFN Entry() {
  return DRVFN{Index, AsPfn(&Recorder<Index, Answer, Fn>::Call)};
}

using PFN_DrvQueryTrueTypeOutline = LONG(WINAPI *)(DHPDEV, FONTOBJ *, HGLYPH, BOOL, GLYPHDATA *, ULONG, PVOID);
using PFN_DrvPlgBlt = BOOL(WINAPI *)(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, COLORADJUSTMENT *,
                                     POINTL *, POINTFIX *, RECTL *, POINTL *, ULONG);

[[maybe_unused]] const std::array<DRVFN, 34> &Table() {
  static const std::array<DRVFN, 34> table = {
      Entry<INDEX_DrvDisableDriver, PFN_DrvDisableDriver>(),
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
      Entry<INDEX_DrvQueryFontData, PFN_DrvQueryFontData>(),
      Entry<INDEX_DrvDestroyFont, PFN_DrvDestroyFont>(),
      Entry<INDEX_DrvQueryTrueTypeOutline, PFN_DrvQueryTrueTypeOutline>(),
      Entry<INDEX_DrvEscape, PFN_DrvEscape, 1000>(),  // overwritten by the later entry below
      Entry<INDEX_DrvPlgBlt, PFN_DrvPlgBlt>(),
      Entry<INDEX_DrvEscape, PFN_DrvEscape>(),
  };
  return table;
}

}  // namespace

#if FAKE_CORE_KIND != FAKE_CORE_NO_EXPORT
QV_EXPORT int WINAPI QueryFunctionTblPtr(DRVFN *buffer, ULONG count) {
#if FAKE_CORE_KIND == FAKE_CORE_EMPTY
  (void)buffer;
  (void)count;
  return 0;
#else
#if FAKE_CORE_KIND == FAKE_CORE_TOO_BIG
  constexpr ULONG kEntries = 65;
#else
  constexpr ULONG kEntries = 34;
#endif
  if (buffer == nullptr) return kEntries;
  if (count < kEntries) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return 0;
  }
  for (ULONG i = 0; i < kEntries; ++i) buffer[i] = Table()[i % Table().size()];
  return kEntries;
#endif
}
#endif

// What the test reads back: the last handler called and the number of calls.
QV_EXPORT void WINAPI FakeCoreLastCall(ULONG *index, ULONG *count, ULONG_PTR *args, ULONG *calls) {
  *index = g_last.index;
  *count = g_last.count;
  for (ULONG i = 0; i < 16; ++i) args[i] = g_last.args[i];
  *calls = g_calls;
}
