/*
 * Checks how images become PCL XL, from single rows up to whole drawing calls. The row coders, the
 * ink checks and the choice of coding are called directly with known bytes. The drawing tests
 * build a source bitmap, pass it to a driver entry point with a DrawRecord as the target, then
 * take the recorded stream, decode it and compare positions, modes and pixels. Taking the stream
 * empties the record, so it comes after the drawing and a second take holds just what was drawn
 * since. The last tests cover the decoder's own output and the loading of libraries in an
 * activation context.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "draw_record.h"
#include "entry_points.h"
#include "image/context_load.h"
#include "image/image_output.h"
#include "image/raster_coders.h"
#include "pclxl_images.h"
#include "qvtest.h"
#include "read_file.h"
#include "xl_encoder.h"

using namespace qv::render;
using drawtest::DrawRecord;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Rle(const Bytes &row) {
  // Twice the row plus two bytes is the room given to the encoder; the returned length then trims
  // the buffer.
  Bytes out(2 * row.size() + 2);
  out.resize(RunLengthEncode(out.data(), row.data(), row.size()));
  return out;
}

Bytes Delta(const Bytes &row, const Bytes *seed) {
  Bytes out(2 * row.size() + 2);
  // Without a seed the first-row encoder is used, which codes the row as if the one before it were
  // zero. Note the argument order: the delta encoders take the row first, the run-length encoder
  // takes the output first.
  size_t n = seed ? DeltaRowEncode(row.data(), seed->data(), out.data(), row.size())
                  : DeltaRowEncodeFirst(row.data(), out.data(), row.size());
  out.resize(n);
  return out;
}

Bytes At(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> set) {
  Bytes b(size, 0);
  for (auto [i, v] : set) b[i] = v;
  return b;
}

}  // namespace

TEST(RowCoders, RunLengthGoldenBytes) {
  // A header byte from 0 to 127 is followed by that many plus one literal bytes; read as signed, a
  // negative header repeats the next byte 1 - header times. So 0xFF repeats twice and 0x81 (-127)
  // repeats 128 times, the longest run, which is why 130 zeros need a second run of 2. In 1 2 2 2
  // 3 the first 2 joins the literals and the other two form the run.
  struct Case {
    Bytes row, want;
  } cases[] = {
      {{5, 5}, {0xFF, 5}},
      {{1, 2, 3}, {2, 1, 2, 3}},
      {{1, 2, 2, 2, 3}, {1, 1, 2, 0xFF, 2, 0, 3}},
      {{1, 2, 3, 3, 3}, {2, 1, 2, 3, 0xFF, 3}},
      {Bytes(128, 0), {0x81, 0}},
      {Bytes(130, 0), {0x81, 0, 0xFF, 0}},
      {{7}, {0, 7}},
  };
  for (const Case &c : cases) EXPECT_EQ(Rle(c.row), c.want) << "row of " << c.row.size();
  // With length 0 neither pointer may be read.
  EXPECT_EQ(RunLengthEncode(nullptr, nullptr, 0), 0u);
}

TEST(RowCoders, DeltaRowGoldenBytes) {
  // Longer than the rows coded against it; the encoder reads just the row's length from the seed.
  Bytes zero(700, 0);
  Bytes twelve(12, 9);
  // A command byte holds the number of changed bytes minus one in its top three bits and the
  // offset from the last change in the low five. Eight bytes are the most one command carries, so
  // twelve become 0xE0 with 8 bytes and 0x60 with 4.
  Bytes want12{0xE0, 9, 9, 9, 9, 9, 9, 9, 9, 0x60, 9, 9, 9, 9};
  EXPECT_EQ(Delta(twelve, &zero), want12);
  // Offset 31 means that more offset follows: 31 + 9 = 40, and the top bits of 0x3F give two
  // bytes.
  EXPECT_EQ(Delta(At(50, {{40, 1}, {41, 2}}), &zero), (Bytes{0x3F, 9, 1, 2}));
  // An offset of exactly 31 still needs the extra byte, here 0, or the decoder would take the data
  // byte for it.
  EXPECT_EQ(Delta(At(50, {{31, 4}}), &zero), (Bytes{0x1F, 0, 4}));
  // An extra byte of 255 asks for another: 31 + 255 + 0 = 286.
  EXPECT_EQ(Delta(At(300, {{286, 4}}), &zero), (Bytes{0x1F, 0xFF, 0, 4}));
  // 31 + 255 + 255 + 59 = 600, with 0x3B as the 59.
  EXPECT_EQ(Delta(At(700, {{600, 4}}), &zero), (Bytes{0x1F, 0xFF, 0xFF, 0x3B, 4}));
  Bytes same{1, 2, 3};
  // A row equal to its seed has no commands at all.
  EXPECT_TRUE(Delta(same, &same).empty());
  // Exactly eight changed bytes fill one command, with no empty one after it.
  Bytes eight = At(9, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}});
  EXPECT_EQ(Delta(eight, &zero), (Bytes{0xE0, 1, 1, 1, 1, 1, 1, 1, 1}));
  Bytes seventeen(17, 3);
  Bytes first = Delta(seventeen, nullptr);
  // 17 data bytes in groups of 8, 8 and 1 need three commands, at positions 0, 9 and 18, which
  // makes 20 bytes.
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first[0], 0xE0);
  EXPECT_EQ(first[9], 0xE0);
  EXPECT_EQ(first[18], 0x00);
}

// Random rows round trip through the decoder, within twice the row plus two bytes.
TEST(RowCoders, RandomRowsRoundTrip) {
  // A fixed seed, so a failing trial comes back on the next run.
  std::mt19937 rng(21);
  for (int trial = 0; trial < 200; ++trial) {
    // The first five trials pin lengths at the edges of the formats, such as 127 and 129 around
    // the 128-byte run and 70,000 past a 16-bit count.
    size_t length = trial < 5 ? std::vector<size_t>{1, 2, 127, 129, 70000}[trial] : 1 + rng() % 5000;
    Bytes row(length), seed(length);
    int kind = trial % 4;
    for (size_t i = 0; i < length; ++i) {
      // Four kinds of row: noise, runs of 37 bytes, solid 0xFF, and three values mixed so that
      // short runs and literals alternate.
      row[i] = kind == 0 ? static_cast<uint8_t>(rng()) : kind == 1 ? static_cast<uint8_t>((i / 37) & 3)
               : kind == 2 ? uint8_t{0xFF} : static_cast<uint8_t>(rng() % 3);
      // About a quarter of the seed is redrawn, so the delta has to skip equal stretches of
      // varying length.
      seed[i] = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : row[i];
    }
    Bytes rle = Rle(row);
    EXPECT_LE(rle.size(), 2 * length + 2);
    size_t pos = 0;
    Bytes back;
    ASSERT_TRUE(qv::pclxl::decode_run_length_row(rle, pos, length, back));
    EXPECT_EQ(back, row);
    // The decoder stops after the row's length, so this catches surplus bytes at the end of the
    // coded row.
    EXPECT_EQ(pos, rle.size());
    for (const Bytes *s : std::initializer_list<const Bytes *>{nullptr, &seed}) {
      Bytes d = Delta(row, s);
      EXPECT_LE(d.size(), 2 * length + 2);
      // In the stream a delta row is preceded by its byte count, 16 bits with the low byte first;
      // the encoder does not write it, so it is added here.
      Bytes framed{static_cast<uint8_t>(d.size()), static_cast<uint8_t>(d.size() >> 8)};
      framed.insert(framed.end(), d.begin(), d.end());
      // The decoder changes the target in place, so it must start as the same seed the encoder
      // saw, or as zeros for a first row.
      Bytes target = s ? seed : Bytes(length, 0);
      pos = 0;
      // A coded row longer than 65,535 bytes does not fit the 16-bit count, so its framing would
      // be wrong and just the size bound is checked.
      if (d.size() <= 0xFFFF) {
        ASSERT_TRUE(qv::pclxl::decode_delta_row(framed, pos, target));
        EXPECT_EQ(target, row) << "length " << length;
      }
    }
  }
}

TEST(RowInk, DirectAndIndexedRows) {
  // In 1-bit rows a set bit is white, and bits after the last pixel do not count: in FF FE the one
  // clear bit is pixel 16, ink for 16 pixels but padding for 15. A grey of 254 still passes as
  // white, while 253 is ink. In 24 bits it is the whole pixel that decides: FE FE FF passes as
  // white, FE FF FF does not.
  struct Case {
    const char *name;
    Bytes row;
    int bits;
    size_t pixels;
    bool ink;
  } direct[] = {
      {"1-bit all white", {0xFF, 0xFF}, 1, 16, false},
      {"1-bit 0xFE: its last pixel has ink", {0xFF, 0xFE}, 1, 16, true},
      {"1-bit ink past the pixels", {0xFF, 0xFE}, 1, 15, false},
      {"8-bit near white", {0xFF, 0xFE, 0xFF}, 8, 3, false},
      {"8-bit grey", {0xFF, 0xFD}, 8, 2, true},
      {"16-bit white", {0xFF, 0x7F}, 16, 1, false},
      {"24-bit near whites", {255, 254, 255, 254, 254, 255}, 24, 2, false},
      {"24-bit FE FF FF", {254, 255, 255}, 24, 1, true},
  };
  for (const Case &c : direct) EXPECT_EQ(RasterHasInk(c.row.data(), c.row.size(), c.bits, c.pixels), c.ink) << c.name;

  Bytes whites{255, 255, 255, 254, 254, 254};
  // The second entry, FE FF FF, is the one that counts as ink in the direct rows above.
  Bytes mixed{255, 255, 255, 254, 255, 255};
  Bytes row1{0x40};  // pixel 1 is index 1
  EXPECT_FALSE(IndexedRasterHasInk(row1.data(), 1, 2, whites.data(), whites.size(), 1, 8));
  EXPECT_TRUE(IndexedRasterHasInk(row1.data(), 1, 2, mixed.data(), mixed.size(), 1, 8));
  Bytes zeros{0x00};  // every pixel index 0: white
  // The palette still holds a colour with ink, but no pixel uses it, so the answer has to come
  // from the pixels.
  EXPECT_FALSE(IndexedRasterHasInk(zeros.data(), 1, 2, mixed.data(), mixed.size(), 1, 8));
  // An index past a two-entry palette is white.
  Bytes grey_palette{0, 255};
  Bytes far{200, 201, 1};
  EXPECT_FALSE(IndexedRasterHasInk(far.data(), 2, 1, grey_palette.data(), grey_palette.size(), 3, 2));
  EXPECT_TRUE(IndexedRasterHasInk(far.data(), 3, 1, grey_palette.data(), grey_palette.size(), 3, 3) ==
              false);  // index 1 is white
  Bytes black_row{0};
  // The same palette does give ink when index 0, its black, is used, so the results above do not
  // come from the palette being ignored.
  EXPECT_TRUE(IndexedRasterHasInk(black_row.data(), 1, 1, grey_palette.data(), grey_palette.size(), 3, 1));
}

TEST(ImageCoding, ChoiceTable) {
  // JPEG needs request 2, enough width and enough rows: 15 rows are too few with sampling 0, while
  // 8 do with sampling 1. The fallbacks differ. A photo that is too narrow goes to delta row where
  // that is allowed, but one with too few rows goes to run-length even then. Indexed images and
  // block transfers do not become JPEG at any size shown here, and requests 1 and -1 give
  // run-length although delta row is allowed.
  struct Case {
    const char *name;
    CodingInputs in;
    LONG width, height;
    uint8_t want;
  } cases[] = {
      {"photo as JPEG", {.request = 2, .sampling = 0, .delta_allowed = true}, 2000, 1500, kCodeJpeg},
      {"1,000 wide, class 3", {.request = 2, .sampling = 0, .delta_allowed = true}, 1000, 1500, kCodeDeltaRow},
      {"1,000 wide, class 2.0", {.request = 2, .sampling = 0, .delta_allowed = false}, 1000, 1500, kCodeRunLength},
      {"too few rows", {.request = 2, .sampling = 0, .delta_allowed = true}, 2000, 15, kCodeRunLength},
      {"8 rows with sampling 1", {.request = 2, .sampling = 1, .delta_allowed = true}, 2000, 8, kCodeJpeg},
      {"indexed, class 2.0", {.request = 2, .sampling = 0, .indexed = true}, 2000, 1500, kCodeRunLength},
      {"block transfer", {.request = 2, .sampling = 0, .delta_allowed = true, .no_jpeg = true}, 2000, 1500,
       kCodeDeltaRow},
      {"mode 0 in class 2.0", {.request = 0, .delta_allowed = false}, 100, 100, kCodeRunLength},
      {"mode 3", {.request = 3, .delta_allowed = true}, 100, 100, kCodeDeltaRow},
      {"run-length", {.request = 1, .delta_allowed = true}, 100, 100, kCodeRunLength},
      {"other", {.request = -1, .delta_allowed = true}, 100, 100, kCodeRunLength},
  };
  for (const Case &c : cases) EXPECT_EQ(ChooseImageCoding(c.in, c.width, c.height), c.want) << c.name;
}

namespace {

// A 24-bit bottom-up source with a pattern of noise and flat areas.
struct Bitmap24 {
  LONG width, height;
  LONG stride;
  Bytes memory;
  // Points into memory, so the bitmap has to outlive the call that draws it, and a copy of the
  // struct would still point at the first one's buffer.
  SURFOBJ so{};
  // Rows of 3 bytes per pixel are rounded up to 4: 40 pixels take 120 bytes, 30 take 92.
  Bitmap24(LONG w, LONG h, unsigned seed = 1) : width(w), height(h), stride((w * 3 + 3) / 4 * 4) {
    memory.assign(static_cast<size_t>(stride) * h, 0);
    std::mt19937 rng(seed);
    for (LONG y = 0; y < h; ++y) {
      // x counts bytes, not pixels: the first third of each row is noise and the rest repeats the
      // row number. That gives the coders both literals and runs, and makes left and right differ
      // for the mirror test.
      for (LONG x = 0; x < w * 3; ++x) row(y)[x] = x < w ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(y);
    }
    so.sizlBitmap = SIZEL{w, h};
    so.iBitmapFormat = BMF_24BPP;
    so.iType = STYPE_BITMAP;
    so.lDelta = -stride;
    so.pvBits = memory.data();
    so.pvScan0 = memory.data() + static_cast<size_t>(stride) * (h - 1);
  }
  // y counts from the top of the picture, while the memory holds the bottom row first, so the top
  // row is the last one stored.
  uint8_t *row(LONG y) { return memory.data() + static_cast<size_t>(stride) * (height - 1 - y); }
};

qv::pclxl::ImageResult Images(DrawRecord &rec) {
  auto r = qv::pclxl::decode_stream(rec.take());
  EXPECT_TRUE(r) << r.error.message;
  // A stream that does not decode becomes a failed result, so a caller that reads r.job's images
  // never touches a missing job.
  return r ? qv::pclxl::decoded_images(*r.job) : qv::pclxl::ImageResult{{}, "no stream"};
}

// DrvStretchBlt of the whole bitmap onto the rectangle.
bool Stretch(DrawRecord &rec, Bitmap24 &bmp, RECTL dst) {
  RECTL src{0, 0, bmp.width, bmp.height};
  return DrvStretchBlt(&rec.so, &bmp.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr,
                       COLORONCOLOR) != FALSE;
}

}  // namespace

// The rows decode back to the source pixels, in both codings and across block boundaries.
TEST(ImageOutput, StretchedSourceDecodesToItsPixels) {
  // Class 2 with revision 0 has no delta-row coding, so the two passes cover the run-length and
  // the delta-row paths.
  for (int klass : {2, 3}) {
    DrawRecord rec;
    rec.job.xl.settings.protocol_class = static_cast<uint8_t>(klass);
    rec.job.xl.settings.protocol_revision = 0;
    rec.pdev->nImageCompression = 2;  // JPEG asked for, too narrow
    Bitmap24 bmp(700, 90);
    // The destination has the bitmap's own size, 700 by 90, so nothing is scaled and the bytes can
    // be compared directly.
    ASSERT_TRUE(Stretch(rec, bmp, RECTL{10, 20, 710, 110}));
    auto images = Images(rec);
    ASSERT_TRUE(images) << images.error;
    ASSERT_EQ(images.images.size(), 1u);
    const auto &im = images.images[0];
    EXPECT_EQ(im.width, 700);
    EXPECT_EQ(im.height, 90);
    EXPECT_EQ(im.x, 10);
    EXPECT_EQ(im.y, 20);
    EXPECT_GT(im.modes.size(), 1u) << "rows of 2,100 bytes take several blocks";
    // The modes are PCL XL's compression numbers: 0 none, 1 run-length, 2 JPEG, 3 delta row. A
    // block of class 2 may be either run-length or uncompressed.
    for (int m : im.modes) EXPECT_TRUE(klass == 3 ? m == 3 : (m == 1 || m == 0)) << "mode " << m;
    for (LONG y = 0; y < 90; ++y) {
      ASSERT_TRUE(std::equal(bmp.row(y), bmp.row(y) + 2100, im.rows.begin() + y * 2100)) << "row " << y;
    }
  }
}

// A source larger than the destination is scaled down first; the image has the destination's size.
TEST(ImageOutput, LargerSourceIsScaledDown) {
  DrawRecord rec;
  Bitmap24 bmp(64, 48);
  ASSERT_TRUE(Stretch(rec, bmp, RECTL{0, 0, 32, 24}));
  auto images = Images(rec);
  ASSERT_EQ(images.images.size(), 1u);
  EXPECT_EQ(images.images[0].width, 32);
  // The size in pixels and the size on the page agree, so the printer has nothing left to scale.
  EXPECT_EQ(images.images[0].dest_width, 32);
}

// Monochrome with print in black: the photo becomes an indexed grey image of black and white only.
TEST(ImageOutput, PrintInBlackTurnsPhotoBlackAndWhite) {
  DrawRecord rec;
  rec.block().nColorMode = 1;
  rec.block().bPrintBlack = 1;
  rec.block().nPrintBlack = 1;
  Bitmap24 bmp(40, 30);
  // These are 30 bytes, so the first ten pixels of the top row turn white; without them the
  // picture might hold no white to find.
  for (LONG x = 0; x < 30; ++x) bmp.row(0)[x] = 0xFF;  // some white
  RECTL dst{0, 0, 40, 30};
  POINTL origin{0, 0};
  rec.so.iType = STYPE_DEVICE;
  ASSERT_TRUE(DrvCopyBits(&rec.so, &bmp.so, nullptr, nullptr, &dst, &origin));
  auto images = Images(rec);
  ASSERT_EQ(images.images.size(), 1u);
  const auto &im = images.images[0];
  ASSERT_TRUE(im.gray_space);
  ASSERT_EQ(im.mapping, 1);
  // With 256 entries any byte is a valid index, so the lookups below stay inside the palette.
  ASSERT_EQ(im.palette.size(), 256u);
  bool white = false, black = false;
  for (uint8_t index : im.rows) {
    uint8_t g = im.palette[index];
    EXPECT_TRUE(g == 0 || g == 255);
    white |= g == 255, black |= g == 0;
  }
  // Both have to occur, or an image that came out all black would pass the check on single values.
  EXPECT_TRUE(white && black);
}

// A block transfer that uses its source sends an image, never JPEG; one without a source fills.
TEST(ImageOutput, BlockTransferByRop) {
  DrawRecord rec;
  rec.pdev->nImageCompression = 2;
  Bitmap24 bmp(1300, 20);
  RECTL dst{0, 0, 1300, 20};
  POINTL origin{0, 0};
  BRUSHOBJ brush{};
  brush.iSolidColor = 0;
  // 0xCCCC is a plain source copy, so the pixels have to be sent as an image.
  ASSERT_TRUE(DrvBitBlt(&rec.so, &bmp.so, nullptr, nullptr, nullptr, &dst, &origin, nullptr, &brush, nullptr, 0xCCCC));
  auto images = Images(rec);
  ASSERT_EQ(images.images.size(), 1u);
  for (int m : images.images[0].modes) EXPECT_NE(m, 2);
  // 0xF0F0 paints the brush and does not read the source. A source surface is still passed, so it
  // is the raster operation that must decide.
  ASSERT_TRUE(DrvBitBlt(&rec.so, &bmp.so, nullptr, nullptr, nullptr, &dst, &origin, nullptr, &brush, nullptr, 0xF0F0));
  auto r = qv::pclxl::decode_stream(rec.take());
  ASSERT_TRUE(r);
  // The record was emptied by the first take, so this stream holds the second transfer alone.
  EXPECT_EQ(r.job->all(0xA0).size(), 1u);  // Rectangle
  EXPECT_TRUE(r.job->all(0xB0).empty());
}

// An image's ink sets the page's image mark; a white image leaves it clear.
TEST(ImageOutput, InkMarksTheBlankPageCheck) {
  for (bool ink : {false, true}) {
    DrawRecord rec;
    rec.block().bStopBlankPaper = 1;
    Bitmap24 bmp(16, 4);
    std::fill(bmp.memory.begin(), bmp.memory.end(), uint8_t{0xFF});
    // Byte 47 is the last of the 48 in a 16-pixel row, and row 3 is the last row. One channel at
    // 0xFD there is the least ink in the least likely place, so a check that stops early misses
    // it.
    if (ink) bmp.row(3)[47] = 0xFD;
    RECTL dst{0, 0, 16, 4};
    POINTL origin{0, 0};
    rec.so.iType = STYPE_DEVICE;
  ASSERT_TRUE(DrvCopyBits(&rec.so, &bmp.so, nullptr, nullptr, &dst, &origin));
    // Other marks may be set as well; just the image bit is compared.
    EXPECT_EQ((rec.job.xl.gs.ink_marks & kInkImage) != 0, ink);
  }
}

// A reversed destination (or source) rectangle mirrors the picture: the decoded rows are the source's pixels
// in reverse order, flipped too when the rectangle is also upside down.
TEST(ImageOutput, ReversedRectanglesMirrorThePicture) {
  struct Case {
    const char *name;
    RECTL dst, src;
    bool mirrored, flipped;
  };
  // Swapped edges still cover the same area: from 45 to 5 is the span 5 to 45, read backwards. A
  // reversed source gives the same mirrored picture as a reversed destination.
  const Case cases[] = {
      {"right < left", {45, 5, 5, 35}, {0, 0, 40, 30}, true, false},
      {"both reversed", {45, 35, 5, 5}, {0, 0, 40, 30}, true, true},
      {"reversed source", {5, 5, 45, 35}, {40, 0, 0, 30}, true, false},
      {"upright", {5, 5, 45, 35}, {0, 0, 40, 30}, false, false},
  };
  for (const Case &c : cases) {
    DrawRecord rec;
    Bitmap24 bmp(40, 30, 7);
    RECTL dst = c.dst, src = c.src;
    ASSERT_TRUE(DrvStretchBlt(&rec.so, &bmp.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr,
                              COLORONCOLOR))
        << c.name;
    auto images = Images(rec);
    ASSERT_EQ(images.images.size(), 1u) << c.name;
    const auto &im = images.images[0];
    ASSERT_EQ(im.width, 40) << c.name;
    ASSERT_EQ(im.height, 30) << c.name;
    // The image is placed at the lower of the two edges, whichever way round the rectangle was
    // given.
    EXPECT_EQ(im.x, 5) << c.name;
    EXPECT_EQ(im.y, 5) << c.name;
    for (LONG y = 0; y < 30; ++y) {
      const uint8_t *want_row = bmp.row(c.flipped ? 29 - y : y);
      for (LONG x = 0; x < 40; ++x) {
        // Whole pixels change places, not bytes: pixel 0 takes source pixel 39, and its three
        // bytes keep their order.
        const uint8_t *want = want_row + 3 * (c.mirrored ? 39 - x : x);
        const uint8_t *got = im.rows.data() + (y * 40 + x) * 3;
        ASSERT_TRUE(std::equal(want, want + 3, got)) << c.name << " at " << x << "," << y;
      }
    }
  }
}

namespace {

TRIVERTEX Vertex(LONG x, LONG y, uint8_t r, uint8_t g, uint8_t b) {
  // Vertex colours have 16 bits per channel with the value in the high byte, so 255 becomes
  // 0xFF00.
  return TRIVERTEX{x, y, static_cast<COLOR16>(r << 8), static_cast<COLOR16>(g << 8), static_cast<COLOR16>(b << 8), 0};
}

// The decoded pixel's distance from a colour, the largest over the channels.
int Distance(const qv::pclxl::Image &im, int x, int y, std::array<int, 3> want) {
  // Assumes rows of three bytes per pixel with no padding between them.
  const uint8_t *p = im.rows.data() + (static_cast<size_t>(y) * im.width + x) * 3;
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(p[i] - want[i]));
  return d;
}

}  // namespace

// Gradients print as an image of their extent whose corners carry the vertices' colours; a clip narrows it.
TEST(ImageOutput, GradientFillPrintsItsColours) {
  constexpr std::array<int, 3> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
  struct Corner {
    int x, y;
    std::array<int, 3> colour;
    int tolerance;
  };
  struct Case {
    const char *name;
    ULONG mode;
    std::vector<TRIVERTEX> vertices;
    RECTL clip;  // empty: none
    LONG x, y, width, height;
    std::vector<Corner> corners;
  };
  // The colour at a rectangle's far edge belongs to the first pixel outside it, hence the
  // tolerances. Across 40 pixels the last is 39/40 of the way, off by 255 / 40, about 6.4; down 20
  // rows it is 12.75. The triangle includes its vertices' pixels and so is 41 wide, with the
  // corner outside it white. Clipped at 50 of 100, the image starts halfway, at about 128, and
  // does not begin the gradient anew.
  const Case cases[] = {
      {"across", GRADIENT_FILL_RECT_H, {Vertex(10, 10, 255, 0, 0), Vertex(50, 30, 0, 0, 255)}, {}, 10, 10, 40, 20,
       {{0, 0, kRed, 0}, {0, 19, kRed, 0}, {39, 0, kBlue, 8}, {39, 19, kBlue, 8}}},
      {"down", GRADIENT_FILL_RECT_V, {Vertex(10, 10, 255, 0, 0), Vertex(50, 30, 0, 255, 0)}, {}, 10, 10, 40, 20,
       {{0, 0, kRed, 0}, {39, 0, kRed, 0}, {0, 19, kGreen, 14}, {39, 19, kGreen, 14}}},
      {"triangle", GRADIENT_FILL_TRIANGLE,
       {Vertex(0, 0, 255, 0, 0), Vertex(40, 0, 0, 255, 0), Vertex(0, 40, 0, 0, 255)}, {}, 0, 0, 41, 41,
       {{0, 0, kRed, 0}, {40, 0, kGreen, 0}, {0, 40, kBlue, 0}, {40, 40, kWhite, 0}}},
      {"clipped across", GRADIENT_FILL_RECT_H, {Vertex(0, 0, 255, 0, 0), Vertex(100, 10, 0, 0, 255)},
       {50, 0, 100, 10}, 50, 0, 50, 10, {{0, 0, {128, 0, 128}, 2}, {49, 9, kBlue, 4}}},
  };
  for (const Case &c : cases) {
    DrawRecord rec;
    std::vector<TRIVERTEX> v = c.vertices;
    GRADIENT_RECT rect{0, 1};
    GRADIENT_TRIANGLE tri{0, 1, 2};
    // The mesh has no type of its own; the mode tells the entry which structure it points to.
    void *mesh = c.mode == GRADIENT_FILL_TRIANGLE ? static_cast<void *>(&tri) : static_cast<void *>(&rect);
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = c.clip;
    // An empty clip rectangle in the table means that no clip object is passed at all.
    bool clipped = c.clip.right > c.clip.left;
    // Larger than each gradient, so the bounds do not narrow the image.
    RECTL bounds{0, 0, 200, 200};
    POINTL dither{0, 0};
    ASSERT_TRUE(DrvGradientFill(&rec.so, clipped ? &clip : nullptr, nullptr, v.data(), static_cast<ULONG>(v.size()),
                                mesh, 1, &bounds, &dither, c.mode))
        << c.name;
    auto images = Images(rec);
    ASSERT_EQ(images.images.size(), 1u) << c.name;
    const auto &im = images.images[0];
    EXPECT_EQ(im.x, c.x) << c.name;
    EXPECT_EQ(im.y, c.y) << c.name;
    ASSERT_EQ(im.width, c.width) << c.name;
    ASSERT_EQ(im.height, c.height) << c.name;
    for (const Corner &k : c.corners) {
      EXPECT_LE(Distance(im, k.x, k.y, k.colour), k.tolerance) << c.name << " at " << k.x << "," << k.y;
    }
  }
}

// A mesh naming a vertex that is not there fails and prints nothing.
TEST(ImageOutput, GradientFillRefusesABadMesh) {
  DrawRecord rec;
  TRIVERTEX v[2] = {Vertex(0, 0, 0, 0, 0), Vertex(10, 10, 255, 255, 255)};
  // Two vertices are passed, so index 1 is the highest that exists and 5 would be read past the
  // array.
  GRADIENT_RECT rect{0, 5};
  EXPECT_FALSE(DrvGradientFill(&rec.so, nullptr, nullptr, v, 2, &rect, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  std::vector<uint8_t> bytes = rec.take();
  // A refused call may leave nothing in the record, and that already counts as printing nothing.
  // If bytes were written, they still have to decode and hold no image.
  if (bytes.empty()) return;
  auto r = qv::pclxl::decode_stream(bytes);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.job->all(0xB0).empty());
}

// A triangle's image is white around the triangle: it goes with white transparent so what lies under its box
// shows; a rectangle fills its whole image and stays opaque.
TEST(ImageOutput, TriangleGradientsLeaveTheirBoxUncovered) {
  for (ULONG mode : {ULONG{GRADIENT_FILL_TRIANGLE}, ULONG{GRADIENT_FILL_RECT_H}}) {
    DrawRecord rec;
    // Both modes share these vertices; the rectangle is passed the first two, which are its
    // opposite corners.
    TRIVERTEX v[3] = {Vertex(0, 0, 255, 0, 0), Vertex(40, 40, 0, 255, 0), Vertex(0, 40, 0, 0, 255)};
    GRADIENT_TRIANGLE tri{0, 1, 2};
    GRADIENT_RECT rect{0, 1};
    void *mesh = mode == GRADIENT_FILL_TRIANGLE ? static_cast<void *>(&tri) : static_cast<void *>(&rect);
    RECTL bounds{0, 0, 200, 200};
    ASSERT_TRUE(DrvGradientFill(&rec.so, nullptr, nullptr, v, mode == GRADIENT_FILL_TRIANGLE ? 3 : 2, mesh, 1,
                                &bounds, nullptr, mode));
    auto r = qv::pclxl::decode_stream(rec.take());
    ASSERT_TRUE(r) << r.error.message;
    int tx_mode = 0;  // the source transparency in force at BeginImage
    bool seen = false;
    for (const auto &op : r.job->operations) {
      // 0x7C sets the transparency until it is set again, so the last value seen before an image
      // is the one that applies to it.
      if (op.op == 0x7C) tx_mode = static_cast<int>(op.find(45)->value.number());
      if (op.op == 0xB0) {
        seen = true;
        EXPECT_EQ(tx_mode, mode == GRADIENT_FILL_TRIANGLE ? 1 : 0) << mode;
      }
    }
    // Without an image the check inside the loop would not run, and the test would pass with
    // nothing tested.
    EXPECT_TRUE(seen) << mode;
  }
}

namespace {

// A 1-bit top-down mask whose pixel (x, y) is set where `set(x, y)` says so.
struct Mask1 {
  LONG stride;
  Bytes memory;
  SURFOBJ so{};
  template <class F>
  Mask1(LONG w, LONG h, F set) : stride((w + 31) / 32 * 4) {
    // Starts with each pixel clear; the loop sets bits from the left. Pixel 10 is bit 0x80 >> 2 =
    // 0x20 of byte 1.
    memory.assign(static_cast<size_t>(stride) * h, 0);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x)
        if (set(x, y)) memory[static_cast<size_t>(y * stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    so.sizlBitmap = SIZEL{w, h};
    so.iBitmapFormat = BMF_1BPP;
    so.iType = STYPE_BITMAP;
    // Positive, as the top row comes first in memory, so pvBits and pvScan0 are the same address.
    so.lDelta = stride;
    so.pvBits = so.pvScan0 = memory.data();
  }
};

// The source transparency in force at each BeginImage.
std::vector<int> TransparencyAtImages(const qv::pclxl::Job &job) {
  // One element for each image, so comparing with a vector of one value also checks that exactly
  // one image was sent.
  std::vector<int> out;
  int tx_mode = 0;
  for (const auto &op : job.operations) {
    if (op.op == 0x7C) tx_mode = static_cast<int>(op.find(45)->value.number());
    if (op.op == 0xB0) out.push_back(tx_mode);
  }
  return out;
}

}  // namespace

// With a mask the engine composes the transfer: the source where the mask is set, the page (white, sent
// transparent) where it is clear; a background code that paints shows as ink. Without a mask the raster
// operation goes with the image, and one that reads no source fills.
TEST(ImageOutput, StretchBltRopWithAndWithoutAMask) {
  Bitmap24 bmp(8, 4);
  // The mask sets the left half, so each result below should show the source on the left and the
  // background code's effect on the right.
  Mask1 left(8, 4, [](LONG x, LONG) { return x < 4; });
  RECTL src{0, 0, 8, 4};
  // The low byte of the code applies where the mask is set, the high byte where it is clear. 0xCC
  // copies the source, 0xAA leaves the page and 0x00 paints black.
  struct Case {
    const char *name;
    DWORD rop;
    uint8_t right_half;  // every byte of the right half's pixels
  } cases[] = {{"background keeps the page", 0xAACC, 0xFF}, {"background blackness", 0x00CC, 0x00}};
  for (const Case &c : cases) {
    DrawRecord rec;
    // 16 by 8, so each source pixel and each mask pixel covers two by two on the page.
    RECTL dst{20, 30, 36, 38};  // twice the source's size
    POINTL at{0, 0};
    ASSERT_TRUE(DrvStretchBltROP(&rec.so, &bmp.so, &left.so, nullptr, nullptr, nullptr, nullptr, &dst, &src, &at,
                                 COLORONCOLOR, nullptr, c.rop))
        << c.name;
    auto r = qv::pclxl::decode_stream(rec.take());
    ASSERT_TRUE(r) << r.error.message;
    EXPECT_EQ(TransparencyAtImages(*r.job), std::vector<int>{1}) << c.name;
    auto images = qv::pclxl::decoded_images(*r.job);
    ASSERT_TRUE(images) << images.error;
    ASSERT_EQ(images.images.size(), 1u) << c.name;
    const auto &im = images.images[0];
    EXPECT_EQ(im.x, 20);
    EXPECT_EQ(im.y, 30);
    ASSERT_EQ(im.width, 16);
    ASSERT_EQ(im.height, 8);
    for (LONG y = 0; y < 8; ++y) {
      for (LONG x = 0; x < 16; ++x) {
        const uint8_t *got = &im.rows[static_cast<size_t>(y * im.row_bytes + x * 3)];
        for (int k = 0; k < 3; ++k) {
          // Halving the position finds the source pixel: (7, 5) shows source pixel (3, 2). From x
          // = 8 on the mask is clear.
          uint8_t want = x < 8 ? bmp.row(y / 2)[(x / 2) * 3 + k] : c.right_half;
          ASSERT_EQ(got[k], want) << c.name << " at " << x << "," << y;
        }
      }
    }
  }
  {
    // Clipped to a corner: only the visible part is composed and placed.
    DrawRecord rec;
    RECTL dst{0, 0, 8, 4};
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    // The clip is 4 by 2 with its corner at (2, 1), and the image takes that size and place.
    clip.rclBounds = RECTL{2, 1, 6, 3};
    ASSERT_TRUE(DrvStretchBltROP(&rec.so, &bmp.so, &left.so, &clip, nullptr, nullptr, nullptr, &dst, &src, nullptr,
                                 COLORONCOLOR, nullptr, 0xAACC));
    auto images = Images(rec);
    ASSERT_EQ(images.images.size(), 1u);
    EXPECT_EQ(images.images[0].x, 2);
    EXPECT_EQ(images.images[0].y, 1);
    EXPECT_EQ(images.images[0].width, 4);
    EXPECT_EQ(images.images[0].height, 2);
    // The first byte is that of source pixel (2, 1), 2 * 3 = 6 bytes into its row; the mask is set
    // there, so the source shows.
    EXPECT_EQ(images.images[0].rows[0], bmp.row(1)[6]);
  }
  {
    DrawRecord rec;
    RECTL dst{0, 0, 8, 4};
    ASSERT_TRUE(DrvStretchBltROP(&rec.so, &bmp.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr,
                                 COLORONCOLOR, nullptr, 0x6666));
    auto r = qv::pclxl::decode_stream(rec.take());
    ASSERT_TRUE(r) << r.error.message;
    EXPECT_EQ(TransparencyAtImages(*r.job), std::vector<int>{0});
    // Starts at a value no operator carries, so a stream without a SetROP fails. The last one seen
    // is kept.
    int rop = -1;
    for (const auto &op : r.job->operations)
      if (op.op == 0x7B) rop = static_cast<int>(op.find(44)->value.number());  // SetROP
    EXPECT_EQ(rop, 0x66);
    BRUSHOBJ brush{};
    brush.iSolidColor = 0;
    // Source and brush are both passed, and the code reads the brush alone, so the call has to end
    // as a filled rectangle.
    ASSERT_TRUE(DrvStretchBltROP(&rec.so, &bmp.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr,
                                 COLORONCOLOR, &brush, 0xF0F0));
    auto fill = qv::pclxl::decode_stream(rec.take());
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill.job->all(0xA0).size(), 1u);  // Rectangle
    EXPECT_TRUE(fill.job->all(0xB0).empty());
  }
}

// A turned page (as a cell of a sheet layout turns it): the decoder places the image through the page
// transform, and pclxldump --images lists it and writes its pixels as a PNM file.
TEST(ImageDecoder, TurnedPagePlacesImagesAndDumpListsThem) {
  DrawRecord rec;
  // The dump tool and decode_job take a whole job, so the session and the page are opened and
  // closed here instead of being left to the drawing.
  XLOpenJobSession(rec.job.xl);
  WriteStreamBytes(rec.job.xl, qv::render::XLBytes().op(qv::render::xl::kBeginPage));
  // The origin goes into the page state before it is sent, and it is sent before the rotation, so
  // the page turns about (500, 100).
  rec.job.xl.page.origin_x = 500;
  rec.job.xl.page.origin_y = 100;
  XLSetPageOrigin(rec.job.xl);
  XLSetPageRotation(rec.job.xl, 90);
  Bitmap24 bmp(40, 30);
  ASSERT_TRUE(Stretch(rec, bmp, RECTL{10, 20, 50, 50}));
  XLEndPage(rec.job.xl, 1);
  XLCloseJobSession(rec.job.xl);
  Bytes stream = rec.take();
  auto r = qv::pclxl::decode_job(stream);
  ASSERT_TRUE(r) << r.error.message;
  auto images = qv::pclxl::decoded_images(*r.job);
  ASSERT_TRUE(images) << images.error;
  ASSERT_EQ(images.images.size(), 1u);
  const auto &im = images.images[0];
  EXPECT_EQ(im.rotation, 90);
  // The turn sends (x, y) to (500 - y, 100 + x), so (10, 20) lands on (480, 110).
  EXPECT_NEAR(im.x, 480, 1e-9);  // the user's (10, 20) turned a quarter about the page origin
  EXPECT_NEAR(im.y, 110, 1e-9);
  // The opposite corner (50, 50) lands on (450, 150). The placement point is therefore the right
  // end of the box's top edge and not its left.
  EXPECT_EQ(im.box, (qv::pclxl::Box{450, 110, 480, 150}));

  std::string dir = (qvtest::root() / "pclxldump_images").string();
  std::string file = dir + ".pxl";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(stream.data()),
                                              static_cast<std::streamsize>(stream.size()));
  // Returns false for a directory that already exists, so the test needs a fresh root and cannot
  // pick up an old picture.
  ASSERT_TRUE(std::filesystem::create_directories(dir));
  std::string command = std::string(PCLXLDUMP) + " --images=" + dir + " " + file;
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  // Reads to the end of the output before pclose, so the tool cannot block on a full pipe.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0) << out;
  // The tool has to use the same description as the library, followed by the name of the file it
  // wrote.
  EXPECT_EQ(out, qv::pclxl::describe_image(im) + " page1-image001.ppm\n");
  for (const char *part : {"at 480,110 ", "box 450,110-480,150 ", "rotation 90 ", "size 40x30 to 40x30 ", "rgb direct "})
    EXPECT_NE(out.find(part), std::string::npos) << part << " in " << out;
  Bytes got = qvtest::read_file<Bytes>(dir + "/page1-image001.ppm");
  std::string header = "P6\n40 30\n255\n";
  ASSERT_EQ(got.size(), header.size() + 40 * 30 * 3);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), got.begin()));
  for (LONG y = 0; y < 30; ++y) {
    // The picture is written as it was sent, with upright rows of 40 * 3 = 120 bytes; the page's
    // turn shows in the listing and not in the pixels.
    ASSERT_TRUE(std::equal(bmp.row(y), bmp.row(y) + 120, got.begin() + static_cast<ptrdiff_t>(header.size() + y * 120)))
        << "row " << y;
  }
}

// The PNM of indexed images goes through the palette, an index past it white; the checksum follows the rows.
TEST(ImageDecoder, PnmExpandsIndicesAndChecksumsFollowTheRows) {
  qv::pclxl::Image im;
  im.width = 4, im.height = 1, im.mapping = 1, im.depth_bits = 1, im.gray_space = true;
  // One grey byte is a palette of one entry, so index 1 has nothing to look up.
  im.palette = {0x20};  // entry 1 missing
  im.row_bytes = 1;
  im.rows = {0x50};  // 0 1 0 1
  Bytes pnm = qv::pclxl::image_pnm(im);
  std::string header = "P5\n4 1\n255\n";
  ASSERT_EQ(pnm.size(), header.size() + 4);
  EXPECT_EQ(Bytes(pnm.begin() + static_cast<ptrdiff_t>(header.size()), pnm.end()), (Bytes{0x20, 0xFF, 0x20, 0xFF}));
  uint64_t before = qv::pclxl::image_checksum(im);
  // Changes a bit past the four pixels. The picture is the same, but the checksum runs over the
  // raw row bytes and has to differ.
  im.rows = {0x51};
  EXPECT_NE(qv::pclxl::image_checksum(im), before);
  // An image in mode 2 keeps its JPEG bytes undecoded, so there are no pixels to write and the PNM
  // is empty.
  im.modes = {2};
  im.jpeg = {0xFF, 0xD8};
  EXPECT_TRUE(qv::pclxl::image_pnm(im).empty());
  EXPECT_NE(qv::pclxl::describe_image(im).find("compression jpeg jpeg-bytes"), std::string::npos);
}

// The render core's own loads (the JPEG encoder) run with its activation context active, and leave none
// active behind; a plain load sees none.
TEST(ContextLoad, LibrariesLoadInTheCoresActivationContext) {
  auto windows_path = [](const char *name) {
    std::string host = std::string(QV_PROBE_DIR) + "/" + name;
    // The Z: drive stands for the host's root directory, so a host path becomes a Windows one by
    // turning its slashes.
    std::u16string path = u"Z:";
    for (char c : host) path += c == '/' ? u'\\' : static_cast<char16_t>(c);
    return path;
  };
  using Probe = BOOL(WINAPI *)();
  auto probe = [](HMODULE m) {
    // The library notes its state once, while it is being attached, so this asks about the time of
    // the load and not about now.
    auto f = reinterpret_cast<Probe>(reinterpret_cast<void (*)()>(GetProcAddress(m, "ProbeLoadedInContext")));
    return f != nullptr && f() != FALSE;
  };
  HMODULE own = GetModuleHandleW(nullptr);
  HMODULE isolated = LoadLibraryInContextOf(own, windows_path("PROBE_isolated.DLL").c_str());
  ASSERT_NE(isolated, nullptr);
  EXPECT_TRUE(probe(isolated));
  // Preset to a value that is not null, so the null expected below has to come from the call.
  HANDLE after = reinterpret_cast<HANDLE>(1);
  ASSERT_TRUE(GetCurrentActCtx(&after));
  EXPECT_EQ(after, nullptr) << "the context stays active after the load";
  // A library under a different name, since loading the first one again would not run its entry
  // point a second time.
  HMODULE plain = LoadLibraryW(windows_path("PROBE_plain.DLL").c_str());
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(probe(plain));
  // Cleared first, so the error found afterwards belongs to the failed load and was not reset
  // while the context was being left.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryInContextOf(own, windows_path("MISSING.DLL").c_str()), nullptr);
  EXPECT_NE(GetLastError(), 0u) << "the failed load's reason is kept";
  FreeLibrary(isolated);
  FreeLibrary(plain);
}

// Rectangles apart leave white between them in the gradient's image: it goes opaque through the clip
// intersected with their outline (non-zero, so overlaps join); a drawing after it sets its own clip again.
TEST(ImageOutput, RectangleGradientsAreClippedToTheirRectangles) {
  struct Case {
    const char *name;
    ULONG mode;
    std::vector<TRIVERTEX> v;
    std::vector<GRADIENT_TRIANGLE> triangles;
    std::vector<GRADIENT_RECT> rects;
    // Each outline lists left, top, right and bottom in that order, even when the mesh names the
    // corners the other way round: vertices 2 and 3 of the first case, (30, 30) and (20, 20), give
    // 20, 20, 30, 30. In the second case vertices 3 and 2 share y = 5, so that rectangle has no
    // height and leaves no outline.
    std::vector<std::vector<double>> outlines;  // each sub-path's points as written
  } cases[] = {
      {"two rectangles apart", GRADIENT_FILL_RECT_H,
       {Vertex(0, 0, 255, 0, 0), Vertex(10, 10, 0, 255, 0), Vertex(30, 30, 0, 0, 255), Vertex(20, 20, 0, 0, 0)},
       {},
       {{0, 1}, {2, 3}},
       {{0, 0, 10, 10}, {20, 20, 30, 30}}},
      {"overlapping, one without area", GRADIENT_FILL_RECT_V,
       {Vertex(0, 0, 255, 0, 0), Vertex(10, 10, 0, 255, 0), Vertex(5, 5, 0, 0, 255), Vertex(20, 5, 0, 0, 0)},
       {},
       {{0, 1}, {3, 2}, {2, 1}},
       {{0, 0, 10, 10}, {5, 5, 10, 10}}},
  };
  for (const Case &c : cases) {
    DrawRecord rec;
    RECTL bounds{0, 0, 200, 200};
    void *mesh = c.mode == GRADIENT_FILL_TRIANGLE ? static_cast<void *>(const_cast<GRADIENT_TRIANGLE *>(c.triangles.data()))
                                                  : static_cast<void *>(const_cast<GRADIENT_RECT *>(c.rects.data()));
    ULONG n = static_cast<ULONG>(c.mode == GRADIENT_FILL_TRIANGLE ? c.triangles.size() : c.rects.size());
    std::vector<TRIVERTEX> v = c.v;
    ASSERT_TRUE(DrvGradientFill(&rec.so, nullptr, nullptr, v.data(), static_cast<ULONG>(v.size()), mesh, n, &bounds,
                                nullptr, c.mode))
        << c.name;
    BRUSHOBJ brush{};
    brush.iSolidColor = 0;
    RECTL box{0, 0, 5, 5};
    // A plain fill after the gradient; if the narrowed clip stayed in force, it would be cut to
    // the gradient's rectangles.
    ASSERT_TRUE(DrvBitBlt(&rec.so, nullptr, nullptr, nullptr, nullptr, &box, nullptr, nullptr, &brush, nullptr, 0xF0F0));
    auto r = qv::pclxl::decode_stream(rec.take());
    ASSERT_TRUE(r) << r.error.message;
    EXPECT_EQ(TransparencyAtImages(*r.job), std::vector<int>{0}) << c.name;
    std::vector<std::vector<double>> outlines;
    int clip_mode = 0, intersect_before_image = 0, clips_after_image = 0;  // the session starts non-zero
    bool image_seen = false;
    for (const auto &op : r.job->operations) {
      switch (op.op) {
        // A cursor move starts a new sub-path, and the lines that follow add their points to it.
        case 0x6B: outlines.push_back(op.find(76)->value.numbers); break;  // SetCursor
        case 0x9B: {                                                        // LinePath: its points
          if (!outlines.empty() && op.data) {
            // Points are signed 16-bit values with the low byte first, taken two bytes at a time.
            for (size_t i = 0; i + 1 < op.data->size(); i += 2)
              outlines.back().push_back(static_cast<int16_t>((*op.data)[i] | (*op.data)[i + 1] << 8));
          }
          break;
        }
        // A rectangle path brings its four coordinates in one operator and is complete as it
        // stands.
        case 0xA1: outlines.push_back(op.find(66)->value.numbers); break;  // RectanglePath
        case 0x7F: clip_mode = static_cast<int>(op.find(84)->value.number()); break;  // SetClipMode
        case 0x67: intersect_before_image += image_seen ? 0 : 1; break;            // SetClipIntersect
        case 0xB0:  // BeginImage, after its own SetCursor
          image_seen = true;
          // The image's cursor move was stored as if it began an outline; removing it leaves the
          // clip's outlines alone for the comparison.
          outlines.pop_back();
          EXPECT_EQ(clip_mode, 0) << c.name << ": non-zero rule";
          break;
        // These operators set a clip anew instead of intersecting it, and they are counted just
        // after the image.
        case 0x62: case 0x68: case 0x69: clips_after_image += image_seen ? 1 : 0; break;
        default: break;
      }
    }
    // One intersection for the whole gradient: the outlines form a single path, since intersecting
    // them one by one would leave nothing of two rectangles that lie apart.
    EXPECT_EQ(intersect_before_image, 1) << c.name;
    EXPECT_EQ(outlines, c.outlines) << c.name;
    EXPECT_GT(clips_after_image, 0) << c.name << ": the fill after the gradient sets its clip again";
  }
}
