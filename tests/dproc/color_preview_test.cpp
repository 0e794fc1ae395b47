// The colour preview's arithmetic: slider percents, the tone curve against ImageMagick's levels, the median,
// and saturation through shlwapi (checked with python3's colorsys) or, with it hidden, the fallback; then the
// image library's real sample pictures drawn into a 24-bit bitmap and compared with ImageMagick and colorsys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "color_preview.h"
#include "page_frame.h"
#include "qv/paths.h"
#include "qv/modules.h"
#include "qvtest.h"
#include "shlwapi.h"
#include "windows.h"

namespace {
namespace fs = std::filesystem;

TEST(ColorPreview, SliderValuesBecomePercents) {
  // Each slider step is MulDiv(v, 100, 9), rounded to nearest: 5 gives 55.6 and so 56, and -5
  // mirrors it. A value past the slider's end is held at the end, so 12 gives 100 and not 133.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 11}, {5, 56}, {9, 100}, {-9, -100}, {-5, -56}, {12, 100}};
  for (auto [v, percent] : cases) EXPECT_EQ(PreviewPercent(v), percent) << v;
}

TEST(ColorPreview, ToneCurveEdges) {
  BYTE t[256];
  BuildPreviewToneTable(128, 0, 0, t);
  // With no contrast and no brightness the curve must be the exact identity, whatever the median.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  BuildPreviewToneTable(128, 0, 100, t);
  // Brightness is added in levels after the contrast step and stops at 255: 200 + 100 is held at
  // 255, while 100 + 100 is 200.
  EXPECT_EQ(t[200], 255);
  EXPECT_EQ(t[100], 200);
  // One lightness L: more contrast cuts at L.
  BuildPreviewToneTable(90, 100, 0, t);
  // At contrast 100 both bounds meet at the median, MulDiv(90, 100, 100) = 90 and 255 -
  // MulDiv(165, 100, 100) = 90. The ramp between them has no width, and the median itself belongs
  // to the white side.
  EXPECT_EQ(t[89], 0);
  EXPECT_EQ(t[90], 255);
  // Least contrast maps every level to the median.
  BuildPreviewToneTable(70, -100, 0, t);
  // Steps of 15 still reach both ends of the table, since 255 is 17 * 15.
  for (int i = 0; i < 256; i += 15) EXPECT_EQ(t[i], 70) << i;
}

// ImageMagick's -level (more contrast), +level (less) and -evaluate add on a grey ramp, within one level.
TEST(ColorPreview, ToneCurveMatchesImageMagickLevels) {
  struct Case {
    int median, contrast, brightness;
  };
  // The changes are percents that slider steps really give: 56 is step 5, 33 is step 3, 22 is step
  // 2, -78 is step -7 and -44 is step -4.
  const Case cases[] = {{100, 56, 0}, {100, -56, 0}, {160, 33, 22}, {60, -78, -44}, {128, 0, 56}};
  const fs::path ramp = qvtest::root() / "ramp.pgm", out = qvtest::root() / "out.pgm";
  {
    // The inner block closes the stream, so the ramp is completely on disk before the convert
    // command opens it.
    std::ofstream f(ramp, std::ios::binary);
    // A binary greymap of one row in which pixel i holds level i, so the converted file can be
    // read back as a 256-entry tone table.
    f << "P5\n256 1\n255\n";
    for (int i = 0; i < 256; ++i) f.put(char(i));
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.median) + " " + std::to_string(c.contrast) + " " + std::to_string(c.brightness));
    BYTE t[256];
    BuildPreviewToneTable(c.median, c.contrast, c.brightness, t);
    const int m = c.median, k = c.contrast;
    std::string level;
    // Percents of full scale keep the command independent of ImageMagick's internal sample depth:
    // 56 levels become 21.96%.
    auto pct = [](int v) { return std::to_string(v * 100.0 / 255) + "%"; };
    // Median 100 with contrast 56 gives the bounds 56 and 255 - MulDiv(155, 56, 100) = 168. More
    // contrast stretches the inputs 56..168 over 0..255; contrast -56 squeezes 0..255 into
    // 56..168. Either way level 100 stays about where it is. Contrast 0 leaves the option out.
    if (k > 0)
      level = "-level " + pct(MulDiv(m, k, 100)) + "," + pct(255 - MulDiv(255 - m, k, 100));
    else if (k < 0)
      level = "+level " + pct(MulDiv(m, -k, 100)) + "," + pct(255 - MulDiv(255 - m, -k, 100));
    const std::string command = "convert " + ramp.string() + " " + level + " -evaluate add " +
                                pct(c.brightness) + " -depth 8 " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream f(out, std::ios::binary);
    std::string head;
    // The three header lines (magic, size, maximum) are skipped so that the next byte read is the
    // result for level 0.
    std::getline(f, head);
    std::getline(f, head);
    std::getline(f, head);
    for (int i = 0; i < 256; ++i) {
      const int expected = f.get();
      ASSERT_LE(std::abs(expected - int(t[i])), 1) << "level " << i;
    }
  }
}

