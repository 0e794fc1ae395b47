// Engine palettes and the XLATEOBJ that translates colours between two of them.
#include <algorithm>
#include <bit>
#include <limits>

#include "engine_handles.h"
#include "qv/ddi.h"

namespace qv::ddi {
namespace {

// The table is built on the first call and then shared by EngCreatePalette, EngDeletePalette and
// find_palette, so a handle made by one is known to the others.
HandleTable<Palette> &palettes() {
  static HandleTable<Palette> table(0x7E000000);
  return table;
}

struct Rgb {
  ULONG r, g, b;
};

// Widens one channel to 0..255, rounding to nearest. With mask 0xF800 the shift is 11 and max is
// 31, so a field of 16 gives (16 * 255 + 15) / 31 = 132. The mask's bits must be contiguous for
// max to be the field's top value. An empty mask returns early because max would be 0 and divide.
ULONG field_get(ULONG color, FLONG mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  ULONG max = mask >> shift;
  return (((color & mask) >> shift) * 255 + max / 2) / max;
}

// Inverse of field_get: 132 under mask 0xF800 becomes (132 * 31 + 127) / 255 = 16, shifted to
// 0x8000. A channel without a mask adds no bits.
ULONG field_put(ULONG value, FLONG mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  ULONG max = mask >> shift;
  return (((value * max + 127) / 255) << shift) & mask;
}

Rgb entry_rgb(ULONG entry) { return {entry & 0xFF, (entry >> 8) & 0xFF, (entry >> 16) & 0xFF}; }

// What colour a value of this palette stands for.
Rgb to_rgb(const Palette &p, ULONG color) {
  switch (p.mode) {
    case PAL_INDEXED:
      // An index past the palette's end reads as black instead of running off the vector.
      return color < p.colors.size() ? entry_rgb(p.colors[color]) : Rgb{0, 0, 0};
    case PAL_BGR:
      return {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
    case PAL_BITFIELDS:
      return {field_get(color, p.red), field_get(color, p.green), field_get(color, p.blue)};
    default:  // PAL_RGB
      return entry_rgb(color);
  }
}

// Smallest squared RGB distance wins, and the strict comparison keeps the lowest index on a tie.
// Between black (0) and white (1), grey 128 is 49152 from black and 48387 from white, so it gives
// 1.
ULONG nearest_index(const Palette &p, Rgb c) {
  ULONG best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (ULONG i = 0; i < p.colors.size(); ++i) {
    Rgb e = entry_rgb(p.colors[i]);
    long dr = long(e.r) - long(c.r), dg = long(e.g) - long(c.g), db = long(e.b) - long(c.b);
    long d = dr * dr + dg * dg + db * db;
    if (d < best_distance) best_distance = d, best = i;
  }
  return best;
}

ULONG from_rgb(const Palette &p, Rgb c) {
  switch (p.mode) {
    case PAL_INDEXED:
      return nearest_index(p, c);
    case PAL_BGR:
      return (c.r << 16) | (c.g << 8) | c.b;
    case PAL_BITFIELDS:
      return field_put(c.r, p.red) | field_put(c.g, p.green) | field_put(c.b, p.blue);
    default:
      return c.r | (c.g << 8) | (c.b << 16);
  }
}

// Exactly one mode must be given; combined flags are refused. That lets the default branches of
// to_rgb and from_rgb stand for PAL_RGB.
bool valid_mode(ULONG mode) {
  return mode == PAL_INDEXED || mode == PAL_BITFIELDS || mode == PAL_RGB || mode == PAL_BGR;
}

// Direct-colour palettes that read every value as the same colour: values pass unchanged.
bool same_format(const Palette &a, const Palette &b) {
  // Two indexed palettes can hold different colours at the same index, so an equal mode is not
  // enough for them.
  if (a.mode == PAL_INDEXED || a.mode != b.mode) return false;
  return a.mode != PAL_BITFIELDS || (a.red == b.red && a.green == b.green && a.blue == b.blue);
}

}  // namespace

Palette *find_palette(HPALETTE hpal) { return palettes().find(reinterpret_cast<uintptr_t>(hpal)); }

XlateObject::XlateObject(HPALETTE source, HPALETTE target) : XLATEOBJ{}, source_(source), target_(target) {
  Palette *src = find_palette(source);
  Palette *dst = find_palette(target);
  iSrcType = src ? static_cast<USHORT>(src->mode) : 0;
  iDstType = dst ? static_cast<USHORT>(dst->mode) : 0;
  // A handle without a palette also ends here, so its colours pass through unchanged.
  if (!src || !dst || source == target || same_format(*src, *dst)) {
    flXlate = XO_TRIVIAL;
    return;
  }
  if (src->mode == PAL_INDEXED) {
    // Every source index is converted once, up front. pulXlate points into table_, so table_ must
    // not grow or be replaced afterwards.
    for (ULONG i = 0; i < src->colors.size(); ++i) table_.push_back(from_rgb(*dst, to_rgb(*src, i)));
    flXlate = XO_TABLE;
    cEntries = static_cast<ULONG>(table_.size());
    pulXlate = table_.data();
  }
  // Or-ed in, because an indexed source already has XO_TABLE set.
  if (dst->mode == PAL_INDEXED && dst->colors.size() == 2) flXlate |= XO_TO_MONO;
}

ULONG XlateObject::translate(ULONG color) const {
  if (flXlate & XO_TRIVIAL) return color;
  // An index past the table takes the last entry.
  if (!table_.empty()) return color < table_.size() ? table_[color] : table_.back();
  // Direct-colour sources have no table. The palettes are looked up by handle on each call, so one
  // deleted since construction leaves the colour unchanged.
  Palette *src = find_palette(source_);
  Palette *dst = find_palette(target_);
  if (!src || !dst) return color;
  return from_rgb(*dst, to_rgb(*src, color));
}

ULONG XlateObject::palette_entries(ULONG which, ULONG count, ULONG *out) const {
  bool source = which == XO_SRCPALETTE || which == XO_SRCBITFIELDS;
  bool fields = which == XO_SRCBITFIELDS || which == XO_DESTBITFIELDS;
  if (!source && which != XO_DESTPALETTE && !fields) return 0;
  Palette *p = find_palette(source ? source_ : target_);
  if (!p) return 0;
  std::vector<ULONG> entries;
  // A question that does not fit the palette's mode, such as colours of a bitfields palette,
  // leaves the list empty and the answer 0.
  if (fields && p->mode == PAL_BITFIELDS) entries = {p->red, p->green, p->blue};
  if (fields && p->mode == PAL_BGR) entries = {0xFF0000, 0x00FF00, 0x0000FF};
  if (fields && p->mode == PAL_RGB) entries = {0x0000FF, 0x00FF00, 0xFF0000};
  if (!fields && p->mode == PAL_INDEXED) entries = p->colors;
  // Without a buffer the answer is the number of entries there are; with one, it is the number
  // copied, at most count.
  if (!out) return static_cast<ULONG>(entries.size());
  ULONG n = std::min<ULONG>(count, static_cast<ULONG>(entries.size()));
  std::copy(entries.begin(), entries.begin() + n, out);
  return n;
}

}  // namespace qv::ddi

QVAPI HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                                       FLONG flBlue) {
  // An indexed palette needs at least one colour so that nearest_index has an entry to return. A
  // bitfields palette may lack some masks but not all three.
  if (!qv::ddi::valid_mode(iMode) || (iMode == PAL_INDEXED && (cColors == 0 || !pulColors)) ||
      (iMode == PAL_BITFIELDS && (flRed | flGreen | flBlue) == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_unique<qv::ddi::Palette>();
  p->mode = iMode;
  if (iMode == PAL_INDEXED) p->colors.assign(pulColors, pulColors + cColors);
  p->red = flRed;
  p->green = flGreen;
  p->blue = flBlue;
  return reinterpret_cast<HPALETTE>(qv::ddi::palettes().add(std::move(p)));
}

QVAPI BOOL WINAPI EngDeletePalette(HPALETTE hpal) {
  return qv::ddi::palettes().remove(reinterpret_cast<uintptr_t>(hpal)) ? TRUE : FALSE;
}

QVAPI ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor) {
  if (!pxlo) return iColor;
  return static_cast<qv::ddi::XlateObject *>(pxlo)->translate(iColor);
}

QVAPI ULONG WINAPI XLATEOBJ_cGetPalette(XLATEOBJ *pxlo, ULONG iPal, ULONG cPal, ULONG *pPal) {
  if (!pxlo) return 0;
  return static_cast<qv::ddi::XlateObject *>(pxlo)->palette_entries(iPal, cPal, pPal);
}
