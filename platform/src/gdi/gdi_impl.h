// Internal model of the GDI area: a handle table of objects, surfaces (pixel views of any DIB/DDB format),
// device-context state, and the primitives every drawing call is built from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qv/gdi.h"
#include "qv/gdi_internal.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/user.h"

namespace qv::gdi {

enum class Kind { pen, extpen, brush, font, bitmap, region, palette, dc, icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  int selected = 0;  // DCs that hold it
  bool delete_pending = false;
};

// A view of pixels in one of the DIB/DDB formats. Rows are addressed top-down whatever the storage order.
struct Surface {
  int width = 0, height = 0, bpp = 32;
  int stride = 0;
  bool bottom_up = false;
  uint8_t *bits = nullptr;
  std::vector<RGBQUAD> colors;  // palette of 1/4/8-bit surfaces
  DWORD masks[3] = {0, 0, 0};   // 16/32-bit channel masks (red, green, blue)
  bool mono_ddb = false;        // a monochrome device bitmap: colour conversions use text/background colours

  uint8_t *row(int y) const { return bits + (ptrdiff_t)(bottom_up ? height - 1 - y : y) * stride; }
  uint32_t raw(int x, int y) const;
  void set_raw(int x, int y, uint32_t v) const;
  // n raw values of row y from x on (all inside the surface), read, written or set to one value.
  void read_span(int x, int y, int n, uint32_t *out) const;
  void write_span(int x, int y, int n, const uint32_t *in) const;
  void fill_span(int x, int y, int n, uint32_t v) const;
  COLORREF color_of(uint32_t raw) const;
  uint32_t raw_of(COLORREF c) const;
  uint32_t raw_mask() const { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1); }
  bool same_format(const Surface &o) const;
};

// Row stride of a DIB: rows are padded to 32 bits.
inline int dib_stride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }
// Row stride of a device bitmap: rows are padded to 16 bits.
inline int ddb_stride(int width, int bpp) { return ((width * bpp + 15) / 16) * 2; }

// Default colour tables: black/white, the 16 VGA colours, and the 256-colour halftone table.
std::vector<RGBQUAD> default_palette(int bpp);
void fill_default_masks(Surface &s);

struct Bitmap : Object {
  Bitmap() : Object(Kind::bitmap) {}
  ~Bitmap() override;
  Surface surf;
  bool dib = false;
  bool bitfields = false;
  uint8_t *storage = nullptr;  // calloc'd, so large untouched pages stay unmapped
  size_t storage_size = 0;
  SIZE dimension = {0, 0};
  uintptr_t resource = 0;  // the RT_BITMAP id it was loaded from, for recorded blits
};

struct Pen : Object {
  Pen() : Object(Kind::pen) {}
  DWORD style = PS_SOLID;  // full style word (type, cap, join, style)
  int width = 1;
  COLORREF color = 0;
  std::vector<DWORD> user_style;
  LOGBRUSH brush{BS_SOLID, 0, 0};
  bool ext = false;
  bool dc_pen = false;  // the stock DC pen: its colour is the DC's pen colour
  int line_style() const { return (int)(style & PS_STYLE_MASK); }
  bool geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
};

