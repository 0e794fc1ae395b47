// Text output and layout: alignment, extents, opaque and clipped output, rotation, and DrawTextW.
#include <vector>

#include "gdi_fixture.h"

namespace {

using gditest::Canvas;
using gditest::Gdi;

RECT ink_box(const Canvas &c) {
  RECT r{c.width, c.height, -1, -1};
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.at(x, y) != RGB(255, 255, 255)) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r;
}

// Pixels where two canvases of one size differ, and the inked pixels of the second.
struct Comparison {
  int differ = 0, inked = 0;
};
Comparison compare(const Canvas &a, const Canvas &b) {
  Comparison out;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      out.differ += a.at(x, y) != b.at(x, y);
      out.inked += b.at(x, y) != RGB(255, 255, 255);
    }
  return out;
}

struct TextCanvas : Canvas {
  Gdi font;
  explicit TextCanvas(int w, int h, int height = -20, int escapement = 0)
      : Canvas(w, h), font(CreateFontW(height, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                                       0, 0, u"Liberation Sans")) {
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
};

TEST(GdiText, ExtentsAreTheSumOfTheAdvances) {
  TextCanvas c(10, 10);
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc, u"Hello", 5, &sz));
  INT w[5];
  int sum = 0;
  for (int i = 0; i < 5; ++i) {
    GetCharWidth32W(c.dc, u"Hello"[i], u"Hello"[i], &w[i]);
    sum += w[i];
  }
  EXPECT_EQ(sz.cx, sum);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  EXPECT_EQ(sz.cy, tm.tmHeight);
  SetTextCharacterExtra(c.dc, 2);
  GetTextExtentPoint32W(c.dc, u"Hello", 5, &sz);
  EXPECT_EQ(sz.cx, sum + 10);
  SetTextCharacterExtra(c.dc, 0);
  INT fit = 0, dx[5];
  GetTextExtentExPointW(c.dc, u"Hello", 5, w[0] + w[1], &fit, dx, &sz);
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(dx[4], sum);
}

TEST(GdiText, AlignmentMovesTheReferencePoint) {
  SIZE sz;
  TEXTMETRICW tm;
  {
    TextCanvas c(200, 60);
    GetTextExtentPoint32W(c.dc, u"HHH", 3, &sz);
    GetTextMetricsW(c.dc, &tm);
    SetTextAlign(c.dc, TA_TOP | TA_LEFT);
    TextOutW(c.dc, 20, 10, u"HHH", 3);
    RECT ink = ink_box(c);
    EXPECT_NEAR(ink.left, 20, 3);
    EXPECT_NEAR(ink.bottom, 10 + tm.tmAscent, 1) << "H sits on the baseline";
  }
  {
    TextCanvas c(200, 60);
    SetTextAlign(c.dc, TA_BASELINE | TA_CENTER);
    TextOutW(c.dc, 100, 40, u"HHH", 3);
    RECT ink = ink_box(c);
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 2);
    EXPECT_NEAR(ink.bottom, 40, 1);
  }
  {
    TextCanvas c(200, 60);
    SetTextAlign(c.dc, TA_RIGHT | TA_BOTTOM);
    TextOutW(c.dc, 150, 50, u"HHH", 3);
    RECT ink = ink_box(c);
    EXPECT_NEAR(ink.right, 150, 3);
    EXPECT_NEAR(ink.bottom, 50 - tm.tmDescent, 1);
  }
  {
    TextCanvas c(200, 60);
    SetTextAlign(c.dc, TA_UPDATECP);
    MoveToEx(c.dc, 10, 10, nullptr);
    TextOutW(c.dc, 0, 0, u"HHH", 3);
    POINT cur;
    GetCurrentPositionEx(c.dc, &cur);
    EXPECT_EQ(cur.x, 10 + sz.cx);
  }
}