TEST(ColorPreview, MedianIsTheFirstBinPastHalfThePixels) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 4;
  h.biHeight = 2;
  h.biBitCount = 8;
  // RGBQUAD lists blue, green, red. The second entry's lightness is the mean of its largest and
  // smallest channel, (200 + 0) / 2 = 100, not the mean of all three.
  const RGBQUAD table[3] = {{10, 10, 10, 0}, {0, 200, 100, 0}, {250, 250, 250, 0}};  // lightness 10, 100, 250
  const BYTE rows[8] = {0, 1, 1, 2, 2, 2, 2, 2};
  // The running count over the lightness bins is 1 at 10, 3 at 100 and 8 at 250, so 250 is the
  // first to pass half of the 8 pixels. Rows of 4 one-byte pixels need no padding.
  EXPECT_EQ(PreviewMedianLightness(h, table, 3, rows, sizeof rows), 250);
  const BYTE dark[8] = {0, 0, 0, 0, 1, 2, 2, 2};
  // Four pixels at lightness 10 are exactly half, which is not enough: the count must exceed 4,
  // and it does so only at 100, where it reaches 5.
  EXPECT_EQ(PreviewMedianLightness(h, table, 3, dark, sizeof dark), 100);
  const BYTE one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(PreviewMedianLightness(h, table, 3, one, sizeof one), 100);
  // All white: no bin up to 253 passes half.
  const RGBQUAD white[1] = {{255, 255, 255, 0}};
  const BYTE all[8] = {};
  EXPECT_EQ(PreviewMedianLightness(h, white, 1, all, sizeof all), 254);
}

// Stored blue first, so the first entry is a red of 200, 40, 40. The last is a grey with
// saturation 0, kept in to exercise the case that has no hue.
const RGBQUAD kColours[] = {{40, 40, 200, 0}, {200, 120, 30, 0}, {90, 180, 60, 0}, {128, 128, 128, 0}};

// colorsys's saturation of each colour on the scale of 240.
std::vector<int> ColorsysSaturation(const RGBQUAD *c, size_t n) {
  std::string list;
  for (size_t i = 0; i < n; ++i)
    list += "(" + std::to_string(c[i].rgbRed) + "," + std::to_string(c[i].rgbGreen) + "," +
            std::to_string(c[i].rgbBlue) + "),";
  // The program sits between single quotes for the shell, which holds because the inserted list
  // contains nothing but digits, commas and brackets.
  const std::string command = "python3 -c 'import colorsys\nfor r,g,b in [" + list +
                              "]:\n print(round(colorsys.rgb_to_hls(r/255,g/255,b/255)[2]*240))'";
  std::vector<int> out;
  FILE *p = popen(command.c_str(), "r");
  // Reading ends at the first thing that is not a number. If Python cannot run, the result is
  // short or empty, so callers must compare its size with the input's before indexing it.
  for (int v = 0; p && std::fscanf(p, "%d", &v) == 1;) out.push_back(v);
  if (p) pclose(p);
  return out;
}

TEST(ColorPreview, SaturationThroughShlwapiFollowsColorsys) {
  const std::vector<int> before = ColorsysSaturation(kColours, std::size(kColours));
  ASSERT_EQ(before.size(), std::size(kColours));
  for (int percent : {56, -33}) {
    SCOPED_TRACE(percent);
    RGBQUAD c[std::size(kColours)];
    std::copy(std::begin(kColours), std::end(kColours), c);
    SaturatePreviewColours(c, std::size(c), percent);
    const std::vector<int> after = ColorsysSaturation(c, std::size(c));
    ASSERT_EQ(after.size(), std::size(c));
    for (size_t i = 0; i < std::size(c); ++i) {
      const int s = before[i];
      // A decrease scales the saturation, an increase closes part of the gap to 240. The red's 160
      // becomes 160 + MulDiv(80, 56, 100) = 205 at 56, and MulDiv(160, 67, 100) = 107 at -33. The
      // lower bound is 1, not 0.
      const int expected = std::clamp(percent < 0 ? MulDiv(s, percent + 100, 100) : s + MulDiv(240 - s, percent, 100), 1, 240);
      // A grey takes the least saturation, which its RGB levels cannot show.
      if (s == 0) continue;
      // The slack of 3 covers the rounding to 8-bit RGB levels between the change and the second
      // measurement.
      EXPECT_LE(std::abs(after[i] - expected), 3) << i;
    }
  }
}

