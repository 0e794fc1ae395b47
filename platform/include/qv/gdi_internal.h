// Calls for the other platform areas (windows, resources) that build on GDI.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "win/gdi.h"

namespace qv::gdi {

// A DC that draws into the given bitmap, the way a window's DC draws into the window's pixels: MM_TEXT,
// 96 dpi, the stock objects selected, the whole bitmap visible. The DC does not own the bitmap; the bitmap
// stays alive while the DC exists. DeleteDC (or ReleaseDC's implementation calling it) frees the DC.
// Returns NULL when `bitmap` is not a bitmap.
QV_PLATFORM_API HDC create_surface_dc(HBITMAP bitmap);
// A 32-bit top-down DIB section of the given size, for a window's surface; *bits receives its pixels.
QV_PLATFORM_API HBITMAP create_surface_bitmap(int width, int height, void **bits);
// A window's surface at the display's depth: 32 bits, or on a palette display 8 bits holding indices into
// the system palette. refresh_window_surface gives such a surface the system palette's current colours and
// answers false when the display's depth changed since it was made (the window then makes a new one).
QV_PLATFORM_API HBITMAP create_window_surface_bitmap(int width, int height);
QV_PLATFORM_API bool refresh_window_surface(HBITMAP bitmap);

// Icons made by CreateIconIndirect are GDI objects: the window system's DestroyIcon and GetIconInfo hand such
// handles to these (false when the handle is not one). icon_info gives the caller new copies of the bitmaps.
QV_PLATFORM_API bool destroy_icon(HICON icon);
QV_PLATFORM_API bool icon_info(HICON icon, struct tagICONINFO *info);
QV_PLATFORM_API bool is_gdi_icon(HICON icon);

// Icons loaded from resources belong to the window system. DrawIconEx asks this source for such an icon's
// RT_ICON image (a BITMAPINFOHEADER of twice the height, the colour table, the XOR image, then the 1-bit AND
// mask), and draws it; without a source, or for an unknown handle, DrawIconEx fails.
using IconImageSource = bool (*)(HICON icon, const void **image, size_t *size);
QV_PLATFORM_API void set_icon_image_source(IconImageSource source);

// Marks a bitmap loaded from a resource with its id; recorded blits from a DC holding it name that id.
QV_PLATFORM_API void set_bitmap_resource(HBITMAP bitmap, uintptr_t id);


// ---- Drawing handed to a device -----------------------------------------------------------------------------
// A printer DC has no pixels of its own: each drawing call reaches its device as one of these, in device
// space, already through the DC's mapping. All colours are COLORREFs.

// An image in 0x00RRGGBB pixels, top-down.
struct DeviceImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // The same image in its source's own format, when the source had one (bpp 0: only `pixels`): rows of
  // `stride` bytes in memory order, last image row first when `bottom_up`; `colors` (0x00RRGGBB) for
  // 1/4/8 bits, channel `masks` (red, green, blue) for 16/32 bits.
  int bpp = 0;
  bool bottom_up = false;
  int stride = 0;
  std::vector<uint8_t> bits;
  std::vector<uint32_t> colors;
  uint32_t masks[3] = {0, 0, 0};
};

struct DevicePen {
  DWORD style = PS_SOLID;  // the full style word: type, end cap, join, line style
  double width = 1;        // device pixels; cosmetic pens 1
  COLORREF color = 0;
  std::vector<DWORD> user_style;  // PS_USERSTYLE dash lengths, device pixels
  bool geometric = false;
};

struct DeviceBrush {
  UINT style = BS_SOLID;  // BS_SOLID, BS_HATCHED or BS_PATTERN (pattern and DIB pattern brushes)
  COLORREF color = 0;     // solid and hatch colour
  int hatch = 0;
  COLORREF bk_color = RGB(255, 255, 255);
  bool bk_transparent = false;
  DeviceImage pattern;  // BS_PATTERN: the pattern's pixels; BS_HATCHED: the 8x8 hatch in the two colours
  POINT origin{0, 0};
};

