// Engine surfaces: bitmaps the engine owns (or wraps) and device surfaces the driver draws on itself.
#include <cstring>

#include "eng_pixels.h"
#include "engine_handles.h"
#include "qv/ddi.h"

namespace qv::ddi {
namespace {

// Keeps the engine's surfaces in a handle table and gives drivers SURFOBJ pointers into its
// entries. A surface enters through one of the two create calls and may then be tied to a device
// or marked for banding. Locking counts the users of the pointer, and deletion waits until that
// count is back to zero. The SURFOBJ calls that look up a handle do their work under the table's
// lock, while a second table maps HDEV handles to the driver's own DHPDEV.
struct Surface {
  SURFOBJ so{};
  // Stays empty when the caller supplied the pixels, so those are not freed with the surface.
  std::unique_ptr<BYTE[]> storage;
  SurfaceInfo info;
  int locks = 0;
  bool doomed = false;  // deleted while locked: goes at the last unlock
};

HandleTable<Surface> &surfaces() {
  static HandleTable<Surface> table(0x7D000000);
  return table;
}

HandleTable<DHPDEV> &devices() {
  static HandleTable<DHPDEV> table(0x7C000000);
  return table;
}

uintptr_t key(HSURF h) { return reinterpret_cast<uintptr_t>(h); }

// The handle exists only after the table has taken ownership, so the raw pointer is kept to write
// it back. EngUnlockSurface finds the entry through this hsurf field.
HSURF add_surface(std::unique_ptr<Surface> s) {
  Surface *raw = s.get();
  auto h = reinterpret_cast<HSURF>(surfaces().add(std::move(s)));
  raw->so.hsurf = h;
  return h;
}

}  // namespace

HDEV register_device(DHPDEV dhpdev) {
  return reinterpret_cast<HDEV>(devices().add(std::make_unique<DHPDEV>(dhpdev)));
}
void unregister_device(HDEV hdev) { devices().remove(reinterpret_cast<uintptr_t>(hdev)); }
DHPDEV device_pdev(HDEV hdev) {
  DHPDEV *d = devices().find(reinterpret_cast<uintptr_t>(hdev));
  return d ? *d : nullptr;
}

// Copies the info out under the table lock, so the caller holds no pointer into an entry that
// another thread may erase. An unknown handle leaves out untouched.
bool surface_info(HSURF hsurf, SurfaceInfo &out) {
  return surfaces().with_lock([&](auto &all) {
    auto it = all.find(key(hsurf));
    if (it == all.end()) return false;
    out = it->second->info;
    return true;
  });
}

}  // namespace qv::ddi

using qv::ddi::Surface;
using qv::ddi::surfaces;

// No pixel memory is attached: pvScan0 stays null, and EngEraseSurface returns FALSE for such a
// surface.
QVAPI HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || qv::ddi::format_bits(iFormatCompat) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_unique<Surface>();
  s->so.dhsurf = dhsurf;
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = STYPE_DEVICE;
  return qv::ddi::add_surface(std::move(s));
}

QVAPI HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  ULONG bpp = qv::ddi::format_bits(iFormat);
  if (sizl.cx <= 0 || sizl.cy <= 0 || bpp == 0 || lWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t row_bytes = (uint64_t(sizl.cx) * bpp + 7) / 8;
  // Engine memory gets rows padded to 4 bytes: 10 pixels at 24 bits need 30 bytes and take 32.
  // With the caller's bits lWidth is used as it stands, and the check below refuses it if it is
  // shorter than a row, zero included.
  uint64_t stride = pvBits ? uint64_t(lWidth) : std::max<uint64_t>(uint64_t(lWidth), (row_bytes + 3) & ~3ull);
  uint64_t total = stride * uint64_t(sizl.cy);
  // The upper limits keep the stride within the signed lDelta, also when negated, and the total
  // within cjBits.
  if (stride < row_bytes || stride > 0x7FFFFFFF || total > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_unique<Surface>();
  BYTE *bits = static_cast<BYTE *>(pvBits);
  if (!bits) {
    s->storage.reset(new (std::nothrow) BYTE[total]);
    if (!s->storage) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (!(fl & BMF_NOZEROINIT)) std::memset(s->storage.get(), 0, total);
    bits = s->storage.get();
  }
  SURFOBJ &so = s->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(total);
  so.pvBits = bits;
  bool top_down = fl & BMF_TOPDOWN;
  // A bottom-up bitmap has its top row last in memory. With 3 rows of 32 bytes pvScan0 is bits +
  // 64 and lDelta is -32, so stepping by lDelta from row 0 reaches bits at row 2.
  so.pvScan0 = top_down ? bits : bits + (sizl.cy - 1) * stride;
  so.lDelta = top_down ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM));
  return reinterpret_cast<HBITMAP>(qv::ddi::add_surface(std::move(s)));
}

