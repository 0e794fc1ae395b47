// Line attributes into the PCL XL pen, engine brushes into the PCL XL brush, and the device's own record for
// hatch brushes (the realized brush).
#pragma once

#include <windows.h>
#include <winddi.h>

#include <array>
#include <cstdint>

#include "draw/draw_state.h"
#include "xl_state.h"

namespace qv::render {

// What a paint is, for print-in-black: fills (and text) carry bit 0, text bit 1; lines carry neither.
inline constexpr uint32_t kPaintFill = 1, kPaintText = 2;

inline constexpr size_t kMaxDashValues = 20;  // the longest dash array a printer takes

struct PenAttributes {
  uint8_t dash_kind = 1;  // 7 custom dash, 1 solid
  uint16_t width = 1;
  uint32_t dash_count = 0;
  std::array<uint16_t, kMaxDashValues> dash{};
};

#pragma pack(push, 1)
// The record the engine keeps for a brush the device realizes: this header, the pattern rows, the colours.
struct RealizedBrush {
  uint16_t present;
  uint16_t reserved2;
  int16_t pattern_id;  // the pattern bitmap's uniqueness value, -2 without one
  uint16_t kind;       // 21 hatch, 22 bitmap pattern, 1 plain
  uint16_t hatch_style;
  uint16_t reserved10;
  uint32_t color_a, color_b;
  uint8_t cell_width, cell_height;
  uint16_t reserved22;
  uint32_t color_count;  // bit 1 set when a table is present
  uint32_t color_table_offset;
  uint32_t bitmap_width, bitmap_height;
  uint32_t bitmap_format;  // 1, 2, 3, 5: 1, 4, 8, 24 bits
  uint16_t bitmap_flags;   // bit 0: top-down rows
  uint8_t reserved46[10];
};
#pragma pack(pop)
static_assert(sizeof(RealizedBrush) == 56 && offsetof(RealizedBrush, color_a) == 12 &&
              offsetof(RealizedBrush, color_count) == 24 && offsetof(RealizedBrush, bitmap_flags) == 44);

inline constexpr uint16_t kRealizedPlain = 1, kRealizedHatch = 21, kRealizedPattern = 22;

// What the brush realization hands to FillRealizedBrush: kind 0 plain, 2 hatch, 3 bitmap pattern.
struct BrushDescription {
  int kind = 0;
  ULONG hatch = 0;
  ULONG color_a = 0, color_b = 0;
  int16_t pattern_id = -2;
};

int PenAttributesFromLineAttrs(const XLWriterState &dev, const LINEATTRS *line, XFORMOBJ *xform,
                               PenAttributes *out);
int FillRealizedBrush(XLWriterState &dev, DrawState &ds, const BrushDescription &desc, RealizedBrush *out);
// -1 for a solid colour or no brush.
int GetRealizedBrushKind(BRUSHOBJ *brush);
bool IsBrushDrawable(BRUSHOBJ *brush);
void WritePenSource(XLWriterState &dev, DrawState &ds, const LINEATTRS *line, BRUSHOBJ *brush, XFORMOBJ *xform,
                    uint32_t paint_bits);
int WriteBrushSource(XLWriterState &dev, DrawState &ds, BRUSHOBJ *brush, uint32_t paint_bits);

// (R x 30 + G x 59 + B x 11) / 100 of a 0x00BBGGRR colour.
uint8_t GreyOfColor(ULONG color);
// A colour in the job's colour space (1 grey byte or 3 RGB bytes), print-in-black applied per the paint bits.
size_t ColorBytes(const XLWriterState &dev, ULONG color, uint32_t paint_bits, uint8_t out[3]);
// The 8 x 8 rows of a hatch style 1 to 6.
const std::array<uint8_t, 8> &HatchRows(uint16_t style);
uint16_t HatchStyleOfIndex(ULONG hatch);

}  // namespace qv::render
