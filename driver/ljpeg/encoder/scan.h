// The entropy-coded scan: MCUs left to right, top to bottom, each filled from the bottom-up input rows with
// the last real column and row repeated past the image's edges, then transformed, quantised and coded.
#pragma once

#include <cstdint>

#include "byte_sink.h"
#include "quantise.h"

namespace qv::jpeg {

struct ScanInput {
  const uint8_t *pixels;  // first byte of the bottom row
  uint32_t width, height;
  uint32_t row_bytes;     // ((width * bits + 31) / 32) * 4
};

struct ScanTables {
  const QuantTable *luma;
  const QuantTable *chroma;
};

// Input layouts the scan reads.
enum class PixelFormat { grey8, rgb555, bgr555, rgb24, bgr24, rgb32, bgr32 };

// Luma sampling of a colour scan: 2 x 2 (4:2:0), 2 x 1 (4:2:2) or 1 x 1 (4:4:4); grey input always 1 x 1.
struct Sampling {
  int h, v;
};

// Codes every MCU and pads the final byte. Stops early, returning false, when the sink fails.
using ScanFunction = bool (*)(const ScanInput &, const ScanTables &, CountingSink &);
using WriteScanFunction = bool (*)(const ScanInput &, const ScanTables &, BufferSink &);

// Picks the scan for a format and sampling once per call; null when there is none.
ScanFunction choose_measure_scan(PixelFormat format, Sampling sampling);
WriteScanFunction choose_write_scan(PixelFormat format, Sampling sampling);

}  // namespace qv::jpeg
