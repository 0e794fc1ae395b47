// The encoder's master: validates the record, chooses the pixel format, sampling and scan once, then writes
// the file's segments in order to the pass's sink. Each failure carries the bit of the segment in progress.
#include <cstdint>

#include "byte_sink.h"
#include "jpeg_params.h"
#include "markers.h"
#include "quantise.h"
#include "scan.h"

namespace qv::jpeg {
namespace {

// Writes one baseline JPEG from a caller's record, or only counts its bytes. encode_start
// validates the record, set_up derives a Setup from it, and write_file sends the segments to a
// sink, stopping at the first failure. Both passes run the same write_file with a different sink
// and matching scan, so the counted size comes from the same steps as the written one. validate
// must come first, because the later steps divide by, index with or subtract from the values it
// has limited.
struct Setup {
  PixelFormat format;
  Sampling sampling;
  Frame frame;
  ScanInput input;
  QuantTable luma, chroma;
};

// Checked in this order, each with its own status.
uint16_t validate(const JpegEncodeParams &p, uint8_t pass) {
  // The limits serve later code: a zero height would wrap the height - 1 in input_covers, a zero
  // quality would divide by zero in quality_scale, and 2 is the last index of kLuma.
  if (p.width == 0 || p.height == 0) return kStatusBadSize;
  if (p.quality < 1 || p.quality > 100 || p.subsampling > 2) return kStatusBadParameter;
  if (p.bits_per_pixel != 8 && p.bits_per_pixel != 16 && p.bits_per_pixel != 24 && p.bits_per_pixel != 32)
    return kStatusBadBits;
  if (pass > 1) return kStatusBadParameter;
  return kStatusOk;
}

PixelFormat format_of(const JpegEncodeParams &p) {
  const bool windows = p.windows_order == 1;
  switch (p.bits_per_pixel) {
    case 16: return windows ? PixelFormat::bgr555 : PixelFormat::rgb555;
    case 24: return windows ? PixelFormat::bgr24 : PixelFormat::rgb24;
    case 32: return windows ? PixelFormat::bgr32 : PixelFormat::rgb32;
    default: return PixelFormat::grey8;
  }
}

Sampling sampling_of(const JpegEncodeParams &p) {
  // Grey has no chroma to reduce, so the record's subsampling value is ignored.
  if (p.bits_per_pixel == 8) return {1, 1};
  static constexpr Sampling kLuma[3] = {{2, 2}, {2, 1}, {1, 1}};
  return kLuma[p.subsampling];
}

void set_up(const JpegEncodeParams &p, Setup &s) {
  s.format = format_of(p);
  s.sampling = sampling_of(p);
  const bool colour = s.format != PixelFormat::grey8;
  // A width or height above 65535 is cut here, but write_file tests the record's own values with
  // fits_frame before this frame is emitted.
  s.frame.width = static_cast<uint16_t>(p.width);
  s.frame.height = static_cast<uint16_t>(p.height);
  s.frame.components = colour ? 3 : 1;
  s.frame.comp[0] = {1, static_cast<uint8_t>(s.sampling.h), static_cast<uint8_t>(s.sampling.v), 0};
  s.frame.comp[1] = {2, 1, 1, 1};
  s.frame.comp[2] = {3, 1, 1, 1};
  s.input.width = p.width;
  s.input.height = p.height;
  // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
  // 16 bytes. The 64-bit product keeps a large width from wrapping.
  s.input.row_bytes = static_cast<uint32_t>((uint64_t{p.width} * p.bits_per_pixel + 31) / 32 * 4);
  s.input.pixels = p.input;
  s.luma = scale_quant_table(kLuminanceQuantBase, p.quality);
  // For grey input chroma stays unset; write_file then passes no chroma table to emit_dqt, and
  // grey_scan reads luma alone.
  if (colour) s.chroma = scale_quant_table(kChrominanceQuantBase, p.quality);
}

bool fits_frame(const JpegEncodeParams &p) { return p.width <= 0xFFFF && p.height <= 0xFFFF; }

// Every byte the scan reads: all rows but the top one whole, and the top (last in memory) one's pixels.
bool input_covers(const JpegEncodeParams &p) {
  if (!p.input) return false;
  const uint64_t row = (uint64_t{p.width} * p.bits_per_pixel + 31) / 32 * 4;
  const uint64_t last = (uint64_t{p.width} * p.bits_per_pixel + 7) / 8;
  // The top row's padding is not demanded: 5 x 3 pixels at 24 bits need 2 * 16 + 15 = 47 bytes,
  // not 48.
  return (uint64_t{p.height} - 1) * row + last <= p.input_size;
}

uint16_t failed(uint16_t segment) {
  return static_cast<uint16_t>(kStatusBase | segment | kBitsOutOfBounds);
}

template <class Sink, class ScanFn>
uint16_t write_file(const JpegEncodeParams &p, const Setup &s, Sink &sink, ScanFn scan) {
  const bool colour = s.frame.components == 3;
  emit_soi(sink);
  emit_app0_jfif(sink);
  if (!sink.ok()) return failed(kBitsJfif);
  emit_dht(sink, colour);
  if (!sink.ok()) return failed(kBitsHuffman);
  emit_dqt(sink, s.luma, colour ? &s.chroma : nullptr);
  if (!sink.ok()) return failed(kBitsQuant);
  if (!fits_frame(p)) return kStatusBase | kBitsFrame;
  emit_sof0(sink, s.frame);
  if (!sink.ok()) return failed(kBitsFrame);
  // This must precede the scan, which reads the pixels without any bounds check of its own. It
  // applies to the measuring pass too, since that pass codes the real pixels to count them.
  if (!input_covers(p)) return failed(kBitsScan);
  emit_sos(sink, s.frame);
  if (!sink.ok()) return failed(kBitsScan);
  if (!scan(s.input, ScanTables{&s.luma, &s.chroma}, sink)) return failed(kBitsScan);
  emit_eoi(sink);
  if (!sink.ok()) return failed(kBitsScan);
  if (sink.count() > 0xFFFFFFFFu) return failed(kBitsScan);  // the size field is 32-bit
  return kStatusOk;
}

}  // namespace

uint16_t encode_start(JpegEncodeParams *params, uint8_t pass) {
  if (!params) return kStatusBadParameter;
  JpegEncodeParams &p = *params;
  // output_size is capacity on entry and byte count on return, so it is saved before being
  // cleared.
  const uint32_t capacity = p.output_size;
  p.output_size = 0;  // a failed call produces nothing the caller could take for data
  if (uint16_t status = validate(p, pass); status != kStatusOk) return status;

  Setup s;
  set_up(p, s);
  uint16_t status;
  uint64_t produced;
  if (static_cast<Pass>(pass) == Pass::measure) {
    CountingSink sink;
    status = write_file(p, s, sink, choose_measure_scan(s.format, s.sampling));
    produced = sink.count();
  } else {
    BufferSink sink(p.output, p.output ? capacity : 0);
    status = write_file(p, s, sink, choose_write_scan(s.format, s.sampling));
    produced = sink.count();
  }
  // The cast loses nothing, as write_file refuses a count above 32 bits.
  if (status == kStatusOk) p.output_size = static_cast<uint32_t>(produced);
  return status;
}

}  // namespace qv::jpeg
