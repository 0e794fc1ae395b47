// A realised font as a device sees it: the face's file, its metrics at the device size, and each glyph's
// bitmap and outline (FreeType), rotated with the text.
#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <tuple>
#include <cmath>

#include "gdi/font_impl.h"

#include FT_OUTLINE_H

namespace qv::gdi {
namespace {

// One id per realisation a device can tell apart (face, size, turn, simulations), so that two fonts
// created alike are the same font to the driver, as the engine's shared realisations are on Windows.
uint32_t id_of(const RealFont &rf) {
  using Key = std::tuple<std::string, int, double, double, double, bool, bool, ULONG, const void *>;
  static std::map<Key, uint32_t> ids;
  // A device face is told apart by its number with its device, not by the installed stand-in.
  const DeviceFaceInfo *df = rf.device_face.get();
  Key key{df ? std::string() : rf.face->info.file, df ? 0 : rf.face->info.index, rf.ppem_x, rf.ppem_y,
          rf.escapement, rf.synth_bold, rf.synth_italic, df ? df->face : 0, df ? rf.device_output.lock().get() : nullptr};
  auto [it, added] = ids.try_emplace(key, static_cast<uint32_t>(ids.size() + 1));
  return it->second;
}

class RealDeviceFont : public DeviceFont {
 public:
  explicit RealDeviceFont(std::shared_ptr<RealFont> rf) : rf_(std::move(rf)) {
    std::lock_guard g(lock());
    if (!rf_->device_id) rf_->device_id = id_of(*rf_);
  }
  uint32_t id() const override { return rf_->device_id; }
  const std::vector<uint8_t> &file() const override {
    static const std::vector<uint8_t> none;
    return rf_->device_face ? none : rf_->face->data;
  }
  int face_index() const override { return rf_->face->info.index; }
  const LOGFONTW &logfont() const override { return rf_->lf; }
  const TEXTMETRICW &metrics() const override { return rf_->tm; }
  double ppem_x() const override { return rf_->ppem_x; }
  double ppem_y() const override { return rf_->ppem_y; }
  double escapement() const override { return rf_->escapement; }
  int units_per_em() const override {
    if (rf_->device_face) return rf_->device_face->units_per_em;
    return rf_->face->unscaled ? rf_->face->unscaled->units_per_EM : 2048;
  }
  bool bold_simulated() const override { return rf_->synth_bold; }
  bool italic_simulated() const override { return rf_->synth_italic; }
  std::u16string family() const override { return rf_->device_family; }
  UINT glyph_of(UINT ch) const override {
    std::lock_guard g(lock());
    return glyph_index(*rf_, ch);
  }
  bool glyph_image(UINT glyph, DeviceGlyphImage &out) const override;
  bool glyph_outline(UINT glyph, std::vector<DevicePathPoint> &out) const override;
  const DeviceFaceInfo *device_face() const override { return rf_->device_face.get(); }