TEST(GdiText, OpaqueClippedAndRotatedOutput) {
  TextCanvas c(200, 200);
  SetBkColor(c.dc, RGB(0, 0, 255));
  RECT r{10, 10, 40, 30};
  ASSERT_TRUE(ExtTextOutW(c.dc, 10, 10, ETO_OPAQUE | ETO_CLIPPED, &r, u"WWWWWWWW", 8, nullptr));
  EXPECT_EQ(c.at(38, 28), RGB(0, 0, 255));
  RECT ink = ink_box(c);
  EXPECT_EQ(ink.right, 40) << "nothing past the clip rectangle";
  // Spacing array: each character 30 pixels on.
  c.fill(RGB(255, 255, 255));
  INT dx[3] = {30, 30, 30};
  ExtTextOutW(c.dc, 10, 100, 0, nullptr, u"III", 3, dx);
  ink = ink_box(c);
  EXPECT_GE(ink.right - ink.left, 60);
  // Escapement 90 degrees: the text runs upwards.
  TextCanvas up(200, 200, -20, 900);
  SetTextAlign(up.dc, TA_BASELINE);
  TextOutW(up.dc, 100, 150, u"HHHHH", 5);
  ink = ink_box(up);
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  EXPECT_LE(ink.bottom, 151);
  // A world transform turning a quarter left does the same to unrotated text.
  TextCanvas world(200, 200);
  SetGraphicsMode(world.dc, GM_ADVANCED);
  XFORM left{0, -1, 1, 0, 0, 0};
  SetWorldTransform(world.dc, &left);
  SetTextAlign(world.dc, TA_BASELINE);
  TextOutW(world.dc, -150, 100, u"HHHHH", 5);  // lands at device (100, 150)
  ink = ink_box(world);
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  EXPECT_LE(ink.bottom, 151);
  EXPECT_LE(ink.right, 101);
}

