// Pictures through the whole driver: the sample's PNG comes back from the stream's blocks pixel for pixel at
// the page file's rectangle, and a photo sent as JPEG is decoded by djpeg and measured by ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell_quote.h"
#include "pclxl_images.h"
#include "qvtest.h"
#include "read_file.h"

namespace {
namespace fs = std::filesystem;
using namespace qv::pclxl;

using qvtest::quote;

std::vector<uint8_t> read_all(const fs::path &p) {
  return qvtest::read_file<std::vector<uint8_t>>(p);
}

// The return type is void because ASSERT_EQ leaves a function with a bare return. A failed run
// therefore ends only this helper: the failure is recorded and the calling test goes on to its
// next statement. `options` joins the command unquoted, so it can hold several shell words, and a
// value with spaces must come already quoted.
void print(const fs::path &page_file, const fs::path &out, const std::string &options = "") {
  std::string messages;
  ASSERT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                            quote(qvtest::driver_dir()) + " " + quote(page_file) + " -o " + quote(out) + " " + options,
                        &messages),
            0)
      << messages;
}

// Fills `job` only when the stream decodes; otherwise `job` stays as the caller made it and the
// result carries an error, which callers assert on before using either. EXPECT_TRUE is used here
// because a fatal assertion can't stand in a function that returns a value.
ImageResult images_of(const fs::path &job_file, Job &job) {
  auto r = decode_job(read_all(job_file));
  EXPECT_TRUE(r) << r.error.message;
  if (!r) return {{}, "undecodable"};
  job = *r.job;
  return decoded_images(job);
}

}  // namespace

TEST(SamplePicture, PrintsOnBothPagesWithItsPixels) {
  const fs::path job_file = qvtest::root() / "sample.prn", rgba = qvtest::root() / "logo.rgba";
  print(qvtest::source_dir() / "samples" / "sample.qvp", job_file);
  std::string messages;
  ASSERT_EQ(qvtest::run("convert " + quote(qvtest::source_dir() / "samples" / "logo.png") + " -depth 8 rgba:" +
                            quote(rgba),
                        &messages),
            0)
      << messages;
  std::vector<uint8_t> png = read_all(rgba);
  // Four bytes a pixel, 3,072 in all; the pixel loop below indexes this buffer without further
  // checks.
  ASSERT_EQ(png.size(), 32u * 24 * 4);
  Job job;
  ImageResult r = images_of(job_file, job);
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(r.images.size(), 2u);
  // The page file's rectangles in millimetres, at 600 dpi.
  struct Place {
    int page;
    double x, y, w, h;
  } places[] = {{1, 120, 170, 64, 48}, {2, 30, 45, 32, 24}};
  for (size_t i = 0; i < 2; ++i) {
    const Image &im = r.images[i];
    const Place &p = places[i];
    // Millimetres to dots: 120 mm gives 120 * 600 / 25.4 = 2834.6, so the checks allow one dot for
    // rounding to whole positions.
    auto px = [](double mm) { return mm * 600 / 25.4; };
    EXPECT_EQ(im.page, p.page);
    EXPECT_NEAR(im.x, px(p.x), 1.0);
    EXPECT_NEAR(im.y, px(p.y), 1.0);
    EXPECT_NEAR(im.dest_width, px(p.w), 1.0);
    EXPECT_NEAR(im.dest_height, px(p.h), 1.0);
    ASSERT_EQ(im.width, 32);
    ASSERT_EQ(im.height, 24);
    // The stream has three bytes a pixel and the reference four, hence the strides 3 * k and 4 * k
    // below.
    ASSERT_EQ(im.components(), 3);
    // Opaque pixels come back as they are; the half-transparent ones the platform lays on white.
    for (size_t k = 0; k < 32u * 24; ++k) {
      if (png[4 * k + 3] != 255) continue;
      for (size_t c = 0; c < 3; ++c) ASSERT_EQ(im.rows[3 * k + c], png[4 * k + c]) << "pixel " << k;
    }
  }
}

