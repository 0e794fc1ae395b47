// Icons, cursors and bitmaps from resources. RT_GROUP_ICON/RT_GROUP_CURSOR directories pick the image whose
// size is closest to what was asked (the system icon size by default); the system icons (IDI_*) and cursors
// (IDC_*) exist without a module. Bitmaps become GDI bitmaps through the GDI engine's CreateDIBSection.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "qv/modules.h"
#include "resources/find.h"
#include "user/system_icons.h"
#include "qv/gdi_internal.h"
#include "user/window.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/resources.h"


namespace qv::user {
namespace {

struct Image {
  bool icon = true;
  int cx = 32, cy = 32;
  WORD resource = 0;
  POINT hotspot{};
  std::span<const std::byte> data;  // the RT_ICON/RT_CURSOR image (system cursors have none)
  bool shared = false;
};

std::mutex lock;
std::map<uintptr_t, std::unique_ptr<Image>> images;
std::map<std::pair<HINSTANCE, std::u16string>, HICON> shared_images;

HICON add_image(std::unique_ptr<Image> img) {
  std::lock_guard g(lock);
  HICON h = reinterpret_cast<HICON>(img.get());
  images[reinterpret_cast<uintptr_t>(img.get())] = std::move(img);
  return h;
}

WORD rd16(std::span<const std::byte> d, size_t at) {
  return WORD(std::to_integer<unsigned>(d[at]) | std::to_integer<unsigned>(d[at + 1]) << 8);
}

HICON system_image(bool icon, LPCWSTR name) {
  WORD id = WORD(reinterpret_cast<ULONG_PTR>(name));
  bool known = icon ? (id >= 32512 && id <= 32518) : ((id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651));
  if (!IS_INTRESOURCE(name) || !known) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  static std::map<std::pair<bool, WORD>, HICON> cache;
  {
    std::lock_guard g(lock);
    if (auto it = cache.find({icon, id}); it != cache.end()) return it->second;
  }
  auto img = std::make_unique<Image>();
  img->icon = icon;
  img->resource = id;
  img->shared = true;
  if (icon) img->data = system_icon_image(id);
  HICON h = add_image(std::move(img));
  std::lock_guard g(lock);
  cache[{icon, id}] = h;
  return h;
}

// Picks from a group directory: GRPICONDIR (reserved, type, count) then 14-byte entries whose last WORD is
// the RT_ICON/RT_CURSOR id. Icon entries give width and height as bytes (0 = 256); cursor entries as WORDs,
// the height doubled.
HICON load_group(HINSTANCE inst, LPCWSTR name, bool icon, int want_cx, int want_cy) {
  auto dir = qv::res::load(inst, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR, name);
  if (!dir || dir->size() < 6) return nullptr;
  WORD count = rd16(*dir, 4);
  int best = -1, best_score = 1 << 30, best_cx = 0, best_cy = 0;
  WORD best_id = 0;
  for (WORD i = 0; i < count && 6 + (i + 1) * 14u <= dir->size(); ++i) {
    size_t e = 6 + size_t(i) * 14;
    int cx, cy;
    if (icon) {
      cx = std::to_integer<int>((*dir)[e]);
      cy = std::to_integer<int>((*dir)[e + 1]);
      cx = cx ? cx : 256;
      cy = cy ? cy : 256;
    } else {
      cx = rd16(*dir, e);
      cy = rd16(*dir, e + 2) / 2;
    }
    int score = std::abs(cx - want_cx) + std::abs(cy - want_cy);
    if (score < best_score) {
      best = i;
      best_score = score;
      best_cx = cx;
      best_cy = cy;
      best_id = rd16(*dir, e + 12);
    }
  }
  if (best < 0) return nullptr;
  auto data = qv::res::load(inst, icon ? RT_ICON : RT_CURSOR, MAKEINTRESOURCEW(best_id));
  if (!data) return nullptr;
  auto img = std::make_unique<Image>();
  img->icon = icon;
  img->cx = best_cx;
  img->cy = best_cy;
  img->resource = best_id;
  img->data = *data;
  if (!icon && data->size() >= 4) {
    img->hotspot = {rd16(*data, 0), rd16(*data, 2)};
    img->data = data->subspan(4);
  }
  return add_image(std::move(img));
}

// A shared image reads its module's bytes and is keyed by the module's handle, the address of the loader's
// record: a library loaded after this one is freed may get the same address. The images go with the module.
void forget_shared(HMODULE module) {
  std::lock_guard g(lock);
  std::erase_if(shared_images, [&](const auto &kv) {
    if (kv.first.first != module) return false;
    images.erase(reinterpret_cast<uintptr_t>(kv.second));
    return true;
  });
}

HICON load_shared(HINSTANCE inst, LPCWSTR name, bool icon, int cx, int cy) {
  if (!inst) return system_image(icon, name);
  static std::once_flag hook;
  std::call_once(hook, [] { qv::on_module_unload(forget_shared); });
  auto key = std::pair{inst, IS_INTRESOURCE(name) ? u"#" + std::u16string(1, WCHAR(reinterpret_cast<ULONG_PTR>(name)))
                                                  : std::u16string(name)};
  key.second += icon ? u"i" : u"c";
  {
    std::lock_guard g(lock);
    if (auto it = shared_images.find(key); it != shared_images.end()) return it->second;
  }
  HICON h = load_group(inst, name, icon, cx, cy);
  if (!h) return nullptr;
  std::lock_guard g(lock);
  images[reinterpret_cast<uintptr_t>(h)]->shared = true;
  shared_images[key] = h;
  return h;
}

// A DIB from RT_BITMAP data: BITMAPINFOHEADER, colour table, bits (no file header).
HBITMAP bitmap_from_dib(std::span<const std::byte> dib) {
  if (dib.size() < 40) return nullptr;
  auto rd32 = [&](size_t at) { return DWORD(rd16(dib, at)) | DWORD(rd16(dib, at + 2)) << 16; };
  DWORD header = rd32(0);
  LONG width = LONG(rd32(4)), height = LONG(rd32(8));
  WORD bits = rd16(dib, 14);
  DWORD compression = rd32(16), used = rd32(32);
  if (header < 40 || header > dib.size() || width <= 0 || height == 0 || bits == 0 || bits > 32) return nullptr;
  size_t colours = used ? used : (bits <= 8 ? size_t(1) << bits : 0);
  size_t table = header + colours * 4 + (compression == 3 ? 12 : 0);
  size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  size_t size = stride * size_t(height < 0 ? -int64_t(height) : height);
  if (table > dib.size() || dib.size() - table < size || compression > 3 || compression == 1 || compression == 2)
    return nullptr;
  void *out = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(dib.data()), DIB_RGB_COLORS, &out,
                                 nullptr, 0);
  if (bmp && out) std::memcpy(out, dib.data() + table, size);
  return bmp;
}

Image *image_of(HICON h) {
  std::lock_guard g(lock);
  auto it = images.find(reinterpret_cast<uintptr_t>(h));
  return it == images.end() ? nullptr : it->second.get();
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

QVAPI HICON WINAPI LoadIconW(HINSTANCE inst, LPCWSTR name) {
  return load_shared(inst, name, true, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

QVAPI HCURSOR WINAPI LoadCursorW(HINSTANCE inst, LPCWSTR name) {
  return load_shared(inst, name, false, GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR));
}

QVAPI HBITMAP WINAPI LoadBitmapW(HINSTANCE inst, LPCWSTR name) {
  auto dib = qv::res::load(inst, RT_BITMAP, name);
  if (!dib) return nullptr;
  HBITMAP bitmap = bitmap_from_dib(*dib);
  if (bitmap && IS_INTRESOURCE(name)) qv::gdi::set_bitmap_resource(bitmap, reinterpret_cast<uintptr_t>(name));
  return bitmap;
}

QVAPI HANDLE WINAPI LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  bool icon = type == IMAGE_ICON;
  switch (type) {
    case IMAGE_BITMAP: return LoadBitmapW(inst, name);
    case IMAGE_ICON:
    case IMAGE_CURSOR: {
      if (!cx && (flags & LR_DEFAULTSIZE)) cx = GetSystemMetrics(icon ? SM_CXICON : SM_CXCURSOR);
      if (!cy && (flags & LR_DEFAULTSIZE)) cy = GetSystemMetrics(icon ? SM_CYICON : SM_CYCURSOR);
      if (!cx) cx = 32;
      if (!cy) cy = 32;
      if (!inst) return system_image(icon, name);
      if (flags & LR_SHARED) return load_shared(inst, name, icon, cx, cy);
      return load_group(inst, name, icon, cx, cy);
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// DrawIconEx draws resource icons from their RT_ICON bytes, which only the window system knows.
bool icon_image(HICON h, const void **image, size_t *size) {
  Image *img = image_of(h);
  if (!img || img->data.empty()) return false;
  *image = img->data.data();
  *size = img->data.size();
  return true;
}
[[maybe_unused]] const bool g_icon_source_registered = (qv::gdi::set_icon_image_source(icon_image), true);

QVAPI BOOL WINAPI DestroyIcon(HICON h) {
  if (qv::gdi::is_gdi_icon(h)) return qv::gdi::destroy_icon(h);
  Image *img = image_of(h);
  if (!img) return FALSE;
  if (img->shared) return TRUE;
  std::lock_guard g(lock);
  images.erase(reinterpret_cast<uintptr_t>(h));
  return TRUE;
}

QVAPI BOOL WINAPI DestroyCursor(HCURSOR h) { return DestroyIcon(h); }

QVAPI HICON WINAPI CopyIcon(HICON h) {
  Image *img = image_of(h);
  if (!img) return nullptr;
  auto copy = std::make_unique<Image>(*img);
  copy->shared = false;
  return add_image(std::move(copy));
}

QVAPI BOOL WINAPI GetIconInfo(HICON h, PICONINFO info) {
  if (qv::gdi::is_gdi_icon(h)) return qv::gdi::icon_info(h, info);
  Image *img = image_of(h);
  if (!img || !info) return FALSE;
  // The caller owns the bitmaps, as with any icon: image lists and owner-drawn rows copy icons through them.
  ICONINFO bitmaps{};
  if (!img->data.empty()) qv::gdi::icon_info(h, &bitmaps);
  *info = ICONINFO{img->icon, DWORD(img->icon ? img->cx / 2 : img->hotspot.x),
                   DWORD(img->icon ? img->cy / 2 : img->hotspot.y), bitmaps.hbmMask, bitmaps.hbmColor};
  return TRUE;
}
