/*
 * Generates pictures, runs them through the encoder and gives the tests several independent ways
 * to judge the result. A picture starts as top-down R, G, B samples, is packed into a bottom-up
 * input buffer plus the reference samples a decoder should give back, and is then encoded by a
 * measuring call and a writing call that share one parameter record. The output can be decoded by
 * libjpeg and scored against the reference, cut into marker segments, or compared byte for byte
 * with an expected file. Errors and warnings from libjpeg leave the decoder by longjmp and come
 * back as text in the result.
 */
#include "jpeg_support.h"
#include "libjpeg_encoder.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <random>

namespace jpegtest {

const char *pattern_name(Pattern p) {
  switch (p) {
    case Pattern::gradient: return "gradient";
    case Pattern::photo: return "photo";
    case Pattern::edges: return "edges";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "?";
}

// The generator is seeded on each call, so equal arguments give equal pictures within one build.
// The standard does not fix the algorithm of normal_distribution, so photo samples may differ
// between standard libraries; expected bytes should not be built on them.
std::vector<uint8_t> make_rgb(Pattern pattern, uint32_t width, uint32_t height, uint32_t seed) {
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 6.0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      double c[3];
      switch (pattern) {
        case Pattern::gradient:
          // The max keeps a one-pixel side from dividing by zero: at width 1 the value is 0 / 1 =
          // 0. At width 5, x = 4 gives 255 * 4 / 4 = 255, so the ramp spans the full range.
          c[0] = 255.0 * x / std::max(1u, width - 1);
          c[1] = 255.0 * y / std::max(1u, height - 1);
          c[2] = 255.0 - 0.5 * (c[0] + c[1]);
          break;
        case Pattern::photo: {
          // Smooth shapes with fine grain, like a photograph.
          const double u = x / 23.0, v = y / 17.0;
          c[0] = 128 + 70 * std::sin(u) * std::cos(v * 0.7) + noise(rng);
          c[1] = 120 + 60 * std::cos(u * 0.6 + v) + noise(rng);
          c[2] = 110 + 80 * std::sin(0.3 * u * v) + noise(rng);
          break;
        }
        case Pattern::edges: {
          // Hard-edged bars and blocks, like text and line art.
          const bool bar = (x / 5 + y / 7) % 2 == 0;
          // Boxes cover columns 16 to 31 of each 48 and rows 0 to 11 of each 24. The 5 x 7 bars do
          // not line up with 8 x 8 blocks, so edges fall inside the blocks.
          const bool box = (x / 16) % 3 == 1 && (y / 12) % 2 == 0;
          c[0] = bar ? 240 : 20;
          c[1] = box ? 200 : (bar ? 230 : 40);
          c[2] = box ? 30 : (bar ? 220 : 60);
          break;
        }
      }
      // The noise has no upper or lower bound, so samples are clamped before the narrowing cast,
      // which would otherwise wrap.
      for (int k = 0; k < 3; ++k)
        rgb[(size_t{y} * width + x) * 3 + k] = static_cast<uint8_t>(std::clamp(std::lround(c[k]), 0L, 255L));
    }
  }
  return rgb;
}

// Fills the input and the reference in one pass, so both describe the same pixels after any loss
// the format itself causes.
TestImage pack(const std::vector<uint8_t> &rgb, uint32_t width, uint32_t height, int bits, bool windows_order) {
  TestImage img;
  img.width = width;
  img.height = height;
  img.bits = bits;
  img.windows_order = windows_order;
  // Rows round up to whole 32-bit words: 21 pixels at 24 bits are 504 bits, (504 + 31) / 32 * 4 =
  // 64 bytes, of which 63 hold pixels.
  const size_t row = (size_t{width} * bits + 31) / 32 * 4;
  img.input.assign(row * height, 0xA5);  // padding bytes hold junk the encoder must not use
  img.reference.resize(size_t{width} * height * img.channels());
  for (uint32_t y = 0; y < height; ++y) {
    // Picture row 0 lands in the last row of the buffer, while the reference stays top-down.
    uint8_t *dst = img.input.data() + (height - 1 - y) * row;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t *s = &rgb[(size_t{y} * width + x) * 3];
      uint8_t *ref = &img.reference[(size_t{y} * width + x) * img.channels()];
      if (bits == 8) {
        dst[x] = ref[0] = s[1];
      } else if (bits == 16) {
        // Five bits per channel survive: 255 >> 3 = 31 and the reference gets 31 * 8 = 248.
        // Comparing with the original 255 would charge the encoder for the packing loss.
        const int r = s[0] >> 3, g = s[1] >> 3, b = s[2] >> 3;
        const int v = windows_order ? (r << 10 | g << 5 | b) : (b << 10 | g << 5 | r);
        dst[2 * x] = static_cast<uint8_t>(v);
        dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        ref[0] = static_cast<uint8_t>(r * 8);
        ref[1] = static_cast<uint8_t>(g * 8);
        ref[2] = static_cast<uint8_t>(b * 8);
      } else {
        uint8_t *p = dst + x * (bits / 8);
        p[0] = windows_order ? s[2] : s[0];
        p[1] = s[1];
        p[2] = windows_order ? s[0] : s[2];
        // The fourth byte is junk and has no counterpart in the reference, so an encoder that
        // mixed it into a colour would show up in the comparison.
        if (bits == 32) p[3] = 0x5A;
        ref[0] = s[0];
        ref[1] = s[1];
        ref[2] = s[2];
      }
    }
  }
  return img;
}

