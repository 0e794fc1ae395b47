// Block transfers: BitBlt, StretchBlt, PatBlt and the DIB-to-device calls, with every ROP3 code evaluated
// on raw destination pixel values, and Windows' monochrome/colour conversions.
#include <algorithm>
#include <climits>
#include <cmath>

#include "gdi/gdi_impl.h"

namespace qv::gdi {
namespace {

bool uses_source(uint8_t code) { return (((code >> 2) ^ code) & 0x33) != 0; }
bool uses_pattern(uint8_t code) { return (((code >> 4) ^ code) & 0x0F) != 0; }

struct Source {
  const Surface *surf = nullptr;
  // Source rectangle in surface pixels; width/height may be negative (mirrored).
  double x = 0, y = 0, w = 0, h = 0;
  COLORREF bk = RGB(255, 255, 255);  // the source DC's background colour, for colour-to-mono
};

// Turns source pixel values into destination pixel values.
class Converter {
 public:
  Converter(const Surface &src, const Surface &dst, Dc &dst_dc, COLORREF src_bk)
      : same_(src.same_format(dst) && src.mono_ddb == dst.mono_ddb) {
    if (src.mono_ddb && !dst.mono_ddb) {
      // Monochrome to colour: 0 bits take the text colour, 1 bits the background colour.
      mono_[0] = dst.raw_of(resolve_color(dst_dc, dst_dc.st.text_color));
      mono_[1] = dst.raw_of(resolve_color(dst_dc, dst_dc.st.bk_color));
      mono_src_ = true;
    }
    // Colour to monochrome: the source's background colour becomes 1, every other colour 0.
    colors_ = RawConverter(&src, &dst, dst.mono_ddb && !src.mono_ddb, src_bk & 0xFFFFFF);
  }
  bool identity() const { return same_; }
  uint32_t operator()(uint32_t v) {
    if (same_) return v;
    if (mono_src_) return mono_[v & 1];
    return colors_(v);
  }

 private:
  bool same_;
  bool mono_src_ = false;
  uint32_t mono_[2] = {0, 0};
  RawConverter colors_;
};

bool shares_memory(const Surface &a, const Surface &b) {
  if (!a.bits || !b.bits) return false;
  const uint8_t *a0 = a.bits, *a1 = a.bits + (size_t)a.stride * (size_t)a.height;
  const uint8_t *b0 = b.bits, *b1 = b.bits + (size_t)b.stride * (size_t)b.height;
  return a0 < b1 && b0 < a1;
}

// One axis of the source block a destination pixel covers (HALFTONE): the source pixels it touches and the
// part of each inside it, so a one-pixel line keeps its weight wherever it falls.
struct BoxAxis {
  int first = 0, last = 0;
  std::vector<double> parts;
};

BoxAxis box_axis(double a, double b, int size) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  BoxAxis ax;
  ax.first = std::clamp((int)std::floor(lo), 0, size - 1);
  ax.last = std::clamp((int)std::ceil(hi) - 1, ax.first, size - 1);
  for (int i = ax.first; i <= ax.last; ++i) {
    const double w = std::min(hi, i + 1.0) - std::max(lo, double(i));
    ax.parts.push_back(w > 0 ? w : 0.0);
  }
  return ax;
}

// The source's pixels as colours, each row converted once when first read; `live` reads every pixel afresh
// (a source the blit itself writes into). Only the rows under the current destination row are kept, so a
// page-sized source costs a few rows of memory, not a second copy of itself.
class SourceColors {
 public:
  SourceColors(const Surface &s, bool live) : s_(s), live_(live) {
    if (!live) rows_.resize((size_t)s.height);
  }
  // Drops the rows outside first..last.
  void keep(int first, int last) {
    if (live_) return;
    std::erase_if(held_, [&](int y) {
      if (y >= first && y <= last) return false;
      std::vector<COLORREF>().swap(rows_[(size_t)y]);
      return true;
    });
  }
  COLORREF at(int x, int y) {
    if (live_) return s_.color_of(s_.raw(x, y));
    std::vector<COLORREF> &row = rows_[(size_t)y];
    if (row.empty()) {
      held_.push_back(y);
      std::vector<uint32_t> raw((size_t)s_.width);
      s_.read_span(0, y, s_.width, raw.data());
      row.resize(raw.size());
      for (size_t i = 0; i < raw.size(); ++i) row[i] = i > 0 && raw[i] == raw[i - 1] ? row[i - 1] : s_.color_of(raw[i]);
    }
    return row[(size_t)x];
  }

