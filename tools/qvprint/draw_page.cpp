// One draw function per element. The style's pen, brush and font are made per element and selected only
// for its call, so nothing leaks into the next element.
#include "draw_page.h"

#include <cmath>
#include <string>
#include <vector>

#include "win_error.h"

namespace qvprint {
namespace {

// Millimetres on the paper to device pixels of the printable area.
struct DeviceSpace {
  // LOGPIXELSX and LOGPIXELSY count dots per inch, hence the division by 25.4: 600 dpi gives about
  // 23.62 dots per millimetre.
  double dots_x, dots_y;  // per millimetre
  int offset_x, offset_y;
  explicit DeviceSpace(HDC dc)
      : dots_x(GetDeviceCaps(dc, LOGPIXELSX) / 25.4), dots_y(GetDeviceCaps(dc, LOGPIXELSY) / 25.4),
        offset_x(GetDeviceCaps(dc, PHYSICALOFFSETX)), offset_y(GetDeviceCaps(dc, PHYSICALOFFSETY)) {}
  // Device coordinates start at the printable area's corner while the page measures from the
  // paper's edge, so the offset comes off: at 600 dpi with an offset of 100, 10 mm becomes 236 -
  // 100 = 136. A point inside the unprintable margin comes out negative.
  POINT point(PointMm p) const {
    return POINT{static_cast<LONG>(std::lround(p.x * dots_x)) - offset_x,
                 static_cast<LONG>(std::lround(p.y * dots_y)) - offset_y};
  }
  // Lengths are sizes, not positions, so they take no offset.
  int length_x(double mm) const { return static_cast<int>(std::lround(mm * dots_x)); }
  int length_y(double mm) const { return static_cast<int>(std::lround(mm * dots_y)); }
  std::vector<POINT> points(const std::vector<PointMm> &in) const {
    std::vector<POINT> out;
    for (PointMm p : in) out.push_back(point(p));
    return out;
  }
};

// A GDI object made for one element, selected while it lives.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object, bool owned) : dc_(dc), object_(object), owned_(owned) {
    previous_ = SelectObject(dc, object);
  }
  // The previous object goes back first, because GDI does not delete a pen or brush that is still
  // selected. Stock objects come with owned false and are left alone.
  ~Selected() {
    SelectObject(dc_, previous_);
    if (owned_) DeleteObject(object_);
  }
  // A copy would restore and delete a second time. pen_of and brush_of can still return by value,
  // since the result is built in place.
  Selected(const Selected &) = delete;
  Selected &operator=(const Selected &) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_, previous_;
  bool owned_;
};

// Without a colour the stock null pen suppresses the outline. The width is at least one pixel:
// 0.01 mm at 600 dpi rounds to 0 and becomes 1.
Selected pen_of(HDC dc, const DeviceSpace &ds, const Pen &pen) {
  if (!pen.colour) return Selected(dc, GetStockObject(NULL_PEN), false);
  return Selected(dc, CreatePen(PS_SOLID, std::max(1, ds.length_x(pen.width_mm)), *pen.colour), true);
}

Selected brush_of(HDC dc, const Colour &fill) {
  if (!fill) return Selected(dc, GetStockObject(NULL_BRUSH), false);
  return Selected(dc, CreateSolidBrush(*fill), true);
}

// std::visit picks the overload for the element's shape. Each returns true when it drew or had
// nothing to draw; false makes draw_page stop with an error.
struct Drawer {
  HDC dc;
  const DeviceSpace &ds;
  const Style &style;