// The record borrows the image's input buffer, so the image must outlive it. The output pointer
// and capacity are left for the caller to set.
JpegEncodeParams params_for(const TestImage &img, int quality, int subsampling) {
  JpegEncodeParams p{};
  p.input = img.input.data();
  p.input_size = static_cast<uint32_t>(img.input.size());
  p.width = img.width;
  p.height = img.height;
  p.stride = static_cast<uint32_t>((size_t{img.width} * img.bits + 31) / 32 * 4);
  p.bits_per_pixel = static_cast<uint16_t>(img.bits);
  p.quality = static_cast<uint8_t>(quality);
  p.subsampling = static_cast<uint8_t>(subsampling);
  p.windows_order = img.windows_order ? 1 : 0;
  return p;
}

std::vector<uint8_t> encode(const TestImage &img, int quality, int subsampling) {
  JpegEncodeParams p = params_for(img, quality, subsampling);
  // EXPECT is used because the fatal ASSERT macros need a function returning void; after a failure
  // the code runs on.
  EXPECT_EQ(qv::jpeg::encode_start(&p, 0), 0) << "measure pass";
  // Kept aside because output_size serves both ways: the write pass takes it as the capacity and
  // replaces it with the size written.
  const uint32_t measured = p.output_size;
  std::vector<uint8_t> out(measured);
  p.output = out.data();
  EXPECT_EQ(qv::jpeg::encode_start(&p, 1), 0) << "write pass";
  EXPECT_EQ(p.output_size, measured) << "write pass size differs from the measured size";
  // Trims only; a reported size beyond the buffer must not make it grow with zero bytes.
  out.resize(std::min<size_t>(out.size(), p.output_size));
  return out;
}

namespace {

// The libjpeg part must stay the first member: the handlers get a pointer to it and cast that back
// to the whole struct.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  std::string message;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in
// decode_with_libjpeg. The message is copied first, as the local buffer dies with the frame.
void on_error(j_common_ptr cinfo) {
  auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
  char buf[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buf);
  err->message = buf;
  longjmp(err->jump, 1);
}

// Level -1 is a warning (corrupt data, premature end, extraneous bytes): the file is not clean.
void on_message(j_common_ptr cinfo, int level) {
  // Levels from 0 up are trace messages and do not affect the result.
  if (level >= 0) return;
  auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
  char buf[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buf);
  err->message = std::string("warning: ") + buf;
  longjmp(err->jump, 1);
}

}  // namespace

Decoded decode_with_libjpeg(const std::vector<uint8_t> &file) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  // The handlers are replaced after jpeg_std_error, which fills in the whole table and would
  // overwrite them.
  err.pub.error_exit = on_error;
  err.pub.emit_message = on_message;
  if (setjmp(err.jump)) {
    d.error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return d;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  // These settings belong between jpeg_read_header, which resets them to defaults, and
  // jpeg_start_decompress, which acts on them.
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&cinfo);
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  d.components = cinfo.output_components;
  d.pixels.resize(size_t(d.width) * d.height * d.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.pixels.data() + size_t(cinfo.output_scanline) * d.width * d.components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Reads on to the end marker, so a file cut off after its last row can still raise a warning
  // here and be reported as an error.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

// libjpeg keeps the addresses of jerr_, buf_ and size_, so the object must not be copied or moved.
// The colour space has to be set before jpeg_set_defaults, which derives the component layout from
// it. TRUE limits quantiser entries to the 8-bit baseline range.
LibjpegEncoder::LibjpegEncoder(int width, int height, int components, J_COLOR_SPACE space, int quality) {
  cinfo.err = jpeg_std_error(&jerr_);
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buf_, &size_);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = FALSE;
}