TEST(GdiText, DrawTextLaysOutLines) {
  TextCanvas c(300, 200);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  SIZE one;
  GetTextExtentPoint32W(c.dc, u"alpha", 5, &one);
  RECT r{0, 0, 1000, 0};
  EXPECT_EQ(DrawTextW(c.dc, u"alpha", -1, &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(r.right, one.cx);
  // Word breaks at the width, and explicit line breaks.
  RECT w{0, 0, one.cx + 5, 0};
  EXPECT_EQ(DrawTextW(c.dc, u"alpha alpha alpha", -1, &w, DT_CALCRECT | DT_WORDBREAK), 3 * tm.tmHeight);
  RECT nl{0, 0, 1000, 0};
  EXPECT_EQ(DrawTextW(c.dc, u"a\r\nb\nc", -1, &nl, DT_CALCRECT), 3 * tm.tmHeight);
  // Prefixes: "&&" is one ampersand, "&F" is F underlined; DT_NOPREFIX keeps them.
  SIZE amp, plain;
  RECT p1{0, 0, 1000, 0}, p2{0, 0, 1000, 0};
  DrawTextW(c.dc, u"A&&B&F", -1, &p1, DT_CALCRECT | DT_SINGLELINE);
  GetTextExtentPoint32W(c.dc, u"A&BF", 4, &amp);
  EXPECT_EQ(p1.right, amp.cx);
  DrawTextW(c.dc, u"A&&B", -1, &p2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  GetTextExtentPoint32W(c.dc, u"A&&B", 4, &plain);
  EXPECT_EQ(p2.right, plain.cx);
  // Centred in both directions.
  RECT box{0, 0, 300, 200};
  DrawTextW(c.dc, u"alpha", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT ink = ink_box(c);
  EXPECT_NEAR((ink.left + ink.right) / 2, 150, 3);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, 100, tm.tmHeight / 2);
  // An ellipsis keeps the line inside its rectangle.
  c.fill(RGB(255, 255, 255));
  RECT narrow{10, 10, 60, 40};
  DrawTextW(c.dc, u"a very long line of text", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  ink = ink_box(c);
  EXPECT_LE(ink.right, 60);
  EXPECT_GT(ink.right, 40);
}

// Characters the selected face lacks come from an installed face that has them (Japanese from the CJK
// fallback face, as a screen shows them), at the same size and on the same baseline; the rest of the run keeps
// its own face, and a character no face has keeps the face's missing-glyph box.
TEST(GdiText, CharactersTheFaceLacksComeFromAFaceThatHasThem) {
  const std::u16string latin = u"A", japanese = u"\u30E1\u30CB\u30E5\u30FC";
  TextCanvas mixed(120, 30), reference(120, 30);
  Gdi cjk(CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Droid Sans Fallback"));
  auto width = [](HDC dc, const std::u16string &s) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, s.data(), int(s.size()), &sz);
    return int(sz.cx);
  };
  const int latin_w = width(reference.dc, latin);
  SelectObject(reference.dc, cjk);
  const int japanese_w = width(reference.dc, japanese);
  ASSERT_GT(japanese_w, 4 * 10) << "the fallback face is installed";
  const std::u16string text = latin + japanese;
  EXPECT_EQ(width(mixed.dc, text), latin_w + japanese_w);
  INT fit = 0, dx[5] = {};
  SIZE sz{};
  GetTextExtentExPointW(mixed.dc, text.data(), 5, 1000, &fit, dx, &sz);
  EXPECT_EQ(dx[0], latin_w);
  EXPECT_EQ(dx[4], latin_w + japanese_w);

  SetTextAlign(mixed.dc, TA_BASELINE);
  SetTextAlign(reference.dc, TA_BASELINE);
  TextOutW(mixed.dc, 2, 22, text.data(), int(text.size()));
  SelectObject(reference.dc, reference.font);
  TextOutW(reference.dc, 2, 22, latin.data(), int(latin.size()));
  SelectObject(reference.dc, cjk);
  TextOutW(reference.dc, 2 + latin_w, 22, japanese.data(), int(japanese.size()));
  const Comparison same = compare(mixed, reference);
  EXPECT_EQ(same.differ, 0);
  EXPECT_GT(same.inked, 100);

  // A noncharacter: no face has it, so it stays the face's own missing glyph.
  const std::u16string none = u"\uFDD0";
  INT own = 0;
  GetCharWidth32W(mixed.dc, 0xFDD0, 0xFDD0, &own);
  EXPECT_EQ(width(mixed.dc, none), own);
}

// Arabic text is drawn in its joined letter shapes and in display order: a right-to-left run is reversed
// inside a left-to-right line, and a right-to-left reading order (asked for, or a mirrored DC) turns the line
// round but keeps Latin runs readable. Each case draws as the presentation forms given in display order.
TEST(GdiText, ArabicIsJoinedAndShownRightToLeft) {
  struct Case {
    const char *name;
    std::u16string logical;
    UINT options;
    DWORD layout;
    std::u16string visual;
  };
  const Case cases[] = {
      {"initial, medial and final forms", u"\u0628\u064A\u062A", 0, 0, u"\uFE96\uFEF4\uFE91"},
      {"right-joining letters break the join", u"\u0627\u062F\u0628", 0, 0, u"\uFE8F\uFEA9\uFE8D"},
      {"a mark between two letters keeps them joined", u"\u0628\u064E\u062A", 0, 0, u"\uFE96\u064E\uFE91"},
      {"an Arabic word inside Latin text", u"ab \u0628\u062A cd", 0, 0, u"ab \uFE96\uFE91 cd"},
      {"right-to-left reading keeps the Latin word", u"\u0628\u062A ab", ETO_RTLREADING, 0, u"ab \uFE96\uFE91"},
      {"right-to-left reading mirrors brackets", u"\u0628 (ab)", ETO_RTLREADING, 0, u"(ab) \uFE8F"},
      {"a mirrored DC reads right to left", u"\u0628\u062A ab", 0, LAYOUT_RTL, u"ab \uFE96\uFE91"},
  };
  Gdi font(CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Canvas drawn(120, 24), expected(120, 24);
    for (Canvas *cv : {&drawn, &expected}) {
      SelectObject(cv->dc, font);
      SetBkMode(cv->dc, TRANSPARENT);
      SetLayout(cv->dc, c.layout);
    }
    ASSERT_TRUE(ExtTextOutW(drawn.dc, 2, 2, c.options, nullptr, c.logical.data(), UINT(c.logical.size()), nullptr));
    std::vector<WORD> glyphs(c.visual.size());
    ASSERT_EQ(GetGlyphIndicesW(expected.dc, c.visual.data(), int(c.visual.size()), glyphs.data(),
                               GGI_MARK_NONEXISTING_GLYPHS),
              DWORD(c.visual.size()));
    for (WORD g : glyphs) ASSERT_NE(g, 0xFFFF) << "the face has the presentation forms";
    ExtTextOutW(expected.dc, 2, 2, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(glyphs.data()),
                UINT(glyphs.size()), nullptr);
    const Comparison same = compare(drawn, expected);
    EXPECT_EQ(same.differ, 0);
    EXPECT_GT(same.inked, 20);
    SIZE a{}, b{};
    GetTextExtentPoint32W(drawn.dc, c.logical.data(), int(c.logical.size()), &a);
    GetTextExtentPointI(expected.dc, glyphs.data(), int(glyphs.size()), &b);
    EXPECT_EQ(a.cx, b.cx) << "measured in the joined shapes";
  }
}

}  // namespace