// The DC's clip in device space: none (the whole device) or these rectangles.
struct DeviceClip {
  bool whole = true;
  std::vector<RECT> rects;
};

struct DevicePathPoint {
  double x, y;
  BYTE type;  // PT_MOVETO, PT_LINETO, PT_BEZIERTO with PT_CLOSEFIGURE
};

// One glyph's image and metrics at the device size, for the device's font services.
struct DeviceGlyphImage {
  int left = 0, top = 0;  // of the bitmap, from the glyph origin; y down
  int width = 0, height = 0;
  std::vector<uint8_t> bits;  // 1 bit a pixel, rows padded to bytes, most significant bit first
  int advance_x = 0, advance_y = 0;  // 28.4 device units, y down
  RECT ink{0, 0, 0, 0};              // device pixels from the origin
};

// Characters and their glyph handles in character order: a face's thousands of them in one array, since they
// arrive in order.
class GlyphMap {
 public:
  using value_type = std::pair<char16_t, UINT>;
  // Gives `ch` the handle, in place of one it had.
  void set(char16_t ch, UINT glyph) {
    if (items_.empty() || items_.back().first < ch) {
      items_.emplace_back(ch, glyph);
      return;
    }
    auto it = std::lower_bound(items_.begin(), items_.end(), ch, [](const value_type &v, char16_t c) { return v.first < c; });
    if (it != items_.end() && it->first == ch) it->second = glyph;
    else items_.insert(it, value_type(ch, glyph));
  }
  // The handle of `ch`, or null.
  const UINT *find(char16_t ch) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), ch, [](const value_type &v, char16_t c) { return v.first < c; });
    return it != items_.end() && it->first == ch ? &it->second : nullptr;
  }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  void clear() { items_.clear(); }
  std::vector<value_type>::const_iterator begin() const { return items_.begin(); }
  std::vector<value_type>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<value_type> items_;
};

// A face the device holds itself (a printer's resident font), as its driver describes it.
struct DeviceFaceInfo {
  ULONG face = 0;                 // the driver's number for it, from 1
  std::vector<ULONG_PTR> ifi;     // its IFIMETRICS with the names after it, pointer-aligned
  std::u16string family;
  // Design metrics, in the face's own units.
  int units_per_em = 1000, ascender = 0, descender = 0, line_gap = 0, average_width = 0, max_width = 0;
  int weight = FW_NORMAL;
  bool italic = false, fixed_pitch = false;
  BYTE char_set = ANSI_CHARSET, pitch_and_family = 0;
  WCHAR first_char = 0x20, last_char = 0xFF, default_char = 0x20, break_char = 0x20;
  GlyphMap glyphs;  // each character the face holds and its glyph handle
};

// A font realised for a device: what a driver may ask of the font a run is drawn in.
class DeviceFont {
 public:
  virtual ~DeviceFont() = default;
  virtual uint32_t id() const = 0;  // the same for the same face at the same size
  virtual const std::vector<uint8_t> &file() const = 0;
  virtual int face_index() const = 0;
  virtual const LOGFONTW &logfont() const = 0;
  virtual const TEXTMETRICW &metrics() const = 0;
  virtual double ppem_x() const = 0;
  virtual double ppem_y() const = 0;
  virtual double escapement() const = 0;  // radians, counter-clockwise
  virtual int units_per_em() const = 0;
  virtual bool bold_simulated() const = 0;
  virtual bool italic_simulated() const = 0;
  virtual std::u16string family() const = 0;  // the face asked for when the fixed map served it
  virtual UINT glyph_of(UINT ch) const = 0;
  virtual bool glyph_image(UINT glyph, DeviceGlyphImage &out) const = 0;
  // The glyph's outline from its origin, device pixels, y down.
  virtual bool glyph_outline(UINT glyph, std::vector<DevicePathPoint> &out) const = 0;
  // The device's own face this font realises; NULL for an installed font.
  virtual const DeviceFaceInfo *device_face() const { return nullptr; }
};

