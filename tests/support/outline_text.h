// Reads back text a page writes as filled glyph outlines. Each painted contour is matched against the font
// engine's own outlines of the printable ASCII characters in the fonts the page may use, each character's
// contours in their places relative to one another; the characters found go into lines by their baselines,
// left to right, with a space wherever the pen moved on by at least half a space's width.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pclxl_figures.h"

namespace outline_text {

struct Font {
  std::u16string face;
  LONG height;  // lfHeight, in page pixels
};

struct Line {
  long baseline;
  std::string text;
};

namespace detail {

using Point = std::array<long, 2>;

struct Contour {
  Point start;                // from the glyph's origin, y down
  std::vector<Point> points;  // every later point from the contour's start; a Bézier's three in a row
  std::vector<bool> curve;    // whether each point belongs to a Bézier
};

struct Glyph {
  char c = 0;
  long advance = 0;
  std::vector<Contour> contours;
};

inline long Pixels(const FIXED &f) {
  int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(f.value)) << 16 | f.fract);
  return static_cast<long>((int64_t{v} + 0x8000) >> 16);
}

inline long Advance(HDC dc, char16_t c) {
  ABC abc{};
  if (!GetCharABCWidthsW(dc, c, c, &abc)) return 0;
  return abc.abcA + static_cast<long>(abc.abcB) + abc.abcC;
}

inline std::vector<Glyph> GlyphsOf(HDC dc) {
  static const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  std::vector<Glyph> glyphs;
  for (char c = 33; c < 127; ++c) {
    GLYPHMETRICS gm{};
    DWORD size = GetGlyphOutlineW(dc, static_cast<UINT>(c), GGO_BEZIER, &gm, 0, nullptr, &identity);
    if (size == 0 || size == GDI_ERROR) continue;
    std::vector<BYTE> buffer(size);
    if (GetGlyphOutlineW(dc, static_cast<UINT>(c), GGO_BEZIER, &gm, size, buffer.data(), &identity) == GDI_ERROR)
      continue;
    Glyph g;
    g.c = c;
    g.advance = Advance(dc, static_cast<char16_t>(c));
    for (DWORD at = 0; at + sizeof(TTPOLYGONHEADER) <= size;) {
      TTPOLYGONHEADER h;
      std::memcpy(&h, buffer.data() + at, sizeof h);
      if (h.cb < sizeof h || at + h.cb > size) break;
      Contour contour;
      contour.start = {Pixels(h.pfxStart.x), -Pixels(h.pfxStart.y)};
      for (DWORD p = at + sizeof h; p + 4 <= at + h.cb;) {
        WORD type = 0, count = 0;
        std::memcpy(&type, buffer.data() + p, 2);
        std::memcpy(&count, buffer.data() + p + 2, 2);
        for (WORD i = 0; i < count; ++i) {
          POINTFX fx;
          std::memcpy(&fx, buffer.data() + p + 4 + i * sizeof fx, sizeof fx);
          contour.points.push_back({Pixels(fx.x) - contour.start[0], -Pixels(fx.y) - contour.start[1]});
          contour.curve.push_back(type != TT_PRIM_LINE);
        }
        p += 4 + DWORD{count} * sizeof(POINTFX);
      }
      g.contours.push_back(std::move(contour));
      at += h.cb;
    }
    if (!g.contours.empty()) glyphs.push_back(std::move(g));
  }
  return glyphs;
}

inline long Round(double v) { return std::lround(v); }

inline bool SameShape(const Contour &c, const qv::pclxl::SubPath &s) {
  std::vector<Point> points;
  std::vector<bool> curve;
  const Point start = {Round(s.start.x), Round(s.start.y)};
  for (const auto &seg : s.segments) {
    int n = seg.kind == qv::pclxl::Segment::Kind::Line ? 1 : 3;
    for (int i = 0; i < n; ++i) {
      points.push_back({Round(seg.p[i].x) - start[0], Round(seg.p[i].y) - start[1]});
      curve.push_back(n == 3);
    }
  }
  return points == c.points && curve == c.curve;
}

}  // namespace detail

// The lines of the outlined text in `figure`, top to bottom; a contour no character explains reads as '?'.
inline std::vector<Line> ReadLines(const qv::pclxl::Figure &figure, const std::vector<Font> &fonts) {
  using namespace detail;
  struct Candidate {
    Glyph glyph;
    long space;
  };
  std::vector<Candidate> candidates;
  HDC dc = GetDC(nullptr);
  for (const Font &f : fonts) {
    LOGFONTW lf{};
    lf.lfHeight = f.height;
    std::copy(f.face.begin(), f.face.begin() + std::min<size_t>(f.face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    long space = Advance(dc, u' ');
    for (Glyph &g : GlyphsOf(dc)) candidates.push_back({std::move(g), space});
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, dc);
  // The characters of more contours first, so a colon is not read as two full stops.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate &a, const Candidate &b) { return a.glyph.contours.size() > b.glyph.contours.size(); });

  struct Found {
    long x, baseline, advance, space;
    char c;
  };
  std::vector<Found> found;
  const auto &paths = figure.subpaths;
  for (size_t i = 0; i < paths.size();) {
    const Candidate *match = nullptr;
    for (const Candidate &cand : candidates) {
      const auto &cs = cand.glyph.contours;
      if (i + cs.size() > paths.size()) continue;
      bool same = true;
      for (size_t k = 0; k < cs.size() && same; ++k) {
        same = SameShape(cs[k], paths[i + k]) &&
               Round(paths[i + k].start.x) - Round(paths[i].start.x) == cs[k].start[0] - cs[0].start[0] &&
               Round(paths[i + k].start.y) - Round(paths[i].start.y) == cs[k].start[1] - cs[0].start[1];
      }
      if (same) {
        match = &cand;
        break;
      }
    }
    long x = Round(paths[i].start.x), y = Round(paths[i].start.y);
    if (match == nullptr) {
      found.push_back({x, y, 0, 0, '?'});
      ++i;
      continue;
    }
    const Contour &first = match->glyph.contours[0];
    found.push_back({x - first.start[0], y - first.start[1], match->glyph.advance, match->space, match->glyph.c});
    i += match->glyph.contours.size();
  }
  std::map<long, std::vector<Found>> rows;
  for (const Found &f : found) rows[f.baseline].push_back(f);
  std::vector<Line> lines;
  for (auto &[baseline, chars] : rows) {
    std::stable_sort(chars.begin(), chars.end(), [](const Found &a, const Found &b) { return a.x < b.x; });
    Line line{baseline, {}};
    for (size_t k = 0; k < chars.size(); ++k) {
      if (k > 0 && chars[k].x - (chars[k - 1].x + chars[k - 1].advance) >= chars[k - 1].space / 2) line.text += ' ';
      line.text += chars[k].c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace outline_text