 private:
  // Loads the glyph as drawn: simulations applied, turned with the escapement. Caller holds the lock.
  bool load(UINT glyph) const;
  std::shared_ptr<RealFont> rf_;
};

bool RealDeviceFont::load(UINT glyph) const {
  FT_Face f = rf_->ft;
  double c = std::cos(rf_->escapement), s = std::sin(rf_->escapement);
  FT_Matrix rot{(FT_Fixed)std::lround(c * 65536), (FT_Fixed)std::lround(-s * 65536), (FT_Fixed)std::lround(s * 65536),
                (FT_Fixed)std::lround(c * 65536)};
  FT_Set_Transform(f, rf_->escapement != 0 ? &rot : nullptr, nullptr);
  bool ok = FT_Load_Glyph(f, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0 &&
            f->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
  FT_Set_Transform(f, nullptr, nullptr);
  if (!ok) return false;
  FT_Outline &ol = f->glyph->outline;
  if (rf_->synth_bold) FT_Outline_EmboldenXY(&ol, (FT_Pos)(rf_->ppem_y * 64 / 24), 0);
  if (rf_->synth_italic) {
    FT_Matrix shear{0x10000, 0x5800, 0, 0x10000};
    FT_Outline_Transform(&ol, &shear);
  }
  return true;
}

bool RealDeviceFont::glyph_image(UINT glyph, DeviceGlyphImage &out) const {
  std::lock_guard g(lock());
  if (rf_->device_face) return false;  // the device draws its own faces
  if (!load(glyph)) return false;
  FT_GlyphSlot slot = rf_->ft->glyph;
  FT_Vector adv = slot->advance;
  if (rf_->synth_bold) adv.x += 64;
  // 26.6 to 28.4, y down.
  out.advance_x = (int)(adv.x / 4);
  out.advance_y = (int)(-adv.y / 4);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) return false;
  const FT_Bitmap &bm = slot->bitmap;
  out.left = slot->bitmap_left;
  out.top = -slot->bitmap_top;
  out.width = (int)bm.width;
  out.height = (int)bm.rows;
  size_t row_bytes = (bm.width + 7) / 8;
  out.bits.assign(row_bytes * bm.rows, 0);
  for (unsigned y = 0; y < bm.rows; ++y)
    std::copy_n(bm.buffer + (ptrdiff_t)y * bm.pitch, row_bytes, out.bits.begin() + (ptrdiff_t)(y * row_bytes));
  out.ink = RECT{out.left, out.top, out.left + out.width, out.top + out.height};
  return true;
}

struct OutlineSink {
  std::vector<DevicePathPoint> *out;
  DPoint last{0, 0};
  static DPoint pt(const FT_Vector *v) { return DPoint{v->x / 64.0, -v->y / 64.0}; }
  void add(DPoint p, BYTE type) {
    out->push_back(DevicePathPoint{p.x, p.y, type});
    last = p;
  }
};

int move_to(const FT_Vector *to, void *user) {
  auto *s = static_cast<OutlineSink *>(user);
  if (!s->out->empty()) s->out->back().type |= PT_CLOSEFIGURE;
  s->add(OutlineSink::pt(to), PT_MOVETO);
  return 0;
}
int line_to(const FT_Vector *to, void *user) {
  static_cast<OutlineSink *>(user)->add(OutlineSink::pt(to), PT_LINETO);
  return 0;
}
// A quadratic segment q0-c-q1 is the cubic q0, q0 + 2/3 (c - q0), q1 + 2/3 (c - q1), q1.
int conic_to(const FT_Vector *control, const FT_Vector *to, void *user) {
  auto *s = static_cast<OutlineSink *>(user);
  DPoint q0 = s->last, c = OutlineSink::pt(control), q1 = OutlineSink::pt(to);
  s->add(DPoint{q0.x + 2.0 / 3 * (c.x - q0.x), q0.y + 2.0 / 3 * (c.y - q0.y)}, PT_BEZIERTO);
  s->add(DPoint{q1.x + 2.0 / 3 * (c.x - q1.x), q1.y + 2.0 / 3 * (c.y - q1.y)}, PT_BEZIERTO);
  s->add(q1, PT_BEZIERTO);
  return 0;
}
int cubic_to(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user) {
  auto *s = static_cast<OutlineSink *>(user);
  s->add(OutlineSink::pt(c1), PT_BEZIERTO);
  s->add(OutlineSink::pt(c2), PT_BEZIERTO);
  s->add(OutlineSink::pt(to), PT_BEZIERTO);
  return 0;
}

bool RealDeviceFont::glyph_outline(UINT glyph, std::vector<DevicePathPoint> &out) const {
  std::lock_guard g(lock());
  if (rf_->device_face) return false;
  if (!load(glyph)) return false;
  out.clear();
  OutlineSink sink{&out};
  FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
  if (FT_Outline_Decompose(&rf_->ft->glyph->outline, &funcs, &sink)) return false;
  if (!out.empty()) out.back().type |= PT_CLOSEFIGURE;
  return true;
}

}  // namespace

std::shared_ptr<const DeviceFont> device_font(const std::shared_ptr<RealFont> &rf) {
  return std::make_shared<RealDeviceFont>(rf);
}

}  // namespace qv::gdi
