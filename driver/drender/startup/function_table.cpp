// The render core's driver function table, in its fixed order.
#include "function_table.h"

#include <algorithm>

#include "entry_points.h"

namespace qv::render {
namespace {

// Pairs each DDI index with the address of its entry point in one constant array and copies that
// array out on request. A caller may first ask with a null table for the count, then pass a buffer
// with at least that much room; the copy goes out whole or not at all.
template <typename F>
PFN Entry(F f) {
  // The step through void * keeps compilers from warning about a cast between unlike function
  // types.
  return reinterpret_cast<PFN>(reinterpret_cast<void *>(f));
}

}  // namespace

// The array's size is fixed by kRenderFunctionCount. One row too many does not compile, but a
// missing row would silently leave a zeroed record at the end, so change the constant together
// with the rows.
const std::array<DRVFN, kRenderFunctionCount> RenderDrvFnTable{{
    {INDEX_DrvDisableDriver, Entry(DrvDisableDriver)},
    {INDEX_DrvEnablePDEV, Entry(DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Entry(DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, Entry(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Entry(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Entry(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Entry(DrvDisableSurface)},
    {INDEX_DrvBitBlt, Entry(DrvBitBlt)},
    {INDEX_DrvStretchBlt, Entry(DrvStretchBlt)},
    {INDEX_DrvCopyBits, Entry(DrvCopyBits)},
    {INDEX_DrvGradientFill, Entry(DrvGradientFill)},
    {INDEX_DrvStretchBltROP, Entry(DrvStretchBltROP)},
    {INDEX_DrvTextOut, Entry(DrvTextOut)},
    {INDEX_DrvGetGlyphMode, Entry(DrvGetGlyphMode)},
    {INDEX_DrvRealizeBrush, Entry(DrvRealizeBrush)},
    {INDEX_DrvPaint, Entry(DrvPaint)},
    {INDEX_DrvFillPath, Entry(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Entry(DrvStrokeAndFillPath)},
    {INDEX_DrvLineTo, Entry(DrvLineTo)},
    {INDEX_DrvStrokePath, Entry(DrvStrokePath)},
    {INDEX_DrvStartDoc, Entry(DrvStartDoc)},
    {INDEX_DrvStartPage, Entry(DrvStartPage)},
    {INDEX_DrvSendPage, Entry(DrvSendPage)},
    {INDEX_DrvEndDoc, Entry(DrvEndDoc)},
    {INDEX_DrvStartBanding, Entry(DrvStartBanding)},
    {INDEX_DrvNextBand, Entry(DrvNextBand)},
    {INDEX_DrvQueryFont, Entry(DrvQueryFont)},
    {INDEX_DrvQueryFontTree, Entry(DrvQueryFontTree)},
    {INDEX_DrvQueryFontData, Entry(DrvQueryFontData)},
    {INDEX_DrvDestroyFont, Entry(DrvDestroyFont)},
    {INDEX_DrvQueryTrueTypeOutline, Entry(DrvQueryTrueTypeOutline)},
    {INDEX_DrvEscape, Entry(DrvEscape)},
}};

VOID WINAPI DrvDisableDriver() {}

ULONG QueryRenderFunctionTable(DRVFN *table, ULONG count) {
  // Tested before the count, so a query with a null table and count 0 still gets its answer.
  if (table == nullptr) return kRenderFunctionCount;
  if (count < kRenderFunctionCount) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return 0;
  }
  // A larger buffer is fine: records past the 32nd are left untouched, and the return value tells
  // how many are valid.
  std::copy(RenderDrvFnTable.begin(), RenderDrvFnTable.end(), table);
  return kRenderFunctionCount;
}

}  // namespace qv::render