 private:
  const Surface &s_;
  bool live_;
  std::vector<std::vector<COLORREF>> rows_;
  std::vector<int> held_;  // the rows converted and not yet dropped
};

// Average colour of the block, each source pixel weighted by the part of it inside.
COLORREF box_average(const BoxAxis &xs, const BoxAxis &ys, SourceColors &colors) {
  double r = 0, g = 0, b = 0, n = 0;
  for (int y = ys.first; y <= ys.last; ++y) {
    const double wy = ys.parts[(size_t)(y - ys.first)];
    for (int x = xs.first; x <= xs.last; ++x) {
      const double w = wy * xs.parts[(size_t)(x - xs.first)];
      if (w <= 0) continue;
      COLORREF c = colors.at(x, y);
      r += w * GetRValue(c);
      g += w * GetGValue(c);
      b += w * GetBValue(c);
      n += w;
    }
  }
  if (n <= 0) return colors.at(xs.first, ys.first);
  return RGB(int(r / n + 0.5), int(g / n + 0.5), int(b / n + 0.5));
}

// The source pixels a blit reads, as one image laid out the way it lands on the ordered destination.
DeviceImage source_image(const Source &src, bool flip_x, bool flip_y, COLORREF text, COLORREF bk) {
  DeviceImage img;
  const Surface &s = *src.surf;
  int x0 = (int)std::floor(std::min(src.x, src.x + src.w)), x1 = (int)std::ceil(std::max(src.x, src.x + src.w));
  int y0 = (int)std::floor(std::min(src.y, src.y + src.h)), y1 = (int)std::ceil(std::max(src.y, src.y + src.h));
  img.width = std::max(0, x1 - x0);
  img.height = std::max(0, y1 - y0);
  img.pixels.reserve((size_t)img.width * (size_t)img.height);
  for (int row = 0; row < img.height; ++row)
    for (int col = 0; col < img.width; ++col) {
      int x = flip_x ? x1 - 1 - col : x0 + col, y = flip_y ? y1 - 1 - row : y0 + row;
      COLORREF c = RGB(255, 255, 255);  // outside the source
      if (x >= 0 && y >= 0 && x < s.width && y < s.height) {
        uint32_t v = s.raw(x, y);
        c = s.mono_ddb ? (v ? bk : text) : s.color_of(v);
      }
      img.pixels.push_back((uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c));
    }
  return img;
}

// The source rectangle in the source's own format, when it is whole pixels inside the surface and lands
// unmirrored: a driver gets an indexed image as indices with its colour table, not grown to 32 bits.
void keep_source_format(DeviceImage &img, const Source &src, bool flipped, COLORREF text, COLORREF bk) {
  const Surface &s = *src.surf;
  int x0 = (int)src.x, y0 = (int)src.y, w = (int)src.w, h = (int)src.h;
  bool whole = x0 == src.x && y0 == src.y && w == src.w && h == src.h && w > 0 && h > 0;
  bool inside = x0 >= 0 && y0 >= 0 && x0 + w <= s.width && y0 + h <= s.height;
  bool known = s.bpp == 1 || s.bpp == 4 || s.bpp == 8 || s.bpp == 16 || s.bpp == 24 || s.bpp == 32;
  if (flipped || !whole || !inside || !known || !s.bits) return;
  img.bpp = s.bpp;
  img.bottom_up = s.bottom_up;
  img.stride = dib_stride(w, s.bpp);
  img.bits.assign((size_t)img.stride * (size_t)h, 0);
  for (int row = 0; row < h; ++row) {
    uint8_t *out = img.bits.data() + (size_t)(s.bottom_up ? h - 1 - row : row) * (size_t)img.stride;
    for (int col = 0; col < w; ++col) {
      uint32_t v = s.raw(x0 + col, y0 + row);
      if (s.bpp < 8) {
        int per = 8 / s.bpp, shift = 8 - s.bpp * (col % per + 1);
        out[col / per] = (uint8_t)(out[col / per] | (v << shift));
      } else {
        for (int b = 0; b < s.bpp / 8; ++b) out[col * (s.bpp / 8) + b] = (uint8_t)(v >> (8 * b));
      }
    }
  }
  auto rgb = [](COLORREF c) { return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c); };
  if (s.mono_ddb) {
    img.colors = {rgb(text), rgb(bk)};  // a monochrome bitmap's 0 bits take the text colour, 1 bits the background
  } else {
    for (const RGBQUAD &q : s.colors) img.colors.push_back(rgb(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)));
  }
  if (s.bpp <= 8) img.colors.resize(std::min<size_t>(img.colors.size(), (size_t)1 << s.bpp));
  std::copy(s.masks, s.masks + 3, img.masks);
}

