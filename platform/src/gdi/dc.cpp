// Device contexts: creation, saved states, device capabilities, and the attribute setters.
#include <cstring>

#include "ddi/printer_dc.h"
#include "gdi/gdi_impl.h"
#include "qv/gdi_internal.h"
#include "qv/text.h"

namespace qv::gdi {
namespace {

// Manages the life and state of device contexts and finds the surface each one draws on. new_dc
// fills in a starting state, the exported calls read or change it through the handle, and target()
// maps the DC to pixels, or to null when a device does the drawing. A state shares its pen, brush,
// font, bitmap and palette with other states, so retain_state runs when one is filled or copied
// and release_state when one is dropped. SaveDC, RestoreDC and DeleteDC depend on that pairing; a
// new selectable field in DcState has to be added to both helpers.
void retain_state(const DcState &s) {
  retain_selection(s.pen);
  retain_selection(s.brush);
  retain_selection(s.font);
  retain_selection(s.bitmap);
  retain_selection(s.palette);
}

void release_state(const DcState &s) {
  release_selection(s.pen);
  release_selection(s.brush);
  release_selection(s.font);
  release_selection(s.bitmap);
  release_selection(s.palette);
}

// Only a memory DC starts with a bitmap; the other kinds leave their surface to target() or to the
// caller. The retain comes after the selections are set, since DeleteDC later releases the same
// five. The screen size is just the starting resolution, which set_device_output replaces when a
// device is attached.
std::shared_ptr<Dc> new_dc(DcKind kind) {
  auto dc = std::make_shared<Dc>();
  dc->dc_kind = kind;
  dc->st.pen = std::static_pointer_cast<Pen>(stock(BLACK_PEN));
  dc->st.brush = std::static_pointer_cast<Brush>(stock(WHITE_BRUSH));
  dc->st.font = std::static_pointer_cast<Font>(stock(SYSTEM_FONT));
  dc->st.palette = std::static_pointer_cast<Palette>(stock(DEFAULT_PALETTE));
  if (kind == DcKind::memory) dc->st.bitmap = default_mono_bitmap();
  retain_state(dc->st);
  dc->horz_res = kScreenWidth;
  dc->vert_res = kScreenHeight;
  return dc;
}

// One bitmap serves as the screen for the display DCs that target() binds to it, so what one draws
// another can read back. It is made on first use under the lock, and the pointer to it is never
// deleted, which keeps it usable during static destruction at exit.
std::shared_ptr<Bitmap> screen_bitmap() {
  static std::shared_ptr<Bitmap> *screen = nullptr;
  std::lock_guard g(lock());
  if (!screen) {
    screen = new std::shared_ptr<Bitmap>(make_bitmap(kScreenWidth, kScreenHeight, 32, true, false));
    (*screen)->stock = true;
  }
  return *screen;
}

// Indexed directly by the COLOR_ constants, so the order is the meaning: entry 13, RGB(0, 120,
// 215), is COLOR_HIGHLIGHT.
const std::array<COLORREF, 31> kSysColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240)};
// COLOR_MENUBAR is 30, the highest index, hence 31 entries.
static_assert(kSysColors.size() == COLOR_MENUBAR + 1);

}  // namespace

// Null means there are no pixels to write, which blit() treats as a successful no-op. The device
// test has to come first: a printer's DC is created with the display kind and would otherwise be
// given the screen bitmap below. An information context without a surface also ends up with null.
Surface *target(Dc &dc) {
  if (dc.device) return nullptr;  // its device draws
  if (dc.dc_kind == DcKind::memory) return dc.st.bitmap ? &dc.st.bitmap->surf : nullptr;
  if (dc.dc_kind == DcKind::display && !dc.own_surface) dc.own_surface = screen_bitmap();
  return dc.own_surface ? &dc.own_surface->surf : nullptr;
}

// A display DC that has not drawn yet has no own_surface, so it falls through to the stored
// resolution, which new_dc set to the same screen size. With a device attached, that resolution is
// the device's size.
SIZE surface_size(const Dc &dc) {
  if (dc.dc_kind == DcKind::memory && dc.st.bitmap) return SIZE{dc.st.bitmap->surf.width, dc.st.bitmap->surf.height};
  if (dc.own_surface) return SIZE{dc.own_surface->surf.width, dc.own_surface->surf.height};
  return SIZE{dc.horz_res, dc.vert_res};
}

