// PCL XL graphics-state writers with their cache (a setting equal to the one in force is not written
// again), raster-pattern definition, and the ink tests of the blank-page check.
#pragma once

#include <cstdint>
#include <span>

#include "xl_state.h"

namespace qv::render {

// Cache accessors. A setter that cannot copy the value leaves the cache as it was.
void SetBrushCache(XLWriterState &dev, uint8_t kind, std::span<const uint8_t> value);
bool IsBrushCached(const XLWriterState &dev, uint8_t kind, std::span<const uint8_t> value);
void SetPenCache(XLWriterState &dev, uint8_t kind, std::span<const uint8_t> value);
bool IsPenCached(const XLWriterState &dev, uint8_t kind, std::span<const uint8_t> value);
void SetColorSpaceCache(XLWriterState &dev, uint8_t kind, uint8_t space, std::span<const uint8_t> palette);
bool IsColorSpaceCached(const XLWriterState &dev, uint8_t kind, uint8_t space, std::span<const uint8_t> palette);
void ClearColorSpaceCache(XLWriterState &dev);
void SetLineDashCache(XLWriterState &dev, uint8_t kind, std::span<const uint16_t> dash);
bool IsLineDashCached(const XLWriterState &dev, uint8_t kind, std::span<const uint16_t> dash);

// Marks the cache unknown at the end of a page or a new replayed sheet.
void ResetXLGraphicsCache(XLWriterState &dev, bool nup);

bool PaletteHasColor(uint8_t space, std::span<const uint8_t> palette);
void XLSetColorSpace(XLWriterState &dev, uint8_t space, const uint8_t *palette, size_t palette_length);
// A colour brush, a pattern brush (data_length non-zero, or no colour: its `data_length` cell bytes), or the null
// brush. A colour is one grey byte in a grey job (colour mode 1), else r, g, b; a colour or cell data shorter
// than that writes nothing.
void XLSetBrush(XLWriterState &dev, std::span<const uint8_t> color, uint16_t pattern_width, uint16_t pattern_height,
                size_t data_length, int16_t pattern_id, bool null_brush);
// A colour pen as the brush's colours, or the null pen.
void XLSetPen(XLWriterState &dev, std::span<const uint8_t> color, bool null_pen);
void XLSelectPatternBrush(XLWriterState &dev, int16_t id);
void XLDefineIndexedPattern(XLWriterState &dev, int16_t id, const uint8_t *cells, size_t byte_count,
                            uint16_t width, uint16_t height);
void XLBeginRastPattern(XLWriterState &dev, int16_t id, uint16_t source_width, uint16_t source_height,
                        uint16_t destination_width, uint16_t destination_height, int bitmap_format,
                        uint8_t color_mapping);
void XLBeginScaledRastPattern(XLWriterState &dev, uint16_t width, uint16_t height, int bitmap_format,
                              uint8_t color_mapping);
void XLReadRastPattern(XLWriterState &dev, const uint8_t *data, uint16_t start_line, uint16_t block_height,
                       uint32_t data_length, int compression);
void XLEndRastPattern(XLWriterState &dev);
void XLSetPaintTxMode(XLWriterState &dev, uint8_t mode);
void XLSetSourceTxMode(XLWriterState &dev, uint8_t mode);
void XLSetROP(XLWriterState &dev, uint8_t rop);
void XLResetRasterModes(XLWriterState &dev, int32_t rop);
void XLSetPenWidth(XLWriterState &dev, uint16_t width);
// count -1 (or an empty array with count -1): solid.
void XLSetLineDash(XLWriterState &dev, const uint16_t *dash, int count);
void XLSetPenStyle(XLWriterState &dev, int style, const uint16_t *dash, int count);
void XLSetFillMode(XLWriterState &dev, uint8_t mode);
void XLSetClipMode(XLWriterState &dev, uint8_t mode);
void XLSetCursor(XLWriterState &dev, int32_t x, int32_t y);

// The brush while a watermark behind the page is drawn: a 16 x 16 screen of the watermark colour and
// white (or the colour alone for the solid kind), drawn transparently.
int XLSetWatermarkScreenBrush(XLWriterState &dev);

// Sets ink mark bits while blank pages are to be skipped and the UI driver is not drawing its own marks.
void MarkInk(XLWriterState &dev, uint32_t marks);
bool DrawingLeavesInk(const XLWriterState &dev);
bool TextHasInk(bool wide, bool force, bool double_byte, const void *text, size_t count);
// 1, or 0 when memory runs out or the id is 0.
int UpdateWhitePatternList(XLWriterState &dev, uint16_t id, bool add);
// A binary raster operation (R2 code 1 to 16) as its ternary code; -1 for any other code.
int32_t MixModeToRop(int mix_mode);

}  // namespace qv::render
