// PNG decoding with libpng: every colour type becomes 8-bit RGBA, which is composed over white into the
// bottom-up BGR rows of a 24-bit DIB. libpng reports errors by longjmp; nothing with a destructor lives
// between setjmp and the reads.
#include "png_image.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace qvprint {
namespace {

// Reads a PNG file into an Image. read_png checks the signature, gives libpng an error handler and
// owns the buffers; decode has libpng fill them with RGBA rows, and compose_over_white then blends
// those and turns them bottom-up. On an error libpng jumps back into decode, which returns false,
// and read_png reports the text the handler stored.
constexpr uint64_t kMaxPixels = 100'000'000;

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void report_error(png_structp png, png_const_charp message) {
  // Points at the error string in read_png. The text is copied before the jump, and the handler
  // must not return, since libpng cannot go on after an error.
  auto *text = static_cast<std::string *>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

void compose_over_white(const std::vector<uint8_t> &rgba, Image &image) {
  image.bgr.assign(static_cast<size_t>(image.stride()) * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t *src = rgba.data() + static_cast<size_t>(y) * image.width * 4;
    uint8_t *dst = image.bgr.data() + static_cast<size_t>(image.height - 1 - y) * image.stride();
    for (int x = 0; x < image.width; ++x, src += 4, dst += 3) {
      unsigned a = src[3];
      // Adding 127 rounds to the nearest value: a source of 10 with alpha 100 gives (1000 + 39525
      // + 127) / 255 = 159, where plain division gives 158. The index 2 - c turns RGB into BGR.
      for (int c = 0; c < 3; ++c) dst[2 - c] = static_cast<uint8_t>((src[c] * a + 255 * (255 - a) + 127) / 255);
    }
  }
}

// Reads the rows into `rgba` (the buffers belong to the caller, outside the longjmp's reach); false with `error` set when libpng gives up.
bool decode(FILE *f, PngReader &r, std::string &error, Image &image, std::vector<uint8_t> &rgba,
            std::vector<png_bytep> &rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, f);
  png_set_user_limits(r.png, 1 << 16, 1 << 16);
  png_read_info(r.png, r.info);
  png_uint_32 w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
  // Widened to 64 bits first: 65536 x 65536, which the side limits allow, would wrap to 0 in 32
  // bits.
  if (static_cast<uint64_t>(w) * h > kMaxPixels) {
    error = "image larger than 100 megapixels";
    return false;
  }
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  // The row pointers below are w * 4 bytes apart, so longer rows would be written past the
  // buffer's end.
  if (png_get_rowbytes(r.png, r.info) != static_cast<size_t>(w) * 4) {
    error = "unexpected row layout";
    return false;
  }
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  rgba.resize(static_cast<size_t>(w) * h * 4);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * w * 4;
  png_read_image(r.png, rows.data());
  return true;
}

}  // namespace

Result<Image> read_png(const std::filesystem::path &file) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
  if (!f) return Failure{"image " + file.string() + " cannot be opened"};
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, f.get()) != 8 || png_sig_cmp(signature, 0, 8))
    return Failure{"image " + file.string() + " is not a PNG file"};
  std::string error;
  PngReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, report_error, ignore_warning);
  if (r.png) r.info = png_create_info_struct(r.png);
  if (!r.png || !r.info) return Failure{"out of memory reading " + file.string()};
  // The 8 signature bytes are already read from the file, so libpng must not expect them again.
  png_set_sig_bytes(r.png, 8);
  Image image;
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  if (!decode(f.get(), r, error, image, rgba, rows)) return Failure{"image " + file.string() + ": " + error};
  compose_over_white(rgba, image);
  return image;
}

}  // namespace qvprint