// The DC shares the bitmap rather than copying it, so drawing lands in the caller's pixels. It is
// held as own_surface, not as a selection, and takes no selection retain; the reference is dropped
// in DeleteDC.
HDC create_surface_dc(HBITMAP bitmap) {
  auto b = find<Bitmap>(bitmap, Kind::bitmap);
  if (!b) return nullptr;
  auto dc = new_dc(DcKind::window);
  dc->own_surface = b;
  return (HDC)add_object(dc);
}

// The address handed out through bits is the bitmap's own pixel memory, not a copy, so it is good
// only while the bitmap lives. On failure *bits is left unwritten.
HBITMAP create_surface_bitmap(int width, int height, void **bits) {
  if (width <= 0 || height <= 0) return nullptr;
  auto b = make_bitmap(width, height, 32, true, false);
  if (!b) return nullptr;
  if (bits) *bits = b->surf.bits;
  return (HBITMAP)add_object(b);
}

}  // namespace qv::gdi

using namespace qv::gdi;

// Only the dpi is taken over from the given DC, 96 for a null one; colours, modes and selections
// start at their defaults. The starting bitmap is the default monochrome one, so colour drawing
// needs another bitmap selected first.
QVAPI HDC WINAPI CreateCompatibleDC(HDC hdc) {
  int dpi = 96;
  if (hdc) {
    auto src = find_dc(hdc);
    if (!src) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    dpi = src->dpi;
  }
  auto dc = new_dc(DcKind::memory);
  dc->dpi = dpi;
  return (HDC)add_object(dc);
}

namespace {

// A DC or an information context (which only answers questions: the driver is told so at CREATEDCPRE).
HDC create_dc(LPCWSTR driver, LPCWSTR device, const DEVMODEW *pdm, bool info_only) {
  // Names compare without regard to case. A null driver with device "DISPLAY" is the screen, a
  // null driver with another device name is a printer, and "WINSPOOL" without a device is neither
  // and fails with ERROR_INVALID_PARAMETER.
  bool display = (driver && qv::iequals(qv::wview(driver), u"DISPLAY")) ||
                 (!driver && device && qv::iequals(qv::wview(device), u"DISPLAY")) ||
                 (driver && qv::iequals(qv::wview(driver), u"\\\\.\\DISPLAY1"));
  // A printer's DC belongs to the graphics engine, which drives the printer's graphics driver.
  bool printer = !display && device && (!driver || qv::iequals(qv::wview(driver), u"WINSPOOL"));
  if (printer) {
    // The handle has to exist before the attach, which takes it as its argument, so a failed
    // attach must delete the DC again.
    auto h = (HDC)add_object(new_dc(DcKind::display));
    if (!qv::ddi::attach_printer_device(h, device, pdm, info_only)) {
      // Read before DeleteDC, which may set an error of its own and hide why the attach failed.
      DWORD error = GetLastError();
      DeleteDC(h);
      SetLastError(error);
      return nullptr;
    }
    return h;
  }
  if (!display) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return (HDC)add_object(new_dc(DcKind::display));
}

}  // namespace

QVAPI HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW *pdm) {
  return create_dc(driver, device, pdm, false);
}

QVAPI HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW *pdm) {
  HDC h = create_dc(driver, device, pdm, true);
  // The kind changes only after creation, before any drawing, so target() never binds the screen
  // bitmap to an information context.
  if (auto dc = find_dc(h)) dc->dc_kind = DcKind::info;
  return h;
}

QVAPI BOOL WINAPI DeleteDC(HDC hdc) {
  auto dc = find_dc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Runs while the handle still finds the DC and its state is intact, and before this function
  // takes the lock.
  qv::ddi::detach_printer_device(hdc);
  std::lock_guard g(lock());
  dc->device.reset();
  release_state(dc->st);
  // Each saved state took its own retain in SaveDC, so each needs its own release, apart from the
  // current state's.
  for (auto &s : dc->saved) release_state(s);
  dc->saved.clear();
  // Drops the shared pointers themselves, and so must follow the release above, which reads them.
  dc->st = DcState{};
  dc->own_surface.reset();
  dc->delete_pending = true;
  // drop the handle: a DC is never "selected"
  dc->selected = 1;
  release_selection(dc);
  return TRUE;
}

