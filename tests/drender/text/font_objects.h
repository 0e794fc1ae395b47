// Test fonts for the text tests: a font the engine realised (the platform's FONTOBJ is made over it), and
// the device-font table read from the built font module.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv/ddi.h"
#include "qv/gdi_internal.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "text/device_fonts.h"

namespace texttest {

// Font numbers of the resident fonts: the first face of each group of four.
inline constexpr uint32_t kArial = 5 * 4 - 3, kCourier = 11 * 4 - 3, kSymbol = 20 * 4 - 3, kHGGothic = 29 * 4 - 3;

// A font realised at `ppem` pixels, turned by `escapement` radians: a printer face when `face` is set, else
// TrueType from `file`.
class StubFont : public qv::gdi::DeviceFont {
 public:
  uint32_t uniq = 1;
  std::vector<uint8_t> bytes;
  LOGFONTW lf{};
  TEXTMETRICW tm{};
  double ppem = 100, turn = 0;
  int em = 1000;
  std::u16string name = u"Liberation Sans";
  std::optional<qv::gdi::DeviceFaceInfo> face;

  uint32_t id() const override { return uniq; }
  const std::vector<uint8_t> &file() const override { return bytes; }
  int face_index() const override { return 0; }
  const LOGFONTW &logfont() const override { return lf; }
  const TEXTMETRICW &metrics() const override { return tm; }
  double ppem_x() const override { return ppem; }
  double ppem_y() const override { return ppem; }
  double escapement() const override { return turn; }
  int units_per_em() const override { return em; }
  bool bold_simulated() const override { return false; }
  bool italic_simulated() const override { return false; }
  std::u16string family() const override { return name; }
  UINT glyph_of(UINT ch) const override { return ch; }
  // With `bitmaps`, every glyph is a 9 by 12 block on the baseline, 10 pixels wide.
  bool bitmaps = false;
  bool glyph_image(UINT, qv::gdi::DeviceGlyphImage &out) const override {
    if (!bitmaps) return false;
    out = qv::gdi::DeviceGlyphImage{};
    out.left = 0;
    out.top = -12;
    out.width = 9;
    out.height = 12;
    out.bits.assign(2 * 12, 0xFF);
    out.advance_x = 10 * 16;
    out.ink = RECT{0, -12, 9, 0};
    return true;
  }
  bool glyph_outline(UINT, std::vector<qv::gdi::DevicePathPoint> &) const override { return false; }
  const qv::gdi::DeviceFaceInfo *device_face() const override { return face ? &*face : nullptr; }
};

class DeviceFontModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string path = qv::windows_path((qvtest::driver_dir() / "QVPDRJ1F.DLL").string());
    module_ = EngLoadModule(path.data());
    ASSERT_NE(module_, nullptr);
    qv::render::BuildDeviceFontTable(module_, 128, table_);
  }
  void TearDown() override {
    qv::render::FreeDeviceFontTable(table_);
    if (module_) EngFreeModule(module_);
  }
  const IFIMETRICS &M(uint32_t n) const { return *table_.entries.at(n - 1).ifi(); }
  HANDLE module_ = nullptr;
  qv::render::DeviceFontTable table_;
};

}  // namespace texttest
