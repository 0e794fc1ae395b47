// Font objects as the engine hands them to the driver (the platform's FONTOBJ over a font of the test's
// own): the glyph-data answers for the printer's faces, and the font memory of TrueType runs.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "draw/draw_record.h"
#include "font_objects.h"
#include "qv/ddi.h"
#include "qvtest.h"
#include "read_file.h"
#include "text/device_fonts.h"
#include "text/text_output.h"

using namespace qv::render;

namespace font_objects {

using texttest::kArial, texttest::kCourier, texttest::kHGGothic;

class FontQueries : public texttest::DeviceFontModule {
 protected:
  // The engine's font object for printer face `n` at 100 pixels (12 points at 600 dpi), turned `degrees`.
  std::shared_ptr<texttest::StubFont> Face(ULONG n, double degrees = 0) {
    auto f = std::make_shared<texttest::StubFont>();
    f->face.emplace();
    f->face->face = n;
    f->lf.lfHeight = -100;
    if (const DeviceFontEntry *e = Entry(n)) {
      f->face->ifi = e->metrics;
      f->em = e->ifi()->fwdUnitsPerEm;
    }
    f->turn = degrees * 3.14159265358979 / 180;
    return f;
  }
  const DeviceFontEntry *Entry(ULONG n) const {
    return n >= 1 && n <= table_.entries.size() ? &table_.entries[n - 1] : nullptr;
  }
};

// A width in font units at 100 pixels an em of 1000, in whole pixels of 28.4.
LONG WholePixels(LONG units) { return static_cast<LONG>(((6554LL * units >> 12) + 8) & ~15LL); }

TEST_F(FontQueries, GlyphDataTakesTheWidthTheFaceNamesForTheHandle) {
  const IFIMETRICS &arial = M(kArial);
  const std::vector<uint16_t> &widths = Entry(kArial)->widths;
  ASSERT_FALSE(widths.empty());
  ASSERT_GT(arial.chFirstChar, 0);
  const LONG width_a = widths['a' - arial.chFirstChar];
  const LONG width_default = widths[arial.chDefaultChar - arial.chFirstChar];
  struct Case {
    const char *what;
    ULONG face;
    double degrees;
    HGLYPH hg;
    LONG width;  // font units
    LONG dx_sign, dy_sign;
  };
  const Case cases[] = {
      {"a character of the width table", kArial, 0, 'a', width_a, 1, 0},
      {"below the first character: the default's width", kArial, 0, arial.chFirstChar - 1u, width_default, 1, 0},
      {"the last character", kArial, 0, arial.chLastChar, widths[arial.chLastChar - arial.chFirstChar], 1, 0},
      {"a handle above 255: the average width", kArial, 0, 0x141, arial.fwdAveCharWidth, 1, 0},
      {"fixed pitch: no table, the average width", kCourier, 0, 'a', M(kCourier).fwdAveCharWidth, 1, 0},
      {"fixed-pitch Shift-JIS: the maximum increment", kHGGothic, 0, 0x82A0, M(kHGGothic).fwdMaxCharInc, 1, 0},
      {"turned 90 degrees: the advance goes up the page", kArial, 90, 'a', width_a, 0, -1},
      {"turned 180 degrees: leftwards", kArial, 180, 'a', width_a, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto font = Face(c.face, c.degrees);
    qv::ddi::FontObject fo(font, 600);
    GLYPHDATA gd{};
    ASSERT_EQ(QueryDeviceFontData(table_, 600, &fo, QFD_GLYPHANDBITMAP, c.hg, &gd, nullptr), 0);
    EXPECT_EQ(gd.hg, c.hg);
    EXPECT_EQ(gd.fxD, WholePixels(c.width));
    EXPECT_EQ(gd.fxAB, gd.fxD);
    EXPECT_EQ(gd.fxA, 0);
    EXPECT_EQ(gd.ptqD.x.HighPart, c.dx_sign * gd.fxD);
    EXPECT_EQ(gd.ptqD.y.HighPart, c.dy_sign * gd.fxD);
    // The ink runs from the box's bottom (below the baseline: negative) to its top.
    const IFIMETRICS &m = M(c.face);
    EXPECT_EQ(gd.fxInkTop, WholePixels(m.rclFontBox.top));
    EXPECT_EQ(gd.fxInkBottom, m.rclFontBox.bottom < 0 ? -WholePixels(-m.rclFontBox.bottom)
                                                       : WholePixels(m.rclFontBox.bottom));
  }
  // Without a GLYPHDATA the query answers 0 and fills nothing.
  auto font = Face(kArial);
  qv::ddi::FontObject fo(font, 600);
  EXPECT_EQ(QueryDeviceFontData(table_, 600, &fo, QFD_GLYPHANDBITMAP, 'a', nullptr, nullptr), 0);
}

TEST_F(FontQueries, MaximumExtentsByKindOfFace) {
  struct Case {
    const char *what;
    ULONG face;
    bool fixed;  // lD is the widest advance and there is no extra leading
  };
  const Case cases[] = {
      {"proportional", kArial, false},
      {"fixed pitch", kCourier, true},
      {"fixed-pitch Shift-JIS: double-byte fixed, not constant width", kHGGothic, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto font = Face(c.face);
    qv::ddi::FontObject fo(font, 600);
    EXPECT_EQ(QueryDeviceFontData(table_, 600, &fo, QFD_MAXEXTENTS, 0, nullptr, nullptr), 124);
    FD_DEVICEMETRICS dm;
    std::memset(&dm, 0x5A, sizeof dm);
    const LONG untouched = dm.lNonLinearIntLeading;
    ASSERT_EQ(QueryDeviceFontData(table_, 600, &fo, QFD_MAXEXTENTS, 0, nullptr, &dm), 124);
    const IFIMETRICS &m = M(c.face);
    EXPECT_EQ(dm.flRealizedType, 0u);
    EXPECT_FLOAT_EQ(dm.pteBase.x, 1.0f);
    EXPECT_FLOAT_EQ(dm.pteBase.y, 0.0f);
    EXPECT_FLOAT_EQ(dm.pteSide.x, 0.0f);
    EXPECT_FLOAT_EQ(dm.pteSide.y, -1.0f);  // the em upwards is up the page
    EXPECT_EQ(dm.cxMax, static_cast<ULONG>((m.fwdMaxCharInc + 5) / 10));
    EXPECT_EQ(dm.lD, c.fixed ? static_cast<LONG>(dm.cxMax) : 0);
    EXPECT_EQ(dm.fxMaxAscender, WholePixels(m.rclFontBox.top));
    const bool dbcs_fixed = m.flInfo & FM_INFO_DBCS_FIXED_PITCH;
    if (c.fixed || dbcs_fixed) {
      EXPECT_EQ(dm.lNonLinearExtLeading, 0);
      EXPECT_EQ(dm.lNonLinearIntLeading, 0);
    } else {
      // 12 points of a swiss face: two points of extra leading less the box's excess over the em.
      const LONG excess = m.rclFontBox.top - m.rclFontBox.bottom - 1000;
      EXPECT_EQ(dm.lNonLinearExtLeading, std::max<LONG>(0, (2 * 600 / 72) * 16 - (excess * 100 / 1000) * 16));
      EXPECT_EQ(dm.lNonLinearIntLeading, untouched);  // the caller's value stays
    }
    EXPECT_EQ(dm.ptlUnderline1.x, 0);
    EXPECT_GT(dm.ptlUnderline1.y, 0);  // below the baseline
    EXPECT_EQ(dm.ptlULThickness.y, dm.ptlSOThickness.y);
  }
}

TEST_F(FontQueries, QueriesThatAreNotServed) {
  struct Case {
    const char *what;
    ULONG face;
    std::u16string family;  // empty: the face's own
    ULONG mode;
  };
  const Case cases[] = {
      {"face 0", 0, u"", QFD_GLYPHANDBITMAP},
      {"past the table", 129, u"", QFD_GLYPHANDBITMAP},
      {"a family no entry has, its number in range", kArial, u"Nonesuch", QFD_GLYPHANDBITMAP},
      {"outlines", kArial, u"", QFD_GLYPHANDOUTLINE},
      {"an unknown mode", kArial, u"", 77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto font = Face(c.face == 129 || c.face == 0 ? kArial : c.face);
    font->face->face = c.face;
    if (!c.family.empty()) {
      // The metrics block with its family name overwritten in place.
      auto *ifi = reinterpret_cast<IFIMETRICS *>(font->face->ifi.data());
      auto *name = reinterpret_cast<char16_t *>(reinterpret_cast<BYTE *>(ifi) + ifi->dpwszFamilyName);
      std::memcpy(name, c.family.c_str(), (c.family.size() + 1) * sizeof(char16_t));
    }
    qv::ddi::FontObject fo(font, 600);
    GLYPHDATA gd{};
    EXPECT_EQ(QueryDeviceFontData(table_, 600, &fo, c.mode, 'a', &gd, nullptr), -1);
  }
  EXPECT_EQ(QueryDeviceFontData(table_, 600, nullptr, QFD_MAXEXTENTS, 0, nullptr, nullptr), -1);
}

// TrueType runs on a device record of their own: how their font goes to the printer, and with a font memory
// limit what the printer holds is counted, and a font that would not fit first removes every downloaded font.
class TrueTypeRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path;
    ASSERT_EQ(qvtest::run("fc-match -f '%{file}' 'Liberation Sans'", &path), 0);
    file_ = qvtest::read_file<std::vector<uint8_t>>(path);
    ASSERT_GT(file_.size(), 1000u) << path;
    record_.block().nTTFont = 1;  // no substitution
    BeginTextJob(record_.job.text);
  }
  void TearDown() override { EndTextJob(record_.job.text); }

  // Font `uniq` (each its own size) drawing `chars`; the operators it wrote.
  qv::pclxl::Job Run(uint32_t uniq, std::u16string chars, RECTL *extra = nullptr, RECTL *opaque = nullptr,
                     const std::function<void(texttest::StubFont &)> &change = nullptr) {
    auto font = std::make_shared<texttest::StubFont>();
    font->uniq = uniq;
    font->bytes = file_;
    font->em = 2048;
    font->ppem = 40 + uniq;
    font->lf.lfHeight = -static_cast<LONG>(font->ppem);
    font->tm.tmCharSet = ANSI_CHARSET;
    if (change) change(*font);
    qv::ddi::FontObject fo(font, 600);
    std::vector<GLYPHPOS> glyphs;
    for (size_t i = 0; i < chars.size(); ++i)
      glyphs.push_back(GLYPHPOS{static_cast<HGLYPH>(chars[i] - 29), nullptr, POINTL{100 + 30 * LONG(i), 200}});
    qv::ddi::StrObject so(chars, std::move(glyphs), 1252, 0, RECTL{100, 150, 400, 220}, &fo);
    qv::ddi::ClipObject clip;
    qv::ddi::BrushObject brush = qv::ddi::BrushObject::solid(0, 0);
    EXPECT_TRUE(RenderTextOut(record_.pdev.get(), &so, &fo, &clip, extra, opaque, &brush, &brush, 0x0D0D));
    return drawtest::Decoded(record_.take());
  }
  static std::vector<std::string> Names(const qv::pclxl::Job &job, uint8_t op) {
    std::vector<std::string> names;
    for (const auto *o : job.all(op)) names.push_back(o->find(168)->value.text());
    return names;
  }
  uint32_t &Used() { return record_.job.xl.fonts.bytes_sent; }

  std::vector<uint8_t> file_;
  drawtest::DrawRecord record_;
};

TEST_F(TrueTypeRuns, ANewFontThatWouldNotFitRemovesEveryDownloadedFont) {
  record_.pdev->cbFontMemoryLimit = 100000;
  qv::pclxl::Job first = Run(1, u"ab");
  ASSERT_EQ(Names(first, 0x4F).size(), 1u);
  const std::string first_name = Names(first, 0x4F)[0];
  const DWORD first_cost = record_.pdev->cbFontBytes;
  EXPECT_GT(first_cost, 100u);  // the header's tables, the default character and two glyphs
  Run(2, u"a");
  ASSERT_LT(Used(), 99990u);
  // 99,990 bytes held: the same font with its characters sent needs nothing new and stays.
  Used() = 99990;
  qv::pclxl::Job again = Run(1, u"ba");
  EXPECT_TRUE(again.all(0x55).empty());
  EXPECT_TRUE(again.all(0x4F).empty());
  // A new font removes both fonts held before its header goes.
  qv::pclxl::Job third = Run(3, u"ab");
  std::vector<std::string> removed = Names(third, 0x55);
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0], first_name);
  ASSERT_EQ(Names(third, 0x4F).size(), 1u);
  EXPECT_LT(third.all(0x55).back()->offset, third.all(0x4F)[0]->offset);
  EXPECT_LT(Used(), first_cost * 2);  // counted afresh
  EXPECT_EQ(DWORD{record_.pdev->cbFontBytes}, Used());  // by value: the record is packed
  // The first font is new again after the removal: its header and characters go once more.
  qv::pclxl::Job back = Run(1, u"a");
  EXPECT_EQ(Names(back, 0x4F), std::vector<std::string>{first_name});
  EXPECT_TRUE(back.all(0x55).empty());
}