struct DeviceText {
  std::u16string chars;              // the characters, or glyph indexes with ETO_GLYPH_INDEX
  std::vector<UINT> glyphs;          // glyph indexes
  std::vector<POINT> origins;        // baseline origin of each glyph, device pixels
  std::vector<int> advances;         // device pixels
  bool opaque = false;               // fill `background` with `bk_color` first
  RECT background{0, 0, 0, 0};       // the text's box, or the ETO_OPAQUE rectangle
  COLORREF color = 0, bk_color = 0;
  std::vector<RECT> extra;            // underline and strike-out bars, filled in the text colour
  bool default_placement = false;     // the glyphs stand at the font's own advances
  std::shared_ptr<const DeviceFont> font;
};

class DeviceOutput {
 public:
  virtual ~DeviceOutput() = default;
  // A path: stroked with `pen` and/or filled with `brush` (either may be NULL).
  virtual bool path(const std::vector<DevicePathPoint> &points, const DevicePen *pen, const DeviceBrush *brush,
                    int fill_mode, int rop2, const DeviceClip &clip) = 0;
  // A block transfer onto `dst` (right and bottom exclusive, ordered) of `src` (NULL without a source; the
  // whole image, already mirrored as the call asked) with the ROP3 code in `rop`'s high word and the brush.
  virtual bool blit(const RECT &dst, const DeviceImage *src, DWORD rop, const DeviceBrush *brush, int stretch_mode,
                    const DeviceClip &clip) = 0;
  virtual bool text(const DeviceText &run, const DeviceClip &clip) = 0;
  // A gradient: vertices in device pixels, the mesh as GradientFill takes it (rectangles or triangles).
  virtual bool gradient(const std::vector<TRIVERTEX> &vertices, const std::vector<ULONG> &mesh, ULONG mode,
                        const DeviceClip &clip) = 0;
  // The faces the device holds itself, asked of it once.
  virtual std::vector<std::shared_ptr<const DeviceFaceInfo>> device_faces() { return {}; }
  // The advances (28.4 device units along the baseline) of glyph handles of a device face realised as `font`;
  // false when the device cannot say.
  virtual bool device_advances(const std::shared_ptr<const DeviceFont> &font, const std::vector<UINT> &glyphs,
                               std::vector<int> &out) {
    (void)font, (void)glyphs, (void)out;
    return false;
  }
};

// Calls `put` with the colour of each pixel of `area` (device pixels, right and bottom exclusive) a gradient
// covers: vertices in device pixels, mesh and mode as GradientFill takes them. False for a bad mode or a mesh
// naming vertices that are not there.
QV_PLATFORM_API bool gradient_pixels(const TRIVERTEX *vertices, ULONG count, const void *mesh, ULONG mesh_count,
                                     ULONG mode, const RECT &area, const std::function<void(int, int, COLORREF)> &put);

// Hands the drawing on `hdc` to `output` (NULL: back to pixels) for a device of the given size and
// resolution; false when `hdc` is not a DC.
QV_PLATFORM_API bool set_device_output(HDC hdc, std::shared_ptr<DeviceOutput> output, SIZE size, int dpi);

// A memory DC drawing into pixels the caller owns: a DIB of `bpp` bits (1, 4, 8, 16, 24, 32), its top row
// at `bits` and each next row `stride` bytes on (negative: rows go up in memory); `colors` is the colour table of 1/4/8-bit pixels, `masks` the red/green/blue masks of
// 16/32-bit ones (zero: the DIB defaults). DeleteDC frees the DC and leaves the pixels. NULL when the format
// is not one of these.
QV_PLATFORM_API HDC create_pixels_dc(int width, int height, int bpp, int stride, void *bits,
                                     const std::vector<RGBQUAD> &colors, const DWORD masks[3]);

}  // namespace qv::gdi
