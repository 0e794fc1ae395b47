// The engine's drawing on surfaces the driver manages: through masks and pattern fills, or through a bitmap
// the driver copies in.
#include <map>

#include "ddi_draw.h"
#include "eng_pixels.h"

namespace qv::ddi {

// Runs of each row, grown down while the next row repeats them.
std::vector<RECTL> mask_rects(const SURFOBJ &mask, POINTL at) {
  std::vector<RECTL> done;
  std::map<std::pair<LONG, LONG>, RECTL> open;  // by run
  for (LONG y = 0; y <= mask.sizlBitmap.cy; ++y) {
    std::map<std::pair<LONG, LONG>, RECTL> next;
    for (LONG x = 0; y < mask.sizlBitmap.cy && x < mask.sizlBitmap.cx;) {
      if (!read_pixel(mask, x, y)) {
        ++x;
        continue;
      }
      LONG start = x;
      while (x < mask.sizlBitmap.cx && read_pixel(mask, x, y)) ++x;
      auto run = std::make_pair(start, x);
      auto it = open.find(run);
      RECTL r = it != open.end() ? it->second : RECTL{at.x + start, at.y + y, at.x + x, at.y + y};
      if (it != open.end()) open.erase(it);
      r.bottom = at.y + y + 1;
      next[run] = r;
    }
    for (auto &[run, r] : open) done.push_back(r);
    open = std::move(next);
  }
  return done;
}

bool device_managed(const SURFOBJ *so) { return so && so->iType == STYPE_DEVICE; }

namespace {

// A driver that hands the engine's call straight back to the engine would have the two call each other for
// ever: while the engine is in a driver call of its own making, it draws nothing more on the device.
thread_local bool in_driver_call = false;

class DriverCall {
 public:
  DriverCall() { in_driver_call = true; }
  ~DriverCall() { in_driver_call = false; }
  DriverCall(const DriverCall &) = delete;
  DriverCall &operator=(const DriverCall &) = delete;
};

bool refuse_nested() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

}  // namespace

BYTE rop3_of_mix(MIX mix) {
  ULONG r2 = (mix & 0xFF);
  if (r2 < R2_BLACK || r2 > R2_WHITE) r2 = R2_COPYPEN;
  ULONG table = r2 - 1;  // bit (p << 1 | d) is the result
  BYTE out = 0;
  for (int i = 0; i < 8; ++i)
    if (table & (1u << (((i >> 2) << 1) | (i & 1)))) out |= static_cast<BYTE>(1 << i);
  return out;
}

TempBitmap::TempBitmap(LONG width, LONG height, ULONG format) {
  hb_ = EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr);
  if (hb_) so_ = EngLockSurface(reinterpret_cast<HSURF>(hb_));
}

TempBitmap::TempBitmap(LONG width, LONG height, ULONG format, LONG stride, bool top_down, void *bits) {
  hb_ = EngCreateBitmap(SIZEL{width, height}, stride, format, top_down ? BMF_TOPDOWN : 0, bits);
  if (hb_) so_ = EngLockSurface(reinterpret_cast<HSURF>(hb_));
}

TempBitmap::~TempBitmap() {
  if (so_) EngUnlockSurface(so_);
  if (hb_) EngDeleteSurface(reinterpret_cast<HSURF>(hb_));
}

bool fill_mask_on_device(SURFOBJ *dev, CLIPOBJ *pco, const SURFOBJ &mask, POINTL at, BRUSHOBJ *pbo, POINTL *org,
                         ROP4 rop4) {
  return fill_rects_on_device(dev, pco, mask_rects(mask, at), pbo, org, rop4);
}

bool fill_rects_on_device(SURFOBJ *dev, CLIPOBJ *pco, const std::vector<RECTL> &rects, BRUSHOBJ *pbo, POINTL *org,
                          ROP4 rop4) {
  std::vector<RECTL> parts;
  for (const RECTL &r : rects)
    for (const RECTL &v : visible_parts(*dev, pco, r)) parts.push_back(v);
  if (parts.empty()) return true;
  if (in_driver_call) return refuse_nested();
  DriverCall call;
  ClipObject clip(std::move(parts));
  RECTL bounds = clip.rclBounds;
  auto blt = function_cast<PFN_DrvBitBlt>(device_entry(dev->hdev, INDEX_DrvBitBlt));
  SurfaceInfo info;
  if (blt && surface_info(dev->hsurf, info) && (info.hooks & HOOK_BITBLT))
    return blt(dev, nullptr, nullptr, &clip, nullptr, &bounds, nullptr, nullptr, pbo, org, rop4);
  return EngBitBlt(dev, nullptr, nullptr, &clip, nullptr, &bounds, nullptr, nullptr, pbo, org, rop4);
}

bool copy_bitmap_to_device(SURFOBJ *dev, CLIPOBJ *pco, RECTL box, SURFOBJ *bitmap) {
  auto copy = function_cast<PFN_DrvCopyBits>(device_entry(dev->hdev, INDEX_DrvCopyBits));
  if (!copy || in_driver_call) return refuse_nested();
  DriverCall call;
  POINTL origin{0, 0};
  return copy(dev, bitmap, pco, nullptr, &box, &origin);
}

}  // namespace qv::ddi