TEST_F(TrueTypeRuns, CharactersOfAKnownFontThatWouldNotFitRemoveItToo) {
  record_.pdev->cbFontMemoryLimit = 100000;
  Run(1, u"a");
  Used() = 99990;
  qv::pclxl::Job more = Run(1, u"aWm");  // two characters not yet sent
  EXPECT_EQ(more.all(0x55).size(), 1u);
  EXPECT_EQ(more.all(0x4F).size(), 1u);  // sent again, with all three characters
  size_t chars = 0;
  for (const auto *c : more.all(0x53)) chars += c->find(162)->value.number() != 0xFFFF;
  EXPECT_EQ(chars, 3u);
}

TEST_F(TrueTypeRuns, WithoutALimitNothingIsCountedOrRemoved) {
  record_.pdev->cbFontMemoryLimit = 0;
  Run(1, u"a");
  Used() = 99990;
  qv::pclxl::Job next = Run(2, u"ab");
  EXPECT_TRUE(next.all(0x55).empty());
  EXPECT_EQ(next.all(0x4F).size(), 1u);
  EXPECT_LT(Used(), 99990u);
}

TEST_F(TrueTypeRuns, HowTheFontReachesThePrinter) {
  const auto turned = [](texttest::StubFont &f) { f.turn = 3.14159265358979 / 2; };
  struct Case {
    const char *what;
    std::function<void(texttest::StubFont &)> change;
    bool bitmap;
    double angle;  // the character angle the Text is drawn at
  };
  const Case cases[] = {
      {"outlines from the font file", nullptr, false, 0},
      {"outlines turned with the text", turned, false, 90},
      {"a vertical face: bitmaps, upright", [&](texttest::StubFont &f) { turned(f), f.name = u"@Liberation Sans", f.bitmaps = true; }, true, 0},
      {"no font file: bitmaps", [](texttest::StubFont &f) { f.bytes.clear(), f.bitmaps = true; }, true, 0},
  };
  uint32_t uniq = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qv::pclxl::Job job = Run(++uniq, u"ab", nullptr, nullptr, c.change);
    auto headers = job.all(0x4F);
    ASSERT_EQ(headers.size(), 1u);
    auto header = job.all(0x50);
    ASSERT_FALSE(header.empty());
    EXPECT_EQ((*header[0]->data)[4], c.bitmap ? 0xFE : 1);  // the header's font scaling technology
    EXPECT_EQ(job.all(0x53).size(), c.bitmap ? 2u : 3u);    // outlines also send the default character
    double angle = 0;
    for (const auto &op : job.operations)
      if (op.op == 0x64) angle = op.find(161)->value.number();
    EXPECT_EQ(angle, c.angle);
    EXPECT_EQ(job.all(0xA8).size(), 1u);
  }
}

TEST_F(TrueTypeRuns, UnderlineStrikeOutAndTheOpaqueBoxAreFilledBeforeTheText) {
  RECTL bars[] = {{100, 205, 160, 208}, {100, 190, 160, 192}, {0, 0, 0, 0}};
  RECTL box{95, 150, 170, 215};
  qv::pclxl::Job job = Run(1, u"ab", bars, &box);
  std::vector<std::vector<double>> filled;
  size_t text_at = 0;
  for (const auto &op : job.operations) {
    if (op.op == 0xA0) filled.push_back(op.find(66)->value.numbers);  // BoundingBox
    if (op.op == 0xA8) text_at = op.offset;
  }
  EXPECT_EQ(filled, (std::vector<std::vector<double>>{{100, 205, 160, 208}, {100, 190, 160, 192}, {95, 150, 170, 215}}));
  ASSERT_FALSE(job.all(0xA0).empty());
  EXPECT_LT(job.all(0xA0).back()->offset, text_at);
}

}  // namespace font_objects