BOOL blit_to_device(Dc &dc, RECT dst, const Source *src, DWORD rop) {
  if (!src) return device_blit(dc, dst, nullptr, rop, dc.st.brush);
  bool flip_x = (src->w < 0) != (dst.right < dst.left), flip_y = (src->h < 0) != (dst.bottom < dst.top);
  COLORREF text = resolve_color(dc, dc.st.text_color), bk = resolve_color(dc, dc.st.bk_color);
  DeviceImage img = source_image(*src, flip_x, flip_y, text, bk);
  if (img.width == 0 || img.height == 0) return TRUE;
  keep_source_format(img, *src, flip_x || flip_y, text, bk);
  return device_blit(dc, dst, &img, rop, dc.st.brush);
}

// dst: device rectangle (width/height may be negative for mirroring).
BOOL blit(Dc &dc, RECT dst, const Source *src, DWORD rop) {
  if (dc.device) {
    bool need_src = uses_source((uint8_t)(rop >> 16));
    if (need_src && (!src || !src->surf)) return FALSE;
    return blit_to_device(dc, dst, need_src ? src : nullptr, rop);
  }
  Surface *d = target(dc);
  if (!d) return TRUE;
  uint8_t code = (uint8_t)((rop >> 16) & 0xFF);
  bool need_src = uses_source(code), need_pat = uses_pattern(code);
  if (need_src && (!src || !src->surf)) return FALSE;
  double dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  if (dw == 0 || dh == 0) return TRUE;
  RECT box{std::min(dst.left, dst.right), std::min(dst.top, dst.bottom), std::max(dst.left, dst.right),
           std::max(dst.top, dst.bottom)};
  BrushPaint pat = need_pat ? brush_paint(dc, dc.st.brush) : BrushPaint{};
  if (need_pat && pat.null) return TRUE;  // a null brush paints nothing
  std::optional<Converter> conv;
  if (need_src) conv.emplace(*src->surf, *d, dc, src->bk);
  const Surface *ss = need_src ? src->surf : nullptr;
  // HALFTONE averages the source block under each pixel when it shrinks.
  const bool average = need_src && dc.st.stretch_mode == HALFTONE &&
                       (std::fabs(src->w) > std::fabs(dw) || std::fabs(src->h) > std::fabs(dh));
  const double hx = average ? std::fabs(src->w / dw) / 2 : 0, hy = average ? std::fabs(src->h / dh) / 2 : 0;
  // A source in the destination's own memory (a DIB section's bits handed back to it) is read pixel by pixel
  // after each write, as a later pixel may read what an earlier one wrote.
  const bool direct = need_src && shares_memory(*ss, *d);
  const bool reads_dst = ((code >> 1) ^ code) & 0x55;
  uint32_t keep = d->raw_mask();
  std::optional<SourceColors> colors;
  if (average) colors.emplace(*ss, direct);
  std::vector<BoxAxis> columns;
  std::vector<double> sxf;
  std::vector<int> sx;
  std::vector<uint32_t> row, srow, prow;
  std::vector<uint8_t> painted;
  COLORREF last_avg = CLR_INVALID;
  uint32_t last_avg_raw = 0;
  for (const RECT &vis : visible_rects(dc)) {
    RECT r = intersect(vis, box);
    if (empty(r)) continue;
    const int n = r.right - r.left;
    // Where each column's centre falls in the source, and the source columns the rows read.
    int lo = INT_MAX, hi = INT_MIN;
    bool all_in = true, contiguous = true;
    if (need_src) {
      sxf.resize((size_t)n);
      sx.resize((size_t)n);
      for (int i = 0; i < n; ++i) {
        double fx = ((r.left + i + 0.5) - dst.left) / dw;
        sxf[(size_t)i] = src->x + fx * src->w;
        int c = (int)std::floor(sxf[(size_t)i]);
        sx[(size_t)i] = c;
        if (c < 0 || c >= ss->width) {
          all_in = false;
          continue;
        }
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        if (i > 0 && c != sx[(size_t)i - 1] + 1) contiguous = false;
      }
      if (average) {
        columns.clear();
        for (int i = 0; i < n; ++i)
          columns.push_back(box_axis(sxf[(size_t)i] - hx, sxf[(size_t)i] + hx, ss->width));
      }
    }
    row.resize((size_t)n);
    for (int y = r.top; y < r.bottom; ++y) {
      double syf = 0;
      int sy = 0;
      bool row_in = true;
      if (need_src) {
        double fy = ((y + 0.5) - dst.top) / dh;
        syf = src->y + fy * src->h;
        sy = (int)std::floor(syf);
        row_in = sy >= 0 && sy < ss->height;
        if (!average && (!row_in || lo > hi)) continue;  // no pixel of the row has a source
      }
      const BoxAxis rows = average ? box_axis(syf - hy, syf + hy, ss->height) : BoxAxis{};
      if (average) colors->keep(rows.first, rows.last);
      if (direct) {
        for (int i = 0; i < n; ++i) {
          const int x = r.left + i;
          uint32_t sv = 0, p = 0;
          if (need_src) {
            if (average) {
              sv = d->raw_of(box_average(columns[(size_t)i], rows, *colors));
            } else {
              if (sx[(size_t)i] < 0 || sx[(size_t)i] >= ss->width) continue;
              sv = (*conv)(ss->raw(sx[(size_t)i], sy));
            }
          }
          if (need_pat && !pat.at(x, y, p)) continue;
          d->set_raw(x, y, rop3_apply(code, p, sv, d->raw(x, y)) & keep);
        }
        continue;
      }
      if (need_src && !average) {
        srow.resize((size_t)(hi - lo + 1));
        ss->read_span(lo, sy, hi - lo + 1, srow.data());
        if (code == 0xCC && all_in) {
          // A plain copy: the source values as they are, or converted.
          if (contiguous && conv->identity()) {
            d->write_span(r.left, y, n, srow.data() + (sx[0] - lo));
            continue;
          }
          for (int i = 0; i < n; ++i) row[(size_t)i] = (*conv)(srow[(size_t)(sx[(size_t)i] - lo)]) & keep;
          d->write_span(r.left, y, n, row.data());
          continue;
        }
      }
      if (reads_dst || !all_in || need_pat || average) d->read_span(r.left, y, n, row.data());
      if (need_pat) {
        prow.resize((size_t)n);
        painted.resize((size_t)n);
        pat.row(r.left, y, n, prow.data(), painted.data());
      }
      for (int i = 0; i < n; ++i) {
        uint32_t sv = 0, p = 0;
        if (need_src) {
          if (average) {
            COLORREF c = box_average(columns[(size_t)i], rows, *colors);
            if (c != last_avg) {
              last_avg = c;
              last_avg_raw = d->raw_of(c);
            }
            sv = last_avg_raw;
          } else {
            if (sx[(size_t)i] < 0 || sx[(size_t)i] >= ss->width) continue;
            sv = (*conv)(srow[(size_t)(sx[(size_t)i] - lo)]);
          }
        }
        if (need_pat) {
          if (!painted[(size_t)i]) continue;
          p = prow[(size_t)i];
        }
        row[(size_t)i] = rop3_apply(code, p, sv, row[(size_t)i]) & keep;
      }
      d->write_span(r.left, y, n, row.data());
    }
  }
  return TRUE;
}