TEST(JpegPhoto, OneJpegBlockThatDjpegDecodes) {
  std::string messages;
  ASSERT_EQ(qvtest::run("command -v djpeg && command -v convert", &messages), 0)
      << "djpeg or ImageMagick is missing: they are in .ci/packages.d/jpeg.txt (tools/setup.sh installs them)";
  const fs::path dir = qvtest::root();
  // The fixed seed keeps the generated picture the same from run to run.
  ASSERT_EQ(qvtest::run("convert -size 2000x1500 -seed 7 plasma:fractal " + quote(dir / "photo.png"), &messages), 0)
      << messages;
  {
    std::ofstream qvp(dir / "photo.qvp");
    // 2,000 x 1,500 pixels at 600 dpi.
    qvp << "qvprint 1\npage A4 portrait\nimage 10 10 84.66667 63.5 \"photo.png\"\n";
  }
  print(dir / "photo.qvp", dir / "photo.prn", "--set nCompressMode=4");
  Job job;
  ImageResult r = images_of(dir / "photo.prn", job);
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(r.images.size(), 1u);
  const Image &im = r.images[0];
  EXPECT_EQ(im.width, 2000);
  EXPECT_EQ(im.height, 1500);
  // Comparing the whole list fails on a second entry as well as on another mode.
  ASSERT_EQ(im.modes, std::vector<int>{2});
  EXPECT_EQ(job.all(0xB1).size(), 1u);  // one ReadImage
  {
    // The inner scope closes the stream, so the file is fully written before djpeg opens it.
    std::ofstream out(dir / "photo.jpg", std::ios::binary);
    out.write(reinterpret_cast<const char *>(im.jpeg.data()), static_cast<std::streamsize>(im.jpeg.size()));
  }
  messages.clear();
  ASSERT_EQ(qvtest::run("djpeg -outfile " + quote(dir / "back.ppm") + " " + quote(dir / "photo.jpg") + " 2>&1",
                        &messages),
            0)
      << messages;
  EXPECT_TRUE(messages.empty()) << "djpeg warned: " << messages;
  messages.clear();
  // compare exits with 1 when pictures differ, as a lossy copy does, so a nonzero status is
  // accepted here.
  ASSERT_NE(qvtest::run("compare -metric PSNR " + quote(dir / "photo.png") + " " + quote(dir / "back.ppm") +
                            " null: 2>&1",
                        &messages),
            -1);
  // An error text in place of the number makes atof return 0, which fails the limit below.
  double psnr = std::atof(messages.c_str());
  EXPECT_GT(psnr, 30.0) << messages;
}

// Blank-page removal sees image ink: a page whose only picture is white (or near white, 254) is left out,
// one with a single light grey pixel in its last corner stays, in colour and in monochrome jobs.
TEST(BlankPages, AWhitePictureIsBlankAPictureWithInkIsNot) {
  const fs::path dir = qvtest::root();
  std::string messages;
  int n = 0;
  for (const char *make : {"xc:white", "xc:white -fill '#FEFEFE' -draw 'point 3,3'",
                           "xc:white -fill '#F0F0F0' -draw 'point 31,23'"}) {
    std::string name = std::to_string(n++) + ".png";
    ASSERT_EQ(qvtest::run("convert -size 32x24 " + std::string(make) + " " + quote(dir / name), &messages), 0)
        << messages;
  }
  {
    std::ofstream qvp(dir / "blank.qvp");
    // The inked picture, 2.png, stands between the two blank ones, so removal is tried both before
    // and after a page that stays.
    qvp << "qvprint 1\npage\nimage 20 20 64 48 \"0.png\"\npage\nimage 20 20 64 48 \"2.png\"\n"
           "page\nimage 20 20 64 48 \"1.png\"\n";
  }
  for (const char *colour : {"colour", "mono"}) {
    for (bool skip : {false, true}) {
      SCOPED_TRACE(std::string(colour) + (skip ? " skipping blank pages" : ""));
      fs::path out = dir / (std::string(colour) + (skip ? "-skip.prn" : ".prn"));
      print(dir / "blank.qvp", out, std::string("--colour ") + colour + " --skip-blank-pages " + (skip ? "on" : "off"));
      Job job;
      ImageResult r = images_of(out, job);
      ASSERT_TRUE(r) << r.error;
      EXPECT_EQ(job.all(0x43).size(), skip ? 1u : 3u);  // BeginPage
      ASSERT_EQ(r.images.size(), skip ? 1u : 3u);
      // With skipping on, the inked page is the only one left and becomes page 1; otherwise it is
      // the second of three.
      const Image &kept = r.images[skip ? 0 : 1];
      EXPECT_EQ(kept.page, skip ? 1 : 2);
      // The ink pixel is the last one; everything before it is white.
      ASSERT_FALSE(kept.rows.empty());
      // Gives one component of a pixel as a level: with a palette the row byte is an entry number,
      // and the level is looked up at v * k + c.
      auto level = [&](size_t pixel, size_t c) {
        size_t k = static_cast<size_t>(kept.components());
        uint8_t v = kept.rows[pixel * k + c];
        return kept.mapping == 1 && !kept.palette.empty() ? kept.palette[v * k + c] : v;
      };
      // Index 767 is the point 31,23 drawn above: 23 * 32 + 31.
      size_t last = 32 * 24 - 1;
      for (size_t c = 0; c < static_cast<size_t>(kept.components()); ++c) {
        EXPECT_EQ(level(last, c), 0xF0);
        EXPECT_EQ(level(0, c), 0xFF);
      }
    }
  }
}