struct Brush : Object {
  Brush() : Object(Kind::brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<Bitmap> pattern;  // own copy of the pattern pixels
  ULONG_PTR lb_hatch = 0;
  bool dc_brush = false;
};

struct Palette : Object {
  Palette() : Object(Kind::palette) {}
  std::vector<PALETTEENTRY> entries;
};

// A region: disjoint rectangles in y-x bands, sorted by top then left.
struct Region : Object {
  Region() : Object(Kind::region) {}
  std::vector<RECT> rects;
  RECT box() const;
  int type() const { return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
  bool contains(int x, int y) const;
};
std::vector<RECT> combine_rects(const std::vector<RECT> &a, const std::vector<RECT> &b, int mode);
std::vector<RECT> polygon_rects(const std::vector<std::vector<POINT>> &polys, int fill_mode);

struct FontFace;  // opened FreeType face (fonts.cpp)
struct RealFont;  // a face at a device size (fonts.cpp)
struct Font : Object {
  Font() : Object(Kind::font) {}
  LOGFONTW lf{};
  std::shared_ptr<FontFace> face;
  // The last realisation, reused while the device size stays the same.
  std::shared_ptr<RealFont> realized;
  double realized_h = -1, realized_w = -1, realized_angle = 0;
  int realized_dpi = 0;
  const void *realized_device = nullptr;  // the device whose faces it was realised among
};

std::shared_ptr<Font> make_font(const LOGFONTW &lf);

struct Icon : Object {
  Icon() : Object(Kind::icon) {}
  ICONINFO info{};
  std::shared_ptr<Bitmap> mask, color;
};

struct DPoint {
  double x, y;
};

// A path in device coordinates (floating point), as the path calls record it.
struct PathPoint {
  double x, y;
  BYTE type;
};

struct DcState {
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  std::shared_ptr<Bitmap> bitmap;
  std::shared_ptr<Palette> palette;
  bool palette_background = false;  // selected to realise as a background palette
  COLORREF text_color = RGB(0, 0, 0), bk_color = RGB(255, 255, 255);
  COLORREF dc_brush_color = RGB(255, 255, 255), dc_pen_color = RGB(0, 0, 0);
  int bk_mode = OPAQUE, rop2 = R2_COPYPEN, fill_mode = ALTERNATE, stretch_mode = BLACKONWHITE;
  UINT text_align = TA_LEFT | TA_TOP;
  int char_extra = 0;
  DWORD mapper_flags = 0, layout = 0;
  // With LAYOUT_RTL, x runs from this device width leftwards: the surface's width when the layout was set or
  // a bitmap selected.
  int layout_width = 0;
  int map_mode = MM_TEXT, graphics_mode = GM_COMPATIBLE;
  POINT window_org{0, 0}, viewport_org{0, 0};
  SIZE window_ext{1, 1}, viewport_ext{1, 1};
  XFORM world{1, 0, 0, 1, 0, 0};
  POINT brush_org{0, 0};
  POINT cur{0, 0};  // current position, logical
  std::optional<std::vector<RECT>> clip;  // device coordinates; none = whole surface
  // Path under construction or closed, device coordinates.
  bool path_open = false, path_closed = false;
  std::vector<PathPoint> path;
};

enum class DcKind { memory, display, window, info };

struct Dc : Object {
  Dc() : Object(Kind::dc) {}
  DcKind dc_kind = DcKind::memory;
  DcState st;
  std::vector<DcState> saved;
  int dpi = 96;
  int horz_res = 0, vert_res = 0;  // device size in pixels when there is no bitmap to say
  bool recording = false;
  std::vector<RecordedCall> calls;
  std::shared_ptr<Bitmap> own_surface;  // window/display DCs draw into this
  std::shared_ptr<DeviceOutput> device;  // a printer's DC: drawing goes to its device, not into pixels
};

// ---- Handle table ----------------------------------------------------------------------------------------
std::recursive_mutex &lock();
HGDIOBJ add_object(std::shared_ptr<Object> obj);
std::shared_ptr<Object> find_object(HGDIOBJ h);
template <class T>
std::shared_ptr<T> find(HGDIOBJ h, Kind k) {
  auto o = find_object(h);
  if (!o || o->kind != k) return nullptr;
  return std::static_pointer_cast<T>(o);
}
std::shared_ptr<Dc> find_dc(HDC h);
HGDIOBJ handle_of(const Object *obj);
void release_selection(const std::shared_ptr<Object> &o);
void retain_selection(const std::shared_ptr<Object> &o);
std::shared_ptr<Bitmap> default_mono_bitmap();
std::shared_ptr<Object> stock(int index);

// An affine matrix in XFORM's row-vector convention, in double precision.
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  DPoint apply(double x, double y) const { return DPoint{x * m11 + y * m21 + dx, x * m12 + y * m22 + dy}; }
  bool rotates() const { return m12 != 0 || m21 != 0; }
};
Matrix multiply(const Matrix &a, const Matrix &b);  // a first, then b
bool invert(const Matrix &m, Matrix &out);
// The logical-to-device matrix: world transform (advanced mode) then window-to-viewport.
Matrix device_matrix(const DcState &s);
DPoint to_device(const DcState &s, double x, double y);
POINT to_device_pt(const DcState &s, int x, int y);
// LAYOUT_RTL: logical x grows to the left. Areas map exactly (x to width - x); a pixel addressed by one
// point (SetPixel, the thin line's pixels) is the one left of that edge.
inline bool mirrored(const DcState &s) { return (s.layout & LAYOUT_RTL) != 0; }
POINT to_device_pixel(const DcState &s, int x, int y);
// Whether a bitmap drawn on the DC keeps its own orientation: not mirrored, or asked not to be.
bool keeps_bitmap_orientation(const DcState &s, DWORD rop);
double scale_x(const DcState &s);
double scale_y(const DcState &s);
int round_half_up(double v);
void reset_mapping_for_mode(Dc &dc, int mode);
// Device-space size of the DC's drawing surface.
SIZE surface_size(const Dc &dc);
Surface *target(Dc &dc);

// ---- Bitmaps ---------------------------------------------------------------------------------------------
std::shared_ptr<Bitmap> make_bitmap(int w, int h, int bpp, bool dib, bool bottom_up);
// A bitmap of its own with the same format and pixels (top-down storage).
std::shared_ptr<Bitmap> copy_bitmap(const Bitmap &src);
std::shared_ptr<Bitmap> copy_surface(const Surface &src, bool dib);
// Reads a packed DIB (header, colour table, bits) into a surface view that points at the caller's bits.
bool dib_view(const BITMAPINFO *bmi, UINT usage, const void *bits, const Dc *dc, Surface &out);
size_t color_table_entries(const BITMAPINFOHEADER &h);
// Bytes between the header of a packed DIB and its bits.
size_t packed_table_bytes(const BITMAPINFOHEADER &h, UINT usage);

// ---- Raster primitives -----------------------------------------------------------------------------------
uint32_t rop3_apply(uint8_t code, uint32_t p, uint32_t s, uint32_t d);
uint32_t rop2_apply(int rop2, uint32_t p, uint32_t d);
// The visible device rectangles of the DC: its clip region intersected with the surface.
std::vector<RECT> visible_rects(Dc &dc);
RECT intersect(const RECT &a, const RECT &b);
bool empty(const RECT &r);
// Raw values of one surface as raw values of another, through their colours (or, to a monochrome bitmap, 1
// for the background colour and 0 for any other), each value converted once: a surface of up to 8 bits has
// at most 256 of them.
class RawConverter {
 public:
  RawConverter() = default;
  RawConverter(const Surface *src, const Surface *dst, bool to_mono = false, COLORREF mono_bk = 0);
  uint32_t operator()(uint32_t v) { return v < known_.size() && known_[v] ? table_[v] : slow(v); }

