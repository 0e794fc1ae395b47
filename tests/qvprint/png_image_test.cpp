// PNG reading: libpng writes the fixtures; every colour type arrives as bottom-up BGR rows, alpha composed
// over white, and broken files are refused with a message.
#include "png_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "qvtest.h"
#include "read_file.h"

namespace {
using qvprint::read_png;

std::filesystem::path write_png(const char *name, png_uint_32 format, int w, int h, const std::vector<uint8_t> &px) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  std::filesystem::path file = qvtest::root() / name;
  EXPECT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, px.data(), 0, nullptr)) << image.message;
  return file;
}

// The BGR bytes of pixel (x, y), y counted from the top.
std::vector<int> pixel(const qvprint::Image &im, int x, int y) {
  const uint8_t *p = im.bgr.data() + static_cast<size_t>(im.height - 1 - y) * im.stride() + x * 3;
  return {p[0], p[1], p[2]};
}

TEST(PngImage, ColourTypesBecomeBottomUpBgrRows) {
  struct Case {
    const char *name;
    png_uint_32 format;
    std::vector<uint8_t> pixels;  // 3 x 2, top row first
    std::vector<int> top_left, bottom_right;
  };
  const Case cases[] = {
      {"grey.png", PNG_FORMAT_GRAY, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, {0x10, 0x10, 0x10}, {0x60, 0x60, 0x60}},
      {"rgb.png", PNG_FORMAT_RGB, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9}, {3, 2, 1}, {9, 8, 7}},
      {"rgba.png", PNG_FORMAT_RGBA,
       {255, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255},
       {127, 127, 255}, {255, 0, 0}},  // half red over white; opaque blue
  };
  for (const Case &c : cases) {
    auto im = read_png(write_png(c.name, c.format, 3, 2, c.pixels));
    ASSERT_TRUE(im.ok()) << c.name << ": " << im.error();
    EXPECT_EQ(im->width, 3);
    EXPECT_EQ(im->height, 2);
    EXPECT_EQ(im->stride(), 12);  // 9 bytes padded to 4
    EXPECT_EQ(im->bgr.size(), 24u);
    EXPECT_EQ(pixel(im.value(), 0, 0), c.top_left) << c.name;
    EXPECT_EQ(pixel(im.value(), 2, 1), c.bottom_right) << c.name;
  }
}

TEST(PngImage, BrokenFilesAreRefused) {
  auto good = write_png("good.png", PNG_FORMAT_RGB, 40, 40, std::vector<uint8_t>(40 * 40 * 3, 9));
  std::string bytes = qvtest::read_file(good);
  std::ofstream(qvtest::root() / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(qvtest::root() / "text.png") << "not an image at all";
  struct Case {
    const char *name, *error;
  };
  for (const Case c : {Case{"cut.png", "cut.png: "}, Case{"text.png", "is not a PNG file"},
                       Case{"absent.png", "cannot be opened"}}) {
    auto im = read_png(qvtest::root() / c.name);
    ASSERT_FALSE(im.ok()) << c.name;
    EXPECT_NE(im.error().find(c.error), std::string::npos) << im.error();
  }
}

}  // namespace
