// Encoding speed of a 2400 x 3300 24-bit page (an A4 page at 300 dpi: photographs, gradients and text-like
// bars) in megapixels per second, beside libjpeg-turbo encoding the same rows with the same quality,
// sampling and integer DCT. Run once as is and once with JSIMD_FORCENONE=1 to see libjpeg-turbo without SIMD.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <random>
#include <vector>

#include "jpeg_params.h"

namespace {

constexpr uint32_t kWidth = 2400, kHeight = 3300;
constexpr uint32_t kRowBytes = (kWidth * 24 + 31) / 32 * 4;

// Bottom-up R, G, B rows as the render core hands them over.
const std::vector<uint8_t> &page() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(size_t{kRowBytes} * kHeight);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-8, 8);
    for (uint32_t y = 0; y < kHeight; ++y) {
      uint8_t *row = p.data() + size_t{kHeight - 1 - y} * kRowBytes;
      for (uint32_t x = 0; x < kWidth; ++x) {
        int c[3];
        if (y < 1400) {  // photograph: smooth shapes with grain
          const double u = x / 97.0, v = y / 61.0;
          c[0] = int(128 + 90 * std::sin(u) * std::cos(v)) + grain(rng);
          c[1] = int(120 + 80 * std::cos(0.7 * u + v)) + grain(rng);
          c[2] = int(110 + 70 * std::sin(0.2 * u * v)) + grain(rng);
        } else if (y < 2000) {  // gradient band
          c[0] = int(255 * x / kWidth);
          c[1] = int(255 * (y - 1400) / 600);
          c[2] = 128;
        } else {  // text-like bars on white
          const bool ink = (x / 3 + y / 11) % 5 == 0 && (y / 40) % 2 == 0;
          c[0] = c[1] = c[2] = ink ? 20 : 250;
        }
        for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<uint8_t>(std::clamp(c[k], 0, 255));
      }
    }
    return p;
  }();
  return pixels;
}

JpegEncodeParams params(int quality, int subsampling) {
  JpegEncodeParams p{};
  p.input = page().data();
  p.input_size = static_cast<uint32_t>(page().size());
  p.width = kWidth;
  p.height = kHeight;
  p.stride = kRowBytes;
  p.bits_per_pixel = 24;
  p.quality = static_cast<uint8_t>(quality);
  p.subsampling = static_cast<uint8_t>(subsampling);
  return p;
}

void report(benchmark::State &state, size_t bytes) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes"] = double(bytes);
}

// One write pass into a buffer of the measured size.
void BM_Ours_WritePass(benchmark::State &state) {
  JpegEncodeParams p = params(int(state.range(0)), int(state.range(1)));
  if (qv::jpeg::encode_start(&p, 0) != 0) state.SkipWithError("measure pass failed");
  std::vector<uint8_t> out(p.output_size);
  for (auto _ : state) {
    p.output = out.data();
    p.output_size = static_cast<uint32_t>(out.size());
    if (qv::jpeg::encode_start(&p, 1) != 0) state.SkipWithError("write pass failed");
  }
  report(state, out.size());
}

// What the render core pays per image: the measure pass, then the write pass.
void BM_Ours_MeasureAndWrite(benchmark::State &state) {
  JpegEncodeParams p = params(int(state.range(0)), int(state.range(1)));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    p.output_size = 0;
    qv::jpeg::encode_start(&p, 0);
    out.resize(p.output_size);
    p.output = out.data();
    if (qv::jpeg::encode_start(&p, 1) != 0) state.SkipWithError("write pass failed");
  }
  report(state, out.size());
}

void BM_LibjpegTurbo(benchmark::State &state) {
  const int quality = int(state.range(0)), subsampling = int(state.range(1));
  static const int kH[] = {2, 2, 1}, kV[] = {2, 1, 1};
  std::vector<JSAMPROW> rows(kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    rows[y] = const_cast<uint8_t *>(page().data()) + size_t{kHeight - 1 - y} * kRowBytes;
  std::vector<uint8_t> out(size_t{kRowBytes} * kHeight);
  unsigned long size = 0;
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buf = out.data();
    size = out.size();
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.comp_info[0].h_samp_factor = kH[subsampling];
    cinfo.comp_info[0].v_samp_factor = kV[subsampling];
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
      jpeg_write_scanlines(&cinfo, &rows[cinfo.next_scanline], kHeight - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
  }
  report(state, size);
}

// Quality and subsampling (0 = 4:2:0, 2 = 4:4:4).
#define QV_JPEG_ARGS ->Args({75, 0})->Args({75, 2})->Args({90, 0})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Ours_WritePass) QV_JPEG_ARGS;
BENCHMARK(BM_Ours_MeasureAndWrite) QV_JPEG_ARGS;
BENCHMARK(BM_LibjpegTurbo) QV_JPEG_ARGS;

}  // namespace

BENCHMARK_MAIN();