QVAPI BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  DHPDEV dhpdev = qv::ddi::device_pdev(hdev);
  if (!dhpdev) return FALSE;
  return surfaces().with_lock([&](auto &all) {
    auto it = all.find(qv::ddi::key(hsurf));
    if (it == all.end()) return FALSE;
    Surface &s = *it->second;
    s.so.hdev = hdev;
    s.so.dhpdev = dhpdev;
    s.info.hooks = flHooks;
    s.info.associated = true;
    return TRUE;
  });
}

QVAPI BOOL WINAPI EngMarkBandingSurface(HSURF hsurf) {
  return surfaces().with_lock([&](auto &all) {
    auto it = all.find(qv::ddi::key(hsurf));
    if (it == all.end()) return FALSE;
    it->second->info.banding = true;
    return TRUE;
  });
}

QVAPI SURFOBJ *WINAPI EngLockSurface(HSURF hsurf) {
  return surfaces().with_lock([&](auto &all) -> SURFOBJ * {
    auto it = all.find(qv::ddi::key(hsurf));
    // A surface waiting for deletion takes no new locks, so its count can only fall.
    if (it == all.end() || it->second->doomed) return nullptr;
    ++it->second->locks;
    return &it->second->so;
  });
}

QVAPI VOID WINAPI EngUnlockSurface(SURFOBJ *pso) {
  if (!pso) return;
  surfaces().with_lock([&](auto &all) {
    auto it = all.find(qv::ddi::key(pso->hsurf));
    // The address must match as well as the handle, so a copied SURFOBJ does not release a lock.
    // The zero test keeps the count from going negative.
    if (it == all.end() || &it->second->so != pso || it->second->locks == 0) return;
    if (--it->second->locks == 0 && it->second->doomed) all.erase(it);
  });
}

// Deleting a locked surface succeeds at once but only marks it, because drivers still hold its
// SURFOBJ. A second delete returns FALSE.
QVAPI BOOL WINAPI EngDeleteSurface(HSURF hsurf) {
  return surfaces().with_lock([&](auto &all) {
    auto it = all.find(qv::ddi::key(hsurf));
    if (it == all.end() || it->second->doomed) return FALSE;
    if (it->second->locks > 0) {
      it->second->doomed = true;
    } else {
      all.erase(it);
    }
    return TRUE;
  });
}

QVAPI BOOL WINAPI EngEraseSurface(SURFOBJ *pso, RECTL *prcl, ULONG iColor) {
  if (!pso || !prcl || !pso->pvScan0) return FALSE;
  if (qv::ddi::format_bits(pso->iBitmapFormat) == 0) return FALSE;
  // Clips to the surface, with right and bottom exclusive: on a surface 100 wide, -5 to 120
  // becomes 0 to 99. A rectangle wholly outside draws nothing and still returns TRUE.
  LONG left = std::max(prcl->left, LONG{0}), top = std::max(prcl->top, LONG{0});
  LONG right = std::min(prcl->right, pso->sizlBitmap.cx), bottom = std::min(prcl->bottom, pso->sizlBitmap.cy);
  for (LONG y = top; y < bottom; ++y)
    for (LONG x = left; x < right; ++x) qv::ddi::write_pixel(*pso, x, y, iColor);
  return TRUE;
}
