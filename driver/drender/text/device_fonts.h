// The printer's resident fonts as device fonts: their metrics, glyph sets, widths, printer names and symbol
// sets, read once from the font module's resources when the device record is made. The engine's font
// queries and text output read this table.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct RenderPDEV;

namespace qv::render {

struct GlyphSetRelease {
  bool computed = false;  // from EngComputeGlyphSet (engine memory), else built here
  void operator()(FD_GLYPHSET *set) const;
};

struct DeviceFontEntry {
  std::vector<ULONG_PTR> metrics;  // IFIMETRICS with its names, pointer-aligned; empty: not loaded
  std::unique_ptr<FD_GLYPHSET, GlyphSetRelease> glyphs;
  uint16_t width_length = 0;  // bytes
  std::vector<uint16_t> widths;  // chFirstChar .. chLastChar + 1; empty for fixed pitch
  char printer_name[16] = {};    // blank padded, not terminated
  uint16_t symbol_set = 0;
  uint8_t simulate_bold = 0, simulate_italic = 0;

  const IFIMETRICS *ifi() const {
    return metrics.empty() ? nullptr : reinterpret_cast<const IFIMETRICS *>(metrics.data());
  }
};

struct DeviceFontTable {
  std::vector<DeviceFontEntry> entries;  // device font n is entry n - 1
};

// Fills `entry` with device font `index` + 1 from the font module's resources; 1 when its metrics resource
// was found (a resource that does not hold together leaves the entry empty), else 0.
int LoadDeviceFont(HANDLE module, DeviceFontEntry &entry, uint32_t index);
// `count` entries, each loaded; a font that fails leaves its entry empty.
void BuildDeviceFontTable(HANDLE module, uint32_t count, DeviceFontTable &table);
void FreeDeviceFontTable(DeviceFontTable &table);

// The PCL symbol set of device font n.
uint16_t DeviceFontSymbolSet(uint32_t n);
// The glyph set built from the "GLYPHSET" resource bytes; null when they do not hold together.
std::unique_ptr<FD_GLYPHSET, GlyphSetRelease> BuildResourceGlyphSet(std::span<const uint8_t> resource);
// The metrics block of a metrics resource as the engine's IFIMETRICS (names after it), patched for a
// device font; empty when the block or its names fall outside the resource.
std::vector<ULONG_PTR> DeviceFontMetrics(std::span<const uint8_t> resource, uint32_t offset);

// The family name of a metrics block, bounded by it.
std::u16string MetricsFamilyName(const IFIMETRICS *ifi);

// The engine's glyph-data query for a device font: QFD_GLYPHANDBITMAP fills `data`, QFD_MAXEXTENTS fills
// an FD_DEVICEMETRICS (124 without a buffer); -1 for a font or mode that is not served.
LONG QueryDeviceFontData(const DeviceFontTable &table, LONG reso_v, FONTOBJ *font, ULONG mode, HGLYPH hg,
                         GLYPHDATA *data, PVOID out);

// The entry point answers: the metrics and glyph set of device font `face` (1 to the table's size).
const IFIMETRICS *DeviceFontMetricsOf(const DeviceFontTable &table, ULONG face);
const FD_GLYPHSET *DeviceFontGlyphSetOf(const DeviceFontTable &table, ULONG face);

}  // namespace qv::render
