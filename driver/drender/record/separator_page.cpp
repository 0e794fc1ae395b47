// The outlines come from a screen DC: the page is drawn at the printer's resolution by making the font that
// many pixels high, so no transform is needed between the font engine's units and the page's.
#include "record/separator_page.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "settings_fixups.h"
#include "xl_graphics.h"
#include "xl_path.h"

namespace qv::render {
namespace {

constexpr LONG kFactLeft = 100;
enum SeparatorRow { kStartTitle, kEndTitle, kUserLabel, kHostLabel, kAccessLabel, kSheetLabel };

std::u16string RowText(const SeparatorTextRow &row) {
  return std::u16string(row.szText, std::find(std::begin(row.szText), std::end(row.szText), u'\0'));
}

// The row's face in the ANSI code page, as the model file keeps it.
std::u16string RowFace(const SeparatorTextRow &row) {
  WCHAR face[LF_FACESIZE] = {};
  int length = static_cast<int>(strnlen(row.szFace, sizeof row.szFace));
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, row.szFace, length, face, LF_FACESIZE - 1);
  return face;
}

// The row's size; a row without one keeps the built-in row's, so the page still has its text.
int RowPoints(const SeparatorTextRow &row, SeparatorRow which) {
  return row.nPointSize > 0 ? static_cast<int>(row.nPointSize) : static_cast<int>(BuiltInSeparatorTexts()[which].nPointSize);
}

// 16.16 fixed point to whole pixels, rounded.
LONG Pixels(const FIXED &f) {
  int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(f.value)) << 16 | f.fract);
  return static_cast<LONG>((int64_t{v} + 0x8000) >> 16);
}

int16_t Cut(LONG v) { return static_cast<int16_t>(std::clamp<LONG>(v, -32768, 32767)); }

// The installed TrueType face's own LOGFONT. A face the font engine only maps to another keeps the device's
// default font with the face's name in it, plain, so the engine's substitute draws the letters: the default
// font may be a Japanese face whose stand-in has no Latin letters at all.
LOGFONTW SeparatorLogFont(HDC dc, const LOGFONTW &default_font, const WCHAR *face) {
  LOGFONTW found{};
  if (IsFontAvailable(dc, face, 0, &found)) {
    found.lfUnderline = found.lfStrikeOut = found.lfCharSet = 0;
    return found;
  }
  LOGFONTW lf = default_font;
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  for (int i = 0; i < LF_FACESIZE - 1 && face[i] != 0; ++i) lf.lfFaceName[i] = face[i];
  lf.lfWidth = lf.lfWeight = 0;
  lf.lfItalic = lf.lfUnderline = lf.lfStrikeOut = lf.lfCharSet = 0;
  return lf;
}