// Returns the new depth, 1 for the first save, which is the number RestoreDC accepts as a positive
// n. The extra retain is for the copy, as the current state goes on holding the same objects.
QVAPI int WINAPI SaveDC(HDC hdc) {
  QV_GDI_DC(hdc, 0);
  record(dc, "SaveDC", {});
  retain_state(dc.st);
  dc.saved.push_back(dc.st);
  return (int)dc.saved.size();
}

QVAPI BOOL WINAPI RestoreDC(HDC hdc, int n) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "RestoreDC", {n});
  int count = (int)dc.saved.size();
  // With three states saved, -1 gives index 2 (the newest), 1 gives index 0 (the oldest), and both
  // -4 and 4 fall outside and fail without touching the DC.
  int index = n < 0 ? count + n : n - 1;  // the state to go back to
  if (n == 0 || index < 0 || index >= count) return FALSE;
  release_state(dc.st);
  dc.st = dc.saved[(size_t)index];  // keeps the retain taken by SaveDC
  // States newer than the target are thrown away with their retains. The target is skipped, as its
  // retain now belongs to dc.st.
  for (int i = count - 1; i > index; --i) release_state(dc.saved[(size_t)i]);
  // Removes the restored state too: going back to state 2 of 3 leaves one saved.
  dc.saved.resize((size_t)index);
  return TRUE;
}

QVAPI int WINAPI GetDeviceCaps(HDC hdc, int index) {
  QV_GDI_DC(hdc, 0);
  // A printer's DC is answered here when the printer code knows the index; the values below
  // describe the screen.
  if (int value = 0; qv::ddi::printer_device_cap(hdc, index, value)) return value;
  const int bpp = display_bpp();  // the screen's depth, whatever bitmap a memory DC holds
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Like Windows, a memory or window DC reports the device it belongs to, not its bitmap.
    case HORZSIZE: return round_half_up(dc.horz_res * 25.4 / dc.dpi);
    // Millimetres from pixels: 1080 pixels at 96 dpi are 285.75, reported as 286.
    case VERTSIZE: return round_half_up(dc.vert_res * 25.4 / dc.dpi);
    case HORZRES:
    case DESKTOPHORZRES: return dc.horz_res;
    case VERTRES:
    case DESKTOPVERTRES: return dc.vert_res;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMMARKERS: return 0;
    case NUMFONTS: return 0;
    case NUMCOLORS: return bpp <= 8 ? (1 << bpp) : -1;
    case PDEVICESIZE: return 0;
    case CURVECAPS: return 511;
    case LINECAPS: return 254;
    case POLYGONALCAPS: return 255;
    case TEXTCAPS: return 0x7807;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT |
             RC_FLOODFILL | RC_STRETCHDIB | (bpp <= 8 ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of a 36 by 36 pixel: the square root of 2592 is about 50.9.
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return dc.dpi;
    case SIZEPALETTE: return bpp <= 8 ? (1 << bpp) : 0;
    case NUMRESERVED: return bpp <= 8 ? 20 : 0;
    case COLORRES: return 24;
    // Page measurements have meaning only for printers, so a screen reports 0.
    case PHYSICALWIDTH:
    case PHYSICALHEIGHT:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
    case SCALINGFACTORX:
    case SCALINGFACTORY: return 0;
    case VREFRESH: return 60;
    case BLTALIGNMENT: return 0;
    case SHADEBLENDCAPS: return 0xFF;
    case COLORMGMTCAPS: return 0;
    default: return 0;
  }
}