// The memory destination is allocated by libjpeg but is the caller's to free;
// jpeg_destroy_compress leaves it alone.
LibjpegEncoder::~LibjpegEncoder() {
  jpeg_destroy_compress(&cinfo);
  free(buf_);
}

// buf_ and size_ describe the complete file only after jpeg_finish_compress, so they are read
// after it. The bytes are copied because the destructor frees the buffer.
std::vector<uint8_t> LibjpegEncoder::finish() {
  jpeg_finish_compress(&cinfo);
  return std::vector<uint8_t>(buf_, buf_ + size_);
}

std::vector<uint8_t> encode_with_libjpeg(const std::vector<uint8_t> &samples, int width, int height,
                                         int channels, int quality, int h_samp, int v_samp) {
  LibjpegEncoder enc(width, height, channels, channels == 1 ? JCS_GRAYSCALE : JCS_RGB, quality);
  if (channels == 3) {
    // Only luma is set; chroma keeps its default 1 x 1, so factors 2, 2 halve chroma in both
    // directions and 1, 1 keep it at full size.
    enc.cinfo.comp_info[0].h_samp_factor = h_samp;
    enc.cinfo.comp_info[0].v_samp_factor = v_samp;
  }
  jpeg_start_compress(&enc.cinfo, TRUE);
  while (enc.cinfo.next_scanline < enc.cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t *>(samples.data()) + size_t(enc.cinfo.next_scanline) * width * channels;
    jpeg_write_scanlines(&enc.cinfo, &row, 1);
  }
  return enc.finish();
}

double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  // A mismatch scores 0, which fails any test that asks for a positive minimum.
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  // Identical samples would divide by zero below, so 99 stands for a perfect match. For scale, an
  // error of 1 in every sample gives 10 * log10(65025), about 48.1 dB.
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// Malformed input ends the walk early and returns the segments found so far, so callers should
// check the count.
std::vector<Segment> split_segments(const std::vector<uint8_t> &file, std::vector<uint8_t> *scan) {
  std::vector<Segment> out;
  size_t i = 0;
  while (i + 1 < file.size() && file[i] == 0xFF) {
    Segment s{file[i + 1], i, 0, {}};
    i += 2;
    if (s.marker == 0xD8 || s.marker == 0xD9) {
      out.push_back(s);
      continue;
    }
    if (i + 2 > file.size()) break;
    s.length = static_cast<uint16_t>(file[i] << 8 | file[i + 1]);
    // The length counts its own two bytes: 16 means 14 bytes of payload. A value below 2 would put
    // the payload's end before its start.
    if (s.length < 2 || i + s.length > file.size()) break;
    s.payload.assign(file.begin() + i + 2, file.begin() + i + s.length);
    i += s.length;
    out.push_back(s);
    if (s.marker == 0xDA) {
      // The entropy-coded data runs to the first marker that is not a stuffed 0xFF 0x00.
      size_t end = i;
      while (end + 1 < file.size() && !(file[end] == 0xFF && file[end + 1] != 0x00)) ++end;
      // Stuffed zero bytes stay in the scan, and a null pointer skips the copy.
      if (scan) scan->assign(file.begin() + i, file.begin() + end);
      i = end;
    }
  }
  return out;
}

namespace {

std::string hex_around(const std::vector<uint8_t> &v, size_t at) {
  std::string s;
  // Starts one 16-byte row before the one holding the offset: for 40, (40 - 16) & ~15 = 16, so
  // rows 16, 32 and 48 are shown.
  const size_t from = at >= 16 ? (at - 16) & ~size_t{15} : 0;
  for (size_t row = from; row < std::min(v.size(), from + 48); row += 16) {
    char line[128];
    int n = std::snprintf(line, sizeof line, "  %06zx:", row);
    for (size_t k = row; k < std::min(v.size(), row + 16); ++k)
      n += std::snprintf(line + n, sizeof line - n, k == at ? "[%02x]" : " %02x", v[k]);
    s += line;
    s += '\n';
  }
  return s;
}

}  // namespace

::testing::AssertionResult bytes_equal(const std::vector<uint8_t> &actual, const std::vector<uint8_t> &expected) {
  // If one side is a prefix of the other, this stops at the shorter length and the comparison
  // fails there.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  if (at == actual.size() && at == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "first difference at offset " << at << " (0x" << std::hex << at
                                       << std::dec << "), sizes " << actual.size() << " and " << expected.size()
                                       << "\nactual:\n" << hex_around(actual, at) << "expected:\n"
                                       << hex_around(expected, at);
}

}  // namespace jpegtest