TEST(ColorPreview, LeastSaturationIsOneWithShlwapiAndGreyWithout) {
  // The hidden pass comes last, so the module is still hidden when the loop ends and has to be
  // shown again below.
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    qv::hide_system_module(u"shlwapi.dll", hidden);
    RGBQUAD c[std::size(kColours)];
    std::copy(std::begin(kColours), std::end(kColours), c);
    SaturatePreviewColours(c, std::size(c), -100);
    for (size_t i = 0; i < std::size(c); ++i) {
      WORD h = 0, l = 0, s = 0;
      ColorRGBToHLS(RGB(kColours[i].rgbRed, kColours[i].rgbGreen, kColours[i].rgbBlue), &h, &l, &s);
      if (hidden) {
        EXPECT_EQ(c[i].rgbRed, c[i].rgbGreen) << i;
        EXPECT_EQ(c[i].rgbGreen, c[i].rgbBlue) << i;
        // Without shlwapi full desaturation sets the three channels to the colour's largest one:
        // 200, 40, 40 becomes 200, 200, 200, not its lightness 120.
        EXPECT_EQ(c[i].rgbRed, std::max({kColours[i].rgbRed, kColours[i].rgbGreen, kColours[i].rgbBlue})) << i;
      } else {
        // With shlwapi the hue and lightness are kept and the saturation stops at 1, so the
        // expected colour is built from the original's own h and l.
        EXPECT_EQ(RGB(c[i].rgbRed, c[i].rgbGreen, c[i].rgbBlue), ColorHLSToRGB(h, l, 1)) << i;
      }
    }
  }
  // Hiding outlives the loop; left on, the check below and later tests in this process would take
  // the fallback.
  qv::hide_system_module(u"shlwapi.dll", false);
  RGBQUAD c[std::size(kColours)];
  std::copy(std::begin(kColours), std::end(kColours), c);
  SaturatePreviewColours(c, std::size(c), 0);
  // A change of 0 must return the same bytes, with no rounding from a trip through the HLS scale.
  EXPECT_EQ(std::memcmp(c, kColours, sizeof c), 0);
}

// ---- The sample pictures of the image library ----

class ColorPreviewSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1R.DLL").string()).c_str());
    // A failed load stops here, before a null instance is handed to the preview code; the test
    // body is then skipped.
    ASSERT_TRUE(library_);
    SetImgResInst(library_);
  }
  void TearDown() override {
    // The preview code's instance is cleared before the library is freed, so it does not keep a
    // handle to an unloaded module. TearDown also runs after a failed SetUp, hence the null check
    // on the next line.
    SetImgResInst(nullptr);
    if (library_) FreeLibrary(library_);
  }

  // The resource's bytes (a packed DIB).
  std::vector<BYTE> Resource(UINT id) {
    HRSRC r = FindResourceW(library_, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_BITMAP));
    // An absent resource gives an empty vector, which must not be passed on to Header.
    if (!r) return {};
    const BYTE *p = static_cast<const BYTE *>(LockResource(LoadResource(library_, r)));
    return std::vector<BYTE>(p, p + SizeofResource(library_, r));
  }
  static BITMAPINFOHEADER Header(const std::vector<BYTE> &dib) {
    BITMAPINFOHEADER h{};
    // Needs at least 40 bytes in the vector; copying avoids relying on the alignment of the byte
    // buffer.
    std::memcpy(&h, dib.data(), sizeof h);
    return h;
  }

  // The picture as a BMP file, for ImageMagick.
  fs::path WriteBmp(const std::vector<BYTE> &dib, const std::string &name) {
    const BITMAPINFOHEADER h = Header(dib);
    // A bitmap resource has no file header, so its 14 bytes are added here. Picture 485 has 21
    // colours, which puts the pixels at 14 + 40 + 84 = 138. A biClrUsed of 0 means the full
    // palette for the depth; the rule suits palette pictures only.
    const DWORD offset = 14 + h.biSize + 4 * (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount));
    const DWORD size = 14 + DWORD(dib.size());
    std::string head = "BM";
    // The fields after "BM" are the file size, a reserved zero and the pixel offset, each written
    // low byte first.
    for (DWORD v : {size, DWORD(0), offset})
      for (int i = 0; i < 4; ++i) head += char((v >> (8 * i)) & 0xFF);
    const fs::path file = qvtest::root() / name;
    std::ofstream f(file, std::ios::binary);
    f << head;
    f.write(reinterpret_cast<const char *>(dib.data()), std::streamsize(dib.size()));
    return file;
  }

  // RGB rows top to bottom of an ImageMagick result.
  static std::vector<BYTE> ReadPpm(const fs::path &file, int *w, int *h) {
    std::ifstream f(file, std::ios::binary);
    std::string magic;
    int max = 0;
    f >> magic >> *w >> *h >> max;
    // Exactly one whitespace byte separates the maximum from the pixels. Left unread, it would
    // shift each channel by one.
    f.get();
    std::vector<BYTE> rgb(size_t(*w) * size_t(*h) * 3);
    f.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
    return rgb;
  }

  // The preview drawn centred in a 64 x 64 item over a background colour; RGB rows top to bottom.
  struct Drawn {
    std::vector<BYTE> rgb;
    int size = 64;
    // No bounds check: x and y must lie in 0..63. The pointer is valid only while this object and
    // its vector are unchanged.
    const BYTE *at(int x, int y) const { return &rgb[(size_t(y) * size_t(size) + size_t(x)) * 3]; }
  };
  static Drawn Draw(UINT picture, UINT mask, int b, int c, int s, COLORREF background) {
    Drawn out;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = out.size;
    // A negative height makes the rows run top to bottom, so y below can index the bits directly.
    info.bmiHeader.biHeight = -out.size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, out.size, out.size};
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    DRAWITEMSTRUCT item{};
    item.hDC = dc;
    item.rcItem = all;
    DrawColorPreview(&item, picture, mask, b, c, s);
    // GDI may still hold batched drawing; it must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    const size_t stride = (size_t(out.size) * 3 + 3) & ~size_t(3);
    for (int y = 0; y < out.size; ++y)
      for (int x = 0; x < out.size; ++x) {
        const BYTE *p = static_cast<const BYTE *>(bits) + size_t(y) * stride + size_t(x) * 3;
        // The bitmap stores blue, green, red; the bytes are swapped to match the order of ReadPpm.
        out.rgb.insert(out.rgb.end(), {p[2], p[1], p[0]});
      }
    // The bitmap has to be deselected before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
  }

  // Whether the mask is black (the picture shows) at a picture pixel, rows top to bottom.
  static bool Opaque(const std::vector<BYTE> &mask, int x, int y) {
    const BITMAPINFOHEADER h = Header(mask);
    // One-bit rows are padded to 32 bits: 48 pixels take 6 bytes but occupy 8.
    const size_t stride = ((size_t(h.biWidth) + 31) / 32) * 4;
    // The 8 bytes skipped after the header are the mask's two palette entries.
    const BYTE *rows = mask.data() + h.biSize + 8;
    // Rows are stored bottom-up, so picture row 0 is stored row 47. Within a byte the leftmost
    // pixel is the highest bit: x = 10 is bit 5 of byte 1.
    const BYTE byte = rows[size_t(h.biHeight - 1 - y) * stride + size_t(x / 8)];
    return ((byte >> (7 - x % 8)) & 1) == 0;
  }

  HMODULE library_ = nullptr;
};

TEST_F(ColorPreviewSamples, PicturesAndSwatchesHaveTheirSizesAndColourCounts) {
  struct Case {
    UINT id;
    WORD bits;
    DWORD colours;  // 0: not checked
    LONG width, height;
  };
  const Case cases[] = {{485, 8, 21, 48, 48}, {486, 1, 2, 48, 48}, {487, 8, 14, 48, 48}, {488, 1, 2, 48, 48},
                        {489, 8, 30, 48, 48}, {490, 1, 2, 48, 48}, {455, 24, 0, 40, 12}, {457, 24, 0, 40, 12},
                        {459, 24, 0, 40, 12}, {461, 24, 0, 40, 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<BYTE> dib = Resource(c.id);
    ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER h = Header(dib);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);  // bottom-up
    if (c.colours) {
      EXPECT_EQ(h.biClrUsed, c.colours);
    }
  }
}