// Generates a setter and its getter for one field of the state. The setter returns the previous
// value and checks no range; fail is what both return for a bad handle.
#define QV_GDI_SETTER(Type, Name, GetName, field, fail)   \
  QVAPI Type WINAPI Name(HDC hdc, Type value) {          \
    QV_GDI_DC(hdc, fail);                                \
    record(dc, #Name, {(long long)value});               \
    Type old = (Type)dc.st.field;                        \
    dc.st.field = value;                                 \
    return old;                                          \
  }                                                      \
  QVAPI Type WINAPI GetName(HDC hdc) {                   \
    QV_GDI_DC(hdc, fail);                                \
    return (Type)dc.st.field;                            \
  }

// Colours are stored as passed and go through resolve_color only when something is drawn.
QV_GDI_SETTER(COLORREF, SetTextColor, GetTextColor, text_color, CLR_INVALID)
QV_GDI_SETTER(COLORREF, SetBkColor, GetBkColor, bk_color, CLR_INVALID)
QV_GDI_SETTER(COLORREF, SetDCBrushColor, GetDCBrushColor, dc_brush_color, CLR_INVALID)
QV_GDI_SETTER(COLORREF, SetDCPenColor, GetDCPenColor, dc_pen_color, CLR_INVALID)
QV_GDI_SETTER(UINT, SetTextAlign, GetTextAlign, text_align, GDI_ERROR)
QV_GDI_SETTER(int, SetTextCharacterExtra, GetTextCharacterExtra, char_extra, (int)0x80000000)

#define QV_GDI_MODE_SETTER(Name, GetName, field, lo, hi)             \
  QVAPI int WINAPI Name(HDC hdc, int value) {                       \
    QV_GDI_DC(hdc, 0);                                              \
    if (value < (lo) || value > (hi)) {                             \
      SetLastError(ERROR_INVALID_PARAMETER);                        \
      return 0;                                                     \
    }                                                               \
    record(dc, #Name, {(long long)value});                          \
    int old = dc.st.field;                                          \
    dc.st.field = value;                                            \
    return old;                                                     \
  }                                                                 \
  QVAPI int WINAPI GetName(HDC hdc) {                               \
    QV_GDI_DC(hdc, 0);                                              \
    return dc.st.field;                                             \
  }

QV_GDI_MODE_SETTER(SetBkMode, GetBkMode, bk_mode, TRANSPARENT, OPAQUE)
QV_GDI_MODE_SETTER(SetROP2, GetROP2, rop2, R2_BLACK, R2_WHITE)
QV_GDI_MODE_SETTER(SetPolyFillMode, GetPolyFillMode, fill_mode, ALTERNATE, WINDING)
QV_GDI_MODE_SETTER(SetStretchBltMode, GetStretchBltMode, stretch_mode, BLACKONWHITE, HALFTONE)

QVAPI DWORD WINAPI SetMapperFlags(HDC hdc, DWORD flags) {
  QV_GDI_DC(hdc, GDI_ERROR);
  DWORD old = dc.st.mapper_flags;
  dc.st.mapper_flags = flags;
  return old;
}

QVAPI DWORD WINAPI SetLayout(HDC hdc, DWORD l) {
  QV_GDI_DC(hdc, GDI_ERROR);
  record(dc, "SetLayout", {(long long)l});
  DWORD old = dc.st.layout;
  dc.st.layout = l;
  // The width is the one at the time of this call: the selected bitmap's for a memory DC, else the
  // own surface's or the stored resolution.
  dc.st.layout_width = surface_size(dc).cx;
  return old;
}

QVAPI DWORD WINAPI GetLayout(HDC hdc) {
  QV_GDI_DC(hdc, GDI_ERROR);
  return dc.st.layout;
}

QVAPI BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  QV_GDI_DC(hdc, FALSE);
  // Read before the new origin replaces it; a caller that doesn't want it passes null.
  if (old) *old = dc.st.brush_org;
  dc.st.brush_org = POINT{x, y};
  return TRUE;
}

QVAPI BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT pt) {
  QV_GDI_DC(hdc, FALSE);
  if (pt) *pt = dc.st.brush_org;
  return TRUE;
}

QVAPI BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
  QV_GDI_DC(hdc, FALSE);
  if (pt) *pt = dc.st.cur;
  return TRUE;
}

QVAPI DWORD WINAPI GetSysColor(int index) {
  // The 0 for a bad index is also plain black, so a caller can't tell the two apart.
  if (index < 0 || index >= (int)kSysColors.size()) return 0;
  return kSysColors[(size_t)index];
}

// Each index gets one brush, made on first request and returned again afterwards; the lock keeps
// two threads from making it twice.
QVAPI HBRUSH WINAPI GetSysColorBrush(int index) {
  static std::array<HBRUSH, kSysColors.size()> brushes{};
  if (index < 0 || index >= (int)kSysColors.size()) return nullptr;
  std::lock_guard g(lock());
  HBRUSH &slot = brushes[(size_t)index];
  if (!slot) {
    auto b = std::make_shared<Brush>();
    b->color = kSysColors[(size_t)index];
    b->stock = true;  // system brushes survive DeleteObject
    slot = (HBRUSH)add_object(b);
  }
  return slot;
}