// A font of the face `points` high at the page's resolution, selected into the screen DC; when the font
// engine refuses it, the default font's own face looked up the same way.
class SeparatorFont {
 public:
  SeparatorFont(HDC dc, const LOGFONTW &default_font, const std::u16string &face, int points, int resolution)
      : dc_(dc) {
    LOGFONTW lf = SeparatorLogFont(dc, default_font, face.c_str());
    lf.lfHeight = MulDiv(points, resolution, 72);
    font_ = CreateFontIndirectW(&lf);
    if (font_ == nullptr) {
      WCHAR own[LF_FACESIZE] = {};
      std::memcpy(own, default_font.lfFaceName, sizeof own - sizeof(WCHAR));
      lf = SeparatorLogFont(dc, default_font, own);
      lf.lfHeight = MulDiv(points, resolution, 72);
      font_ = CreateFontIndirectW(&lf);
    }
    if (font_ != nullptr) old_ = SelectObject(dc_, font_);
    height_ = lf.lfHeight;
  }
  ~SeparatorFont() {
    if (font_ == nullptr) return;
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  SeparatorFont(const SeparatorFont &) = delete;
  SeparatorFont &operator=(const SeparatorFont &) = delete;
  bool ok() const { return font_ != nullptr; }
  LONG height() const { return height_; }

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
  LONG height_ = 0;
};

bool MeasureTextWidth(HDC dc, const std::u16string &text, LONG *width) {
  LONG sum = 0;
  for (char16_t c : text) {
    ABC abc{};
    if (!GetCharABCWidthsW(dc, c, c, &abc)) return false;
    sum += abc.abcA + static_cast<LONG>(abc.abcB) + abc.abcC;
  }
  *width = sum;
  return true;
}

// The advance of one character; 0 when the font has none for it.
LONG Advance(HDC dc, char16_t c) {
  ABC abc{};
  if (!GetCharABCWidthsW(dc, c, c, &abc)) return 0;
  return abc.abcA + static_cast<LONG>(abc.abcB) + abc.abcC;
}

bool DrawGlyphOutline(XLWriterState &dev, HDC dc, char16_t c, LONG x, LONG baseline) {
  static const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  DWORD size = GetGlyphOutlineW(dc, c, GGO_BEZIER, &gm, 0, nullptr, &identity);
  if (size == GDI_ERROR) return false;
  if (size == 0) return true;  // a space: nothing to fill
  std::vector<BYTE> outline(size);
  if (GetGlyphOutlineW(dc, c, GGO_BEZIER, &gm, size, outline.data(), &identity) == GDI_ERROR) return false;
  return WriteGlyphOutlinePath(dev, outline.data(), size, x, baseline);
}

// The text's characters side by side from x, their baseline at `baseline`.
bool DrawStringOutlines(XLWriterState &dev, HDC dc, const std::u16string &text, LONG x, LONG baseline) {
  for (char16_t c : text) {
    if (!DrawGlyphOutline(dev, dc, c, x, baseline)) return false;
    x += Advance(dc, c);
  }
  return true;
}

// The font size at which every text fits in `room`, shrinking in proportion; 0 when none does.
int FitPoints(HDC dc, const LOGFONTW &default_font, const std::u16string &face, int points, int resolution,
              LONG room, const std::vector<std::u16string> &texts, LONG extra) {
  while (points > 0) {
    SeparatorFont font(dc, default_font, face, points, resolution);
    if (!font.ok()) return 0;
    LONG widest = 0;
    for (const std::u16string &t : texts) {
      LONG w = 0;
      if (!MeasureTextWidth(dc, t, &w)) return 0;
      widest = std::max(widest, w);
    }
    widest += extra;
    if (widest <= room) return points;
    int smaller = MulDiv(points, room, widest);
    points = smaller < points ? smaller : points - 1;
  }
  return 0;
}

}  // namespace

bool WriteGlyphOutlinePath(XLWriterState &dev, const BYTE *outline, DWORD length, LONG x, LONG baseline) {
  auto point = [&](const POINTFX &p) { return XLPoint{Cut(x + Pixels(p.x)), Cut(baseline - Pixels(p.y))}; };
  DWORD at = 0;
  while (at < length) {
    if (length - at < sizeof(TTPOLYGONHEADER)) return false;
    TTPOLYGONHEADER header;
    std::memcpy(&header, outline + at, sizeof header);
    if (header.dwType != TT_POLYGON_TYPE || header.cb < sizeof header || header.cb > length - at) return false;
    XLPoint start = point(header.pfxStart);
    XLSetCursor(dev, start.x, start.y);
    DWORD end = at + header.cb, curve_at = at + sizeof header;
    while (curve_at < end) {
      if (end - curve_at < 4) return false;
      WORD type = 0, count = 0;
      std::memcpy(&type, outline + curve_at, 2);
      std::memcpy(&count, outline + curve_at + 2, 2);
      DWORD bytes = 4 + DWORD{count} * sizeof(POINTFX);
      if (count == 0 || bytes > end - curve_at) return false;
      std::vector<XLPoint> points(count);
      for (WORD i = 0; i < count; ++i) {
        POINTFX p;
        std::memcpy(&p, outline + curve_at + 4 + i * sizeof(POINTFX), sizeof p);
        points[i] = point(p);
      }
      if (type == TT_PRIM_LINE) {
        XLLinePath(dev, points);
      } else if (type == TT_PRIM_CSPLINE && count % 3 == 0) {
        XLBezierPath(dev, points);
      } else {
        return false;
      }
      curve_at += bytes;
    }
    XLCloseSubPath(dev);
    at = end;
  }
  return true;
}