 private:
  uint32_t slow(uint32_t v);
  uint32_t convert(uint32_t v) const;
  const Surface *src_ = nullptr, *dst_ = nullptr;
  bool to_mono_ = false;
  COLORREF bk_ = 0;
  std::vector<uint32_t> table_;  // sources of up to 8 bits, by value
  std::vector<uint8_t> known_;
  std::unordered_map<uint32_t, uint32_t> cache_;  // wider sources
  bool have_last_ = false;
  uint32_t last_in_ = 0, last_out_ = 0;
};

// A brush as the pixels it paints: solid, hatched (with background per bk mode) or a pattern.
struct BrushPaint {
  bool null = false;
  bool solid = true;
  uint32_t raw = 0;
  const Surface *dst = nullptr;
  std::shared_ptr<Brush> brush;
  uint32_t fg_raw = 0, bg_raw = 0;
  bool bg_transparent = false;
  POINT org{0, 0};
  mutable RawConverter pattern_colors;  // a colour pattern's values as the destination's
  // false when the pixel is left alone (a transparent hatch background)
  bool at(int x, int y, uint32_t &raw_out) const;
  // Whether every pixel is painted (all but a transparent hatch background).
  bool opaque() const { return solid || brush->style != BS_HATCHED || !bg_transparent; }
  // at() for the n pixels of row y from x0 on: values, and whether each is painted.
  void row(int x0, int y, int n, uint32_t *raw_out, uint8_t *painted) const;
};
BrushPaint brush_paint(Dc &dc, const std::shared_ptr<Brush> &b);
COLORREF resolve_color(Dc &dc, COLORREF c);
// A coverage mask: bits set where a shape covers a device pixel.
struct Mask {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<uint8_t> a;
  bool at(int x, int y) const {
    x -= x0;
    y -= y0;
    return x >= 0 && y >= 0 && x < w && y < h && a[(size_t)y * w + x];
  }
  void set(int x, int y) {
    x -= x0;
    y -= y0;
    if (x >= 0 && y >= 0 && x < w && y < h) a[(size_t)y * w + x] = 1;
  }
};
Mask make_mask(const RECT &bounds);
// Paints the masked pixels through the clip with the brush and the DC's binary raster operation.
void paint_mask(Dc &dc, const Mask &m, const BrushPaint &paint, bool use_rop2 = true);
// Shapes into masks (device coordinates). Figures: each a list of points, closed or not.
struct Figure {
  std::vector<DPoint> pts;
  bool closed = false;
};
Mask fill_mask(Dc &dc, const std::vector<Figure> &figs, int fill_mode);
Mask stroke_mask(Dc &dc, const std::vector<Figure> &figs, const Pen &pen, double width);
// Cosmetic one-pixel lines, Bresenham with the last point left out, styled.
void draw_thin_lines(Dc &dc, const std::vector<Figure> &figs, const Pen &pen);
void stroke_figures(Dc &dc, const std::vector<Figure> &figs);
void fill_figures(Dc &dc, const std::vector<Figure> &figs, int fill_mode);
std::vector<DPoint> flatten_bezier(DPoint p0, DPoint p1, DPoint p2, DPoint p3);
std::shared_ptr<Pen> current_pen(Dc &dc);
std::shared_ptr<Brush> current_brush(Dc &dc);
double pen_device_width(Dc &dc, const Pen &pen);
void fill_device_rect(Dc &dc, const RECT &r, const std::shared_ptr<Brush> &b, bool use_rop2 = false);
void fill_device_rect_color(Dc &dc, const RECT &r, COLORREF c);

// Whether a hatch style paints the pixel at (x, y) of its 8x8 cell.
bool hatch_on(int style, int x, int y);

// ---- Drawing handed to a device (device.cpp) ----------------------------------------------------------------
// Each is called in place of painting pixels when the DC has a device.
BOOL device_path(Dc &dc, const std::vector<PathPoint> &points, bool stroke, bool fill);
BOOL device_blit(Dc &dc, const RECT &dst, const DeviceImage *src, DWORD rop, const std::shared_ptr<Brush> &brush);
DeviceClip device_clip(Dc &dc);
struct RealFont;
std::shared_ptr<const DeviceFont> device_font(const std::shared_ptr<RealFont> &rf);

// ---- The display (display.cpp) ----------------------------------------------------------------------------
inline constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
// Its colour depth: 32, or 8 for a palette display.
int display_bpp();
// The 256 colours of the system palette.
std::vector<RGBQUAD> system_palette();
// Puts a logical palette's colours into the system palette (foreground: every free entry is the palette's;
// background: only entries no palette holds); the number of entries it took.
UINT realize_into_system(const Palette &palette, bool background);

// ---- Recording -------------------------------------------------------------------------------------------
void record(Dc &dc, const char *name, std::initializer_list<long long> args, std::u16string text = {});
// A blit from `source` (a DC handle or NULL): recorded with the resource id of the bitmap selected there.
void record_blit(Dc &dc, const char *name, std::initializer_list<long long> args, HDC source);
#define QV_GDI_DC(h, fail)                  \
  auto dcp = ::qv::gdi::find_dc(h);         \
  if (!dcp) {                               \
    SetLastError(ERROR_INVALID_HANDLE);     \
    return fail;                            \
  }                                         \
  ::qv::gdi::Dc &dc = *dcp;                 \
  (void)dc;                                 \
  std::lock_guard<std::recursive_mutex> guard_(::qv::gdi::lock())

}  // namespace qv::gdi