  bool operator()(const Text &t) const {
    if (!style.text_colour || t.text.empty()) return true;
    const Font &f = style.font;
    // A negative height asks for the character height without internal leading. A point is 1/72
    // inch, so 12 pt at 600 dpi gives -100.
    int height = -static_cast<int>(std::lround(f.size_pt * GetDeviceCaps(dc, LOGPIXELSY) / 72.0));
    // A page's text is TrueType, which the driver prints by its settings; "device" asks for the printer's face.
    const int escapement = static_cast<int>(std::lround(f.angle_deg * 10));
    // Angles are in tenths of a degree, and passing the same value twice turns the glyphs together
    // with their baseline.
    HFONT font = CreateFontW(height, 0, escapement, escapement, f.bold ? FW_BOLD : FW_NORMAL, f.italic, FALSE, FALSE,
                             static_cast<BYTE>(f.char_set), f.device ? OUT_DEVICE_PRECIS : OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, f.face.c_str());
    Selected selected(dc, font, true);
    SetTextColor(dc, *style.text_colour);
    SetBkMode(dc, TRANSPARENT);
    // This makes t.at the left end of the baseline, not the text's top left corner.
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    POINT at = ds.point(t.at);
    return TextOutW(dc, at.x, at.y, t.text.c_str(), static_cast<int>(t.text.size()));
  }
  bool operator()(const Polyline &l) const {
    Selected pen = pen_of(dc, ds, style.pen);
    auto pts = ds.points(l.points);
    // The leading :: reaches the GDI function, which the shape type of the same name hides here.
    return !style.pen.colour || ::Polyline(dc, pts.data(), static_cast<int>(pts.size()));
  }
  bool operator()(const Rect &r) const {
    Selected pen = pen_of(dc, ds, style.pen);
    Selected brush = brush_of(dc, style.fill);
    POINT a = ds.point(r.at);
    // Adding a rounded size to the rounded corner keeps equal rectangles equal in pixels wherever
    // they stand.
    return Rectangle(dc, a.x, a.y, a.x + ds.length_x(r.width), a.y + ds.length_y(r.height));
  }
  bool operator()(const Polygon &p) const {
    Selected pen = pen_of(dc, ds, style.pen);
    Selected brush = brush_of(dc, style.fill);
    auto pts = ds.points(p.points);
    return ::Polygon(dc, pts.data(), static_cast<int>(pts.size()));
  }
  // A filled curve is a closed path; an unfilled one a plain PolyBezier.
  bool operator()(const Bezier &b) const {
    Selected pen = pen_of(dc, ds, style.pen);
    Selected brush = brush_of(dc, style.fill);
    auto pts = ds.points(b.points);
    if (!style.fill) return !style.pen.colour || PolyBezier(dc, pts.data(), static_cast<DWORD>(pts.size()));
    // PolyBezierTo starts at the current position, so the first point goes to MoveToEx and only
    // the rest are passed: four points leave three, one curve segment.
    bool ok = BeginPath(dc) && MoveToEx(dc, pts[0].x, pts[0].y, nullptr) &&
              PolyBezierTo(dc, pts.data() + 1, static_cast<DWORD>(pts.size() - 1)) && CloseFigure(dc) && EndPath(dc);
    return ok && (style.pen.colour ? StrokeAndFillPath(dc) : FillPath(dc));
  }
  bool operator()(const Picture &p) const {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = p.image.width;
    // A positive height means the rows run bottom up. Rows are also padded to four bytes, so a 3
    // pixel wide image needs 12 bytes a row, not 9.
    bmi.bmiHeader.biHeight = p.image.height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    POINT a = ds.point(p.place.at);
    return StretchDIBits(dc, a.x, a.y, ds.length_x(p.place.width), ds.length_y(p.place.height), 0, 0, p.image.width,
                         p.image.height, p.image.bgr.data(), &bmi, DIB_RGB_COLORS, SRCCOPY) != 0;
  }
};

// The names must stay in the order of the shape variant's alternatives, because its index selects
// them.
const char *element_name(const Element &e) {
  constexpr const char *kNames[] = {"text", "line", "rect", "polygon", "bezier", "image"};
  return kNames[e.shape.index()];
}

}  // namespace

// Elements are drawn in list order, so later ones cover earlier ones. The first failure ends the
// page with what came before already drawn; the message counts elements from 1.
Result<bool> draw_page(HDC dc, const Page &page) {
  DeviceSpace ds(dc);
  for (size_t i = 0; i < page.elements.size(); ++i) {
    const Element &e = page.elements[i];
    if (!std::visit(Drawer{dc, ds, e.style}, e.shape))
      return Failure{win_error(std::string("drawing the ") + element_name(e) + " (element " + std::to_string(i + 1) +
                               " of the page)")};
  }
  return true;
}

}  // namespace qvprint