RECT device_box(Dc &dc, int x, int y, int w, int h) {
  POINT a = to_device_pt(dc.st, x, y), b = to_device_pt(dc.st, x + w, y + h);
  return RECT{a.x, a.y, b.x, b.y};
}

// A destination box for an image: a mirrored DC mirrors the image too, unless the call or the layout keeps
// its orientation (the box then only moves).
RECT image_box(Dc &dc, int x, int y, int w, int h, DWORD rop) {
  RECT r = device_box(dc, x, y, w, h);
  if (mirrored(dc.st) && keeps_bitmap_orientation(dc.st, rop)) std::swap(r.left, r.right);
  return r;
}

// A DIB's source rectangle: bottom-up DIBs count ySrc from their last (bottom) row.
void dib_source(Source &src, const Surface &view, int xs, int ys, int w, int h) {
  src.surf = &view;
  src.x = xs;
  src.w = w;
  if (view.bottom_up) {
    src.y = view.height - ys - h;
  } else {
    src.y = ys;
  }
  src.h = h;
}

}  // namespace

}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "PatBlt", {x, y, w, h, (long long)rop});
  if (uses_source((uint8_t)(rop >> 16))) return FALSE;
  return blit(dc, device_box(dc, x, y, w, h), nullptr, rop);
}