bool DrawSeparatorPage(XLWriterState &dev, const LOGFONTW &default_font, int resolution, int color_mode, LONG width,
                       LONG height, bool end_page, const SeparatorFacts &facts, const SeparatorTextTable &texts) {
  if (resolution <= 0 || width <= 0 || height <= 0) return false;
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return false;
  struct Release {
    HDC dc;
    ~Release() { ReleaseDC(nullptr, dc); }
  } release{dc};

  XLNewPath(dev);
  XLSetColorSpace(dev, color_mode == 1 ? 1 : 2, nullptr, 0);
  const uint8_t black[3] = {0, 0, 0};
  XLSetBrush(dev, std::span(black, color_mode == 1 ? 1 : 3), 0, 0, 0, 0, false);
  XLSetPen(dev, {}, true);
  XLSetFillMode(dev, 0);  // non-zero winding, as the outlines are made for

  const SeparatorRow title_row = end_page ? kEndTitle : kStartTitle;
  const std::u16string title = RowText(texts[title_row]), title_face = RowFace(texts[title_row]);
  int title_points =
      FitPoints(dc, default_font, title_face, RowPoints(texts[title_row], title_row), resolution, width, {title}, 0);
  if (title_points == 0) return false;
  {
    SeparatorFont font(dc, default_font, title_face, title_points, resolution);
    LONG w = 0;
    if (!font.ok() || !MeasureTextWidth(dc, title, &w)) return false;
    if (!DrawStringOutlines(dev, dc, title, (width - w) / 2, 2 * font.height())) return false;
  }

  // Labels, then the values in one column behind the widest label. A host or access-number line the model
  // leaves out, or the device settings give no value for, stays empty.
  const std::u16string labels[4] = {RowText(texts[kUserLabel]), RowText(texts[kHostLabel]),
                                    RowText(texts[kAccessLabel]), RowText(texts[kSheetLabel])};
  const std::string sheets = std::to_string(facts.sheets);
  const std::optional<std::u16string> values[4] = {facts.user, facts.host, facts.access,
                                                   std::u16string(sheets.begin(), sheets.end())};
  auto shown = [&](int i) { return values[i].has_value() && (i == 0 || !values[i]->empty()); };
  std::vector<std::u16string> measured;
  for (int i = 0; i < 4; ++i)
    if (shown(i)) measured.push_back(labels[i] + u" :" + *values[i]);
  measured.push_back(facts.printer);
  const std::u16string fact_face = RowFace(texts[kUserLabel]);
  int fact_points = FitPoints(dc, default_font, fact_face, RowPoints(texts[kUserLabel], kUserLabel), resolution,
                              width, measured, 100);
  if (fact_points == 0) return false;
  SeparatorFont font(dc, default_font, fact_face, fact_points, resolution);
  if (!font.ok()) return false;
  LONG line = font.height(), label_width = 0;
  for (int i = 0; i < 4; ++i) {
    LONG w = 0;
    if (!shown(i)) continue;
    if (!MeasureTextWidth(dc, labels[i], &w)) return false;
    label_width = std::max(label_width, w);
  }
  LONG top = height / 3;
  int lines = end_page ? 4 : 3;
  for (int i = 0; i < lines; ++i) {
    if (!shown(i)) continue;
    LONG baseline = top + i * line + line;
    if (!DrawStringOutlines(dev, dc, labels[i], kFactLeft, baseline)) return false;
    if (!DrawStringOutlines(dev, dc, u" :" + *values[i], kFactLeft + label_width, baseline)) return false;
  }
  if (!DrawStringOutlines(dev, dc, facts.printer, kFactLeft, height - 2 * line + line)) return false;
  XLPaintPath(dev);
  return true;
}

}  // namespace qv::render
