// Random font files through the TrueType readers and the soft-font writers, and random resources through
// the device-font readers: no read may leave the image and no walk may run away on a damaged count, offset
// or composite.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "text/device_fonts.h"
#include "text/soft_font.h"
#include "xl_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace qv::render;
  std::span<const uint8_t> file(data, size);
  BuildResourceGlyphSet(file);
  for (uint32_t offset : {0u, 8u, 24u}) {
    std::vector<ULONG_PTR> metrics = DeviceFontMetrics(file, offset);
    if (!metrics.empty()) MetricsFamilyName(reinterpret_cast<const IFIMETRICS *>(metrics.data()));
  }
  MemorySink sink;
  XLWriterState dev;
  dev.sink = &sink;
  uint32_t base = FindCollectionFont(file, u"Beta", 0);
  FontImage image(file, base);
  GetFontTablesSize(nullptr, image);
  WriteSoftFontHeader(dev, "F", image, false, false);
  TrueTypeFontState state;
  if (!LoadTrueTypeFontState(image, state)) return 0;
  for (uint32_t code : {0x20u, 0x41u, 0xC4u, 0x3042u, 0xFF61u}) {
    MapCharToGlyph(state, code);
    DownloadTrueTypeGlyph(dev, image, state, "F", static_cast<uint16_t>(code), 0, false, false, false);
  }
  for (uint16_t glyph = 0; glyph < state.glyph_count && glyph < 64; ++glyph)
    DownloadTrueTypeGlyph(dev, image, state, "F", glyph, 0, glyph == 0, true, false);
  return 0;
}