QVAPI BOOL WINAPI StretchBlt(HDC hdc, int xd, int yd, int wd, int hd, HDC hsrc, int xs, int ys, int ws, int hs,
                             DWORD rop) {
  QV_GDI_DC(hdc, FALSE);
  record_blit(dc, "StretchBlt", {xd, yd, wd, hd, xs, ys, ws, hs, (long long)rop}, hsrc);
  uint8_t code = (uint8_t)(rop >> 16);
  if (!uses_source(code)) return blit(dc, device_box(dc, xd, yd, wd, hd), nullptr, rop);
  auto sdc = find_dc(hsrc);
  if (!sdc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Surface *ss = target(*sdc);
  if (!ss) return FALSE;
  RECT sr = device_box(*sdc, xs, ys, ws, hs);
  Source src;
  src.surf = ss;
  src.x = sr.left;
  src.y = sr.top;
  src.w = sr.right - sr.left;
  src.h = sr.bottom - sr.top;
  src.bk = resolve_color(*sdc, sdc->st.bk_color);
  // Copying a surface onto itself: work from a snapshot so overlapping moves read the old pixels.
  std::shared_ptr<Bitmap> snapshot;
  if (ss == target(dc)) {
    snapshot = copy_surface(*ss, true);
    if (!snapshot) return FALSE;
    src.surf = &snapshot->surf;
  }
  return blit(dc, image_box(dc, xd, yd, wd, hd, rop), &src, rop);
}

QVAPI BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hsrc, int x1, int y1, DWORD rop) {
  auto dc = find_dc(hdc);
  if (dc) {
    std::lock_guard g(lock());
    record_blit(*dc, "BitBlt", {x, y, cx, cy, x1, y1, (long long)rop}, hsrc);
    bool was = dc->recording;
    dc->recording = false;  // recorded as BitBlt, not as the StretchBlt it becomes
    BOOL ok = StretchBlt(hdc, x, y, cx, cy, hsrc, x1, y1, cx, cy, rop);
    dc->recording = was;
    return ok;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

QVAPI int WINAPI StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                               const void *bits, const BITMAPINFO *bmi, UINT usage, DWORD rop) {
  QV_GDI_DC(hdc, 0);
  Surface view;
  if (!bits || !dib_view(bmi, usage, bits, &dc, view)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  record(dc, "StretchDIBits", {xd, yd, wd, hd, xs, ys, ws, hs, (long long)rop});
  Source src;
  dib_source(src, view, xs, ys, ws, hs);
  if (!blit(dc, image_box(dc, xd, yd, wd, hd, rop), &src, rop)) return 0;
  return view.height;
}

QVAPI int WINAPI SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT start,
                                   UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage) {
  QV_GDI_DC(hdc, 0);
  Surface full;
  if (!bits || !dib_view(bmi, usage, bits, &dc, full)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  record(dc, "SetDIBitsToDevice", {xd, yd, (long long)w, (long long)h, xs, ys, (long long)start, (long long)lines});
  if (start >= (UINT)full.height || lines == 0) return 0;
  if (lines > (UINT)full.height - start) lines = (UINT)full.height - start;
  // The buffer holds only scan lines start .. start+lines-1; give them their place in the whole image.
  Surface part = full;
  part.height = (int)lines;
  int row_offset = full.bottom_up ? full.height - (int)start - (int)lines : (int)start;
  Source src;
  dib_source(src, full, xs, ys, (int)w, (int)h);
  src.surf = &part;
  src.y -= row_offset;
  // Rows outside the lines given are left alone: blit skips source pixels outside the part.
  POINT a = to_device_pt(dc.st, xd, yd);
  // No scaling here, only the mirror: the image runs leftwards from a mirrored DC's point.
  RECT dst{a.x, a.y, mirrored(dc.st) ? a.x - (int)w : a.x + (int)w, a.y + (int)h};
  if (mirrored(dc.st) && keeps_bitmap_orientation(dc.st, 0)) std::swap(dst.left, dst.right);
  if (!blit(dc, dst, &src, SRCCOPY)) return 0;
  return (int)lines;
}