// No change draws the picture itself where its mask is black and leaves the background elsewhere.
TEST_F(ColorPreviewSamples, AllZeroDrawsThePictureThroughItsMask) {
  const COLORREF background = RGB(0xC0, 0xD0, 0xE0);
  for (auto [picture, maskId] : {std::pair{485u, 486u}, {487u, 488u}, {489u, 490u}}) {
    SCOPED_TRACE(picture);
    const fs::path bmp = WriteBmp(Resource(picture), "sample.bmp"), ppm = qvtest::root() / "sample.ppm";
    ASSERT_EQ(std::system(("convert " + bmp.string() + " -depth 8 " + ppm.string()).c_str()), 0);
    int w = 0, h = 0;
    const std::vector<BYTE> expected = ReadPpm(ppm, &w, &h);
    const std::vector<BYTE> mask = Resource(maskId);
    const Drawn d = Draw(picture, maskId, 0, 0, 0, background);
    int opaque = 0, clear = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A 48-pixel picture centred in the 64-pixel item starts at (64 - 48) / 2 = 8 in both
        // directions.
        const BYTE *got = d.at(8 + x, 8 + y);
        if (Opaque(mask, x, y)) {
          ++opaque;
          ASSERT_EQ(std::memcmp(got, &expected[(size_t(y) * size_t(w) + size_t(x)) * 3], 3), 0) << x << "," << y;
        } else {
          ++clear;
          ASSERT_EQ(RGB(got[0], got[1], got[2]), background) << x << "," << y;
        }
      }
    // Of 2304 pixels, more than 1000 must have been compared with the picture and some with the
    // background; otherwise a blank mask would let the loop pass without testing the drawing.
    EXPECT_GT(opaque, 1000);
    EXPECT_GT(clear, 0);
    // Outside the picture's square the item is untouched.
    EXPECT_EQ(RGB(d.at(2, 2)[0], d.at(2, 2)[1], d.at(2, 2)[2]), background);
  }
}

// Contrast and brightness on the real samples: ImageMagick's -level (more contrast) or +level (less) with the
// bounds taken around the picture's median lightness, then -evaluate add; within one level inside the mask.
TEST_F(ColorPreviewSamples, ToneChangesMatchImageMagickOnTheSamples) {
  struct Case {
    UINT picture, mask;
    int brightness, contrast;  // slider values
  };
  const Case cases[] = {{485, 486, 5, 0}, {485, 486, -9, 0}, {489, 490, 0, 4}, {489, 490, 0, -6},
                        {489, 490, 0, 9}, {489, 490, 0, -9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.picture) + " b" + std::to_string(c.brightness) + " c" + std::to_string(c.contrast));
    const std::vector<BYTE> dib = Resource(c.picture);
    const BITMAPINFOHEADER h = Header(dib);
    const auto *table = reinterpret_cast<const RGBQUAD *>(dib.data() + h.biSize);
    const BYTE *rows = dib.data() + h.biSize + 4 * h.biClrUsed;
    // The bounds depend on the picture's median, so the test takes it from the same function the
    // first tests check with known pixels. The palette follows the header and the rows follow the
    // palette, at 4 bytes an entry.
    const int m = PreviewMedianLightness(h, table, h.biClrUsed, rows, dib.size() - h.biSize - 4 * h.biClrUsed);
    // The command needs percents (4 gives 44, -6 gives -67), while Draw takes the slider values
    // themselves.
    const int k = PreviewPercent(c.contrast), b = PreviewPercent(c.brightness);
    auto pct = [](int v) { return std::to_string(v * 100.0 / 255) + "%"; };
    std::string level;
    if (k > 0) level = "-level " + pct(MulDiv(m, k, 100)) + "," + pct(255 - MulDiv(255 - m, k, 100));
    if (k < 0) level = "+level " + pct(MulDiv(m, -k, 100)) + "," + pct(255 - MulDiv(255 - m, -k, 100));
    const fs::path bmp = WriteBmp(dib, "sample.bmp"), ppm = qvtest::root() / "sample.ppm";
    const std::string command = "convert " + bmp.string() + " " + level + " -evaluate add " + pct(b) + " -depth 8 " +
                                ppm.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int w = 0, hgt = 0;
    const std::vector<BYTE> expected = ReadPpm(ppm, &w, &hgt);
    const std::vector<BYTE> mask = Resource(c.mask);
    const Drawn d = Draw(c.picture, c.mask, c.brightness, c.contrast, 0, RGB(255, 255, 255));
    int worst = 0;
    for (int y = 0; y < hgt; ++y)
      for (int x = 0; x < w; ++x) {
        // Where the mask is clear the item shows the background, which has no counterpart in the
        // converted picture.
        if (!Opaque(mask, x, y)) continue;
        for (int ch = 0; ch < 3; ++ch)
          worst = std::max(worst, std::abs(int(d.at(8 + x, 8 + y)[ch]) -
                                           int(expected[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(ch)])));
      }
    EXPECT_LE(worst, 1);
  }
}

