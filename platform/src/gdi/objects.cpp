// The GDI handle table, stock objects and the generic object calls (SelectObject, DeleteObject, GetObjectW).
#include <cstring>
#include <unordered_map>

#include "gdi/gdi_impl.h"
#include "qv/gdi_internal.h"

namespace qv::gdi {
namespace {

// Gives every GDI object a handle and controls how long that handle lives. add_object enters an
// object in two maps, find_object and handle_of read them, and drop_handle clears both together.
// The table holds a shared reference, so an object lasts at least as long as its handle.
// SelectObject counts selections through retain_selection and release_selection, and DeleteObject
// uses that count to drop a handle now, later or not at all. The same lock guards the table, the
// stock objects and the call recordings.
struct Table {
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> by_handle;
  // Keyed by raw pointer, without ownership. The entry stays valid because by_handle keeps the
  // object alive, so both maps must change together.
  std::unordered_map<const Object *, uintptr_t> by_object;
  // Only ever grows, so a stale handle finds nothing instead of a newer object.
  uintptr_t next = 0x10000;
};

Table &table() {
  static Table *t = new Table;  // lives until exit: objects may be freed from other static destructors
  return *t;
}

// Builds a fresh object without a handle or the stock flag; stock() adds both and keeps the
// result. Unknown indices give null.
std::shared_ptr<Object> make_stock(int index) {
  auto solid = [](COLORREF c) {
    auto b = std::make_shared<Brush>();
    b->color = c;
    return b;
  };
  auto pen = [](COLORREF c, int style) {
    auto p = std::make_shared<Pen>();
    p->color = c;
    p->style = (DWORD)style;
    return p;
  };
  auto font = [](const char16_t *face, LONG height, LONG weight, BYTE pitch) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = pitch;
    // Stops one short of the array, and the zeroed struct supplies the closing NUL.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return make_font(lf);
  };
  switch (index) {
    case WHITE_BRUSH: return solid(RGB(255, 255, 255));
    case LTGRAY_BRUSH: return solid(RGB(192, 192, 192));
    case GRAY_BRUSH: return solid(RGB(128, 128, 128));
    case DKGRAY_BRUSH: return solid(RGB(64, 64, 64));
    case BLACK_BRUSH: return solid(RGB(0, 0, 0));
    case NULL_BRUSH: {
      auto b = solid(0);
      b->style = BS_NULL;
      return b;
    }
    case WHITE_PEN: return pen(RGB(255, 255, 255), PS_SOLID);
    case BLACK_PEN: return pen(RGB(0, 0, 0), PS_SOLID);
    case NULL_PEN: return pen(0, PS_NULL);
    case DC_BRUSH: {
      auto b = solid(RGB(255, 255, 255));
      // The flag is what sets this brush apart from WHITE_BRUSH, which has the same colour and
      // style.
      b->dc_brush = true;
      return b;
    }
    case DC_PEN: {
      auto p = pen(0, PS_SOLID);
      p->dc_pen = true;
      return p;
    }
    case SYSTEM_FONT: return font(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    case DEVICE_DEFAULT_FONT: return font(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    case SYSTEM_FIXED_FONT: return font(u"Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    case OEM_FIXED_FONT: return font(u"Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    case ANSI_FIXED_FONT: return font(u"Courier", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    case ANSI_VAR_FONT: return font(u"MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    // A negative height asks for the character height; the positive ones above are cell heights.
    case DEFAULT_GUI_FONT: return font(u"MS Shell Dlg", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    case DEFAULT_PALETTE: {
      auto p = std::make_shared<Palette>();
      // The two structs order their colour bytes differently, so the channels are copied by name.
      for (const RGBQUAD &q : default_palette(4))
        p->entries.push_back(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
      return p;
    }
    default: return nullptr;
  }
}

}  // namespace

// Recursive because functions holding it call others that take it again, such as stock() calling
// add_object. It is never destroyed, so it still works during static destruction.
std::recursive_mutex &lock() {
  static std::recursive_mutex *m = new std::recursive_mutex;
  return *m;
}

// Takes a share in the object and returns its new handle, or null for a null object. Add an object
// only once: a second call would leave the first handle in by_handle, where drop_handle could no
// longer reach it.
HGDIOBJ add_object(std::shared_ptr<Object> obj) {
  if (!obj) return nullptr;
  std::lock_guard g(lock());
  Table &t = table();
  uintptr_t h = t.next;
  t.next += 4;
  // Has to come before the move, which leaves obj empty.
  t.by_object[obj.get()] = h;
  t.by_handle[h] = std::move(obj);
  return reinterpret_cast<HGDIOBJ>(h);
}

// Returns a shared reference, so the object survives for the caller even if its handle is deleted
// meanwhile. A null or unknown handle gives null.
std::shared_ptr<Object> find_object(HGDIOBJ h) {
  std::lock_guard g(lock());
  Table &t = table();
  auto it = t.by_handle.find(reinterpret_cast<uintptr_t>(h));
  return it == t.by_handle.end() ? nullptr : it->second;
}

std::shared_ptr<Dc> find_dc(HDC h) { return find<Dc>(h, Kind::dc); }

HGDIOBJ handle_of(const Object *obj) {
  if (!obj) return nullptr;
  std::lock_guard g(lock());
  Table &t = table();
  auto it = t.by_object.find(obj);
  return it == t.by_object.end() ? nullptr : reinterpret_cast<HGDIOBJ>(it->second);
}

namespace {
// Takes no lock itself, so the caller must hold it. An object without a handle is ignored.
void drop_handle(const Object *obj) {
  Table &t = table();
  auto it = t.by_object.find(obj);
  if (it == t.by_object.end()) return;
  // Copied out first, as erasing the entry invalidates the iterator.
  uintptr_t h = it->second;
  t.by_object.erase(it);
  t.by_handle.erase(h);  // may free obj
}
}  // namespace

void retain_selection(const std::shared_ptr<Object> &o) {
  if (o) ++o->selected;
}

void release_selection(const std::shared_ptr<Object> &o) {
  if (!o) return;
  --o->selected;
  // Finishes a DeleteObject that came while the object was still selected: the last release drops
  // the handle.
  if (o->selected <= 0 && o->delete_pending) drop_handle(o.get());
}

// Created on first use and then kept in a static array, so each index returns the same object and
// handle for the rest of the process.
std::shared_ptr<Object> stock(int index) {
  static std::array<std::shared_ptr<Object>, DC_PEN + 1> *objects = new std::array<std::shared_ptr<Object>, DC_PEN + 1>;
  if (index < 0 || index > DC_PEN) return nullptr;
  std::lock_guard g(lock());
  auto &slot = (*objects)[(size_t)index];
  if (!slot) {
    slot = make_stock(index);
    if (slot) {
      slot->stock = true;
      add_object(slot);
    }
  }
  return slot;
}

std::shared_ptr<Bitmap> default_mono_bitmap() {
  static std::shared_ptr<Bitmap> *bm = nullptr;
  std::lock_guard g(lock());
  if (!bm) {
    // One bitmap serves every caller. The stock flag lets several memory DCs hold it at once,
    // which SelectObject forbids for other bitmaps, and makes DeleteObject leave it alone.
    bm = new std::shared_ptr<Bitmap>(make_bitmap(1, 1, 1, false, false));
    (*bm)->stock = true;
    add_object(*bm);
  }
  return *bm;
}

}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI HGDIOBJ WINAPI GetStockObject(int i) {
  auto o = stock(i);
  return o ? handle_of(o.get()) : nullptr;
}

QVAPI DWORD WINAPI GetObjectType(HGDIOBJ h) {
  auto o = find_object(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->kind) {
    case Kind::pen: return static_cast<Pen *>(o.get())->ext ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::extpen: return OBJ_EXTPEN;
    case Kind::brush: return OBJ_BRUSH;
    case Kind::font: return OBJ_FONT;
    case Kind::bitmap: return OBJ_BITMAP;
    case Kind::region: return OBJ_REGION;
    case Kind::palette: return OBJ_PAL;
    case Kind::dc: return static_cast<Dc *>(o.get())->dc_kind == DcKind::memory ? OBJ_MEMDC : OBJ_DC;
    case Kind::icon: return 0;
  }
  return 0;
}

namespace {
// With no buffer it returns the size needed. Otherwise it copies as much as fits and returns that
// count: a 16-byte LOGPEN into 8 bytes gives its first 8. A count of zero or less copies nothing.
template <class T>
int copy_out(const T &value, int c, LPVOID pv) {
  if (!pv) return (int)sizeof(T);
  int n = c < (int)sizeof(T) ? c : (int)sizeof(T);
  if (n <= 0) return 0;
  std::memcpy(pv, &value, (size_t)n);
  return n;
}

BITMAP bitmap_record(const Bitmap &b) {
  BITMAP bm{};
  bm.bmWidth = b.surf.width;
  bm.bmHeight = b.surf.height;
  bm.bmWidthBytes = b.dib ? b.surf.stride : ddb_stride(b.surf.width, b.surf.bpp);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = (WORD)b.surf.bpp;
  // Only a DIB exposes its pixel pointer; other bitmaps report null.
  bm.bmBits = b.dib ? b.surf.bits : nullptr;
  return bm;
}
}  // namespace

QVAPI int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  auto o = find_object(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard g(lock());
  switch (o->kind) {
    case Kind::bitmap: {
      auto &b = static_cast<Bitmap &>(*o);
      // The full DIBSECTION needs a buffer large enough for it. A smaller buffer gets the plain
      // BITMAP part, and a size query with a null buffer also answers with the size of BITMAP.
      if (b.dib && c >= (int)sizeof(DIBSECTION) && pv) {
        DIBSECTION ds{};
        ds.dsBm = bitmap_record(b);
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b.surf.width;
        // The sign carries the row order: positive for bottom-up, negative for top-down.
        ds.dsBmih.biHeight = b.surf.bottom_up ? b.surf.height : -b.surf.height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = (WORD)b.surf.bpp;
        ds.dsBmih.biCompression = b.bitfields ? BI_BITFIELDS : BI_RGB;
        ds.dsBmih.biSizeImage = (DWORD)(b.surf.stride * b.surf.height);
        ds.dsBmih.biClrUsed = (DWORD)b.surf.colors.size();
        for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = b.bitfields ? b.surf.masks[i] : 0;
        std::memcpy(pv, &ds, sizeof ds);
        return (int)sizeof ds;
      }
      return copy_out(bitmap_record(b), c, pv);
    }
    case Kind::pen: {
      auto &p = static_cast<Pen &>(*o);
      if (p.ext) {
        // EXTLOGPEN ends in a style array of varying length, so the size is counted from where
        // that array starts. Two entries add 8 bytes, none adds nothing.
        size_t size = offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * p.user_style.size();
        if (!pv) return (int)size;
        if ((size_t)c < size) return 0;
        EXTLOGPEN e{};
        e.elpPenStyle = p.style;
        e.elpWidth = (DWORD)p.width;
        e.elpBrushStyle = p.brush.lbStyle;
        e.elpColor = p.color;
        e.elpHatch = p.brush.lbHatch;
        e.elpNumEntries = (DWORD)p.user_style.size();
        std::memcpy(pv, &e, offsetof(EXTLOGPEN, elpStyleEntry));
        std::memcpy((BYTE *)pv + offsetof(EXTLOGPEN, elpStyleEntry), p.user_style.data(),
                    sizeof(DWORD) * p.user_style.size());
        return (int)size;
      }
      LOGPEN lp{(UINT)p.style, POINT{p.width, 0}, p.color};
      return copy_out(lp, c, pv);
    }
    case Kind::brush: {
      auto &b = static_cast<Brush &>(*o);
      // lbHatch holds the hatch style for hatched brushes and the stored lb_hatch value for the
      // rest.
      LOGBRUSH lb{b.style, b.color, b.style == BS_HATCHED ? (ULONG_PTR)b.hatch : b.lb_hatch};
      return copy_out(lb, c, pv);
    }
    case Kind::font: return copy_out(static_cast<Font &>(*o).lf, c, pv);
    case Kind::palette: {
      // For a palette the answer is just the number of entries, as a WORD.
      WORD n = (WORD)static_cast<Palette &>(*o).entries.size();
      return copy_out(n, c, pv);
    }
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
  }
}

QVAPI BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  auto o = find_object(ho);
  if (!o || o->kind == Kind::dc || o->kind == Kind::icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard g(lock());
  // Deleting a stock object reports success and does nothing.
  if (o->stock) return TRUE;
  // Windows refuses to delete a pen, brush or bitmap while a DC holds it; fonts and regions can go at once.
  if (o->selected > 0) {
    // A selected bitmap or palette is refused outright, and its handle stays valid.
    if (o->kind == Kind::bitmap || o->kind == Kind::palette) return FALSE;
    // Other kinds report success at once, but the handle keeps working until release_selection
    // sees the last DC let go.
    o->delete_pending = true;
    return TRUE;
  }
  drop_handle(o.get());
  return TRUE;
}

QVAPI HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  QV_GDI_DC(hdc, nullptr);
  auto o = find_object(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  record(dc, "SelectObject", {(long long)GetObjectType(h)});
  DcState &s = dc.st;
  auto swap = [&](auto &slot, auto next) -> HGDIOBJ {
    HGDIOBJ old = handle_of(slot.get());
    // Retain comes before release so that reselecting the current object is harmless. With a count
    // of 1 and a delete pending, releasing first would reach 0 and drop the handle; this way the
    // count goes 1, 2, 1.
    retain_selection(next);
    // Keeps the outgoing object alive until its count has been lowered, as the slot may hold the
    // last reference.
    auto prev = slot;
    slot = next;
    release_selection(prev);
    return old;
  };
  switch (o->kind) {
    case Kind::pen: return swap(s.pen, std::static_pointer_cast<Pen>(o));
    case Kind::brush: return swap(s.brush, std::static_pointer_cast<Brush>(o));
    case Kind::font: return swap(s.font, std::static_pointer_cast<Font>(o));
    case Kind::bitmap: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      if (dc.dc_kind != DcKind::memory) return nullptr;
      // A bitmap can be selected into one memory DC at a time.
      if (b->selected > 0 && b != s.bitmap && !b->stock) return nullptr;
      HGDIOBJ old = swap(s.bitmap, b);
      // The clip set while the old bitmap was selected does not carry over to the new one.
      s.clip.reset();
      // device_matrix mirrors around this width, so it has to follow the selected bitmap.
      s.layout_width = b->surf.width;
      return old;
    }
    case Kind::region: {
      auto &r = static_cast<Region &>(*o);
      // The DC takes the rectangles and not the region object. No selection is counted, so the
      // region can be deleted right afterwards.
      s.clip = r.rects;
      // A region returns a complexity code in place of the previous handle: none, one or several
      // rectangles.
      return reinterpret_cast<HGDIOBJ>((intptr_t)(s.clip->empty() ? NULLREGION
                                                  : s.clip->size() == 1 ? SIMPLEREGION
                                                                        : COMPLEXREGION));
    }
    default: SetLastError(ERROR_INVALID_HANDLE); return nullptr;
  }
}

QVAPI HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  QV_GDI_DC(hdc, nullptr);
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return handle_of(dc.st.pen.get());
    case OBJ_BRUSH: return handle_of(dc.st.brush.get());
    case OBJ_FONT: return handle_of(dc.st.font.get());
    // A DC without a selected bitmap reports its own surface, or null when it has neither.
    case OBJ_BITMAP: return handle_of(dc.st.bitmap ? dc.st.bitmap.get() : dc.own_surface.get());
    case OBJ_PAL: return handle_of(dc.st.palette.get());
    default: return nullptr;
  }
}

QVAPI BOOL WINAPI GdiFlush(void) { return TRUE; }

namespace qv::gdi {

void record(Dc &dc, const char *name, std::initializer_list<long long> args, std::u16string text) {
  if (!dc.recording) return;
  dc.calls.push_back(RecordedCall{name, std::vector<long long>(args), std::move(text)});
}

void record_blit(Dc &dc, const char *name, std::initializer_list<long long> args, HDC source) {
  // This check is needed even though record() repeats it: with recording off nothing is appended,
  // and calls.back() below would touch an old entry or an empty list.
  if (!dc.recording) return;
  record(dc, name, args);
  // Stamps the entry just added with the resource id of the bitmap selected in the source DC, as
  // set by set_bitmap_resource. Without a source DC or bitmap the field is left as it was.
  if (auto src = source ? find_dc(source) : nullptr)
    if (src->st.bitmap) dc.calls.back().source = src->st.bitmap->resource;
}

void set_bitmap_resource(HBITMAP bitmap, uintptr_t id) {
  std::lock_guard g(lock());
  if (auto b = find<Bitmap>(bitmap, Kind::bitmap)) b->resource = id;
}

bool record_calls(HDC hdc, bool on) {
  auto dc = find_dc(hdc);
  if (!dc) return false;
  std::lock_guard g(lock());
  // Switching on starts an empty list. Switching off keeps the entries, so recorded_calls can
  // still read them.
  if (on) dc->calls.clear();
  dc->recording = on;
  return true;
}

std::vector<RecordedCall> recorded_calls(HDC hdc) {
  auto dc = find_dc(hdc);
  if (!dc) return {};
  std::lock_guard g(lock());
  return dc->calls;
}

}  // namespace qv::gdi