// EachPhoto brightness +5 lifts every level by MulDiv(5, 100, 9) = 56.
TEST_F(ColorPreviewSamples, BrightnessFiveLiftsEveryLevelByFiftySix) {
  const std::vector<BYTE> mask = Resource(486);
  // The unchanged drawing is the baseline, so this check needs no outside tool and isolates the
  // brightness step.
  const Drawn plain = Draw(485, 486, 0, 0, 0, RGB(255, 255, 255)), lifted = Draw(485, 486, 5, 0, 0, RGB(255, 255, 255));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      if (Opaque(mask, x, y)) {
        // Levels above 199 are held at 255 and do not wrap round.
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(lifted.at(8 + x, 8 + y)[ch], std::min(255, plain.at(8 + x, 8 + y)[ch] + 56)) << x << "," << y;
      }
}

// Saturation on the saturation sample: each drawn colour's HLS saturation (colorsys, scale 240) against the
// change applied to the original's; greys are left out (their saturation cannot show in RGB).
TEST_F(ColorPreviewSamples, SaturationOnTheSampleFollowsColorsys) {
  const std::vector<BYTE> dib = Resource(487);
  const BITMAPINFOHEADER h = Header(dib);
  const auto *table = reinterpret_cast<const RGBQUAD *>(dib.data() + h.biSize);
  std::vector<int> before = ColorsysSaturation(table, h.biClrUsed);
  ASSERT_EQ(before.size(), h.biClrUsed);
  const std::vector<BYTE> mask = Resource(488);
  const BYTE *rows = dib.data() + h.biSize + 4 * h.biClrUsed;
  const size_t stride = (size_t(h.biWidth) + 3) & ~size_t(3);
  for (int slider : {4, -5, 9}) {
    SCOPED_TRACE(slider);
    const int s = PreviewPercent(slider);
    const Drawn d = Draw(487, 488, 0, 0, slider, RGB(255, 255, 255));
    // One drawn colour per table entry, read where the entry is used.
    std::vector<RGBQUAD> seen(h.biClrUsed);
    std::vector<bool> found(h.biClrUsed);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        // One byte per pixel is a palette index; stored rows run bottom-up, so drawn row 0 is
        // stored row 47.
        const BYTE index = rows[size_t(47 - y) * stride + size_t(x)];
        if (!Opaque(mask, x, y) || found[index]) continue;
        const BYTE *p = d.at(8 + x, 8 + y);
        // The drawn bytes are red, green, blue, and RGBQUAD wants blue first.
        seen[index] = RGBQUAD{p[2], p[1], p[0], 0};
        found[index] = true;
      }
    // Entries not met under the mask stay black, which keeps the results aligned with the palette;
    // the loop below skips them.
    const std::vector<int> after = ColorsysSaturation(seen.data(), seen.size());
    ASSERT_EQ(after.size(), seen.size());
    int checked = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
      if (!found[i] || before[i] == 0) continue;
      const int expected = std::clamp(s < 0 ? MulDiv(before[i], s + 100, 100) : before[i] + MulDiv(240 - before[i], s, 100), 1, 240);
      EXPECT_LE(std::abs(after[i] - expected), 3) << i;
      ++checked;
    }
    // Guards against a pass in which nearly all of the 14 entries were skipped as greys or not
    // found.
    EXPECT_GE(checked, 12);
  }
}

// A picture that is not plain draws nothing; the item keeps its background.
TEST_F(ColorPreviewSamples, AMissingMaskDrawsNothing) {
  // The picture exists but the mask id does not: the preview must then leave the item alone, not
  // draw the picture as a full square.
  const Drawn d = Draw(485, 65000, 0, 0, 0, RGB(10, 20, 30));
  for (size_t i = 0; i < d.rgb.size(); i += 3) ASSERT_EQ(RGB(d.rgb[i], d.rgb[i + 1], d.rgb[i + 2]), RGB(10, 20, 30));
}

}  // namespace
