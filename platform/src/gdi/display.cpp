// The display's colour depth and, on a palette (8-bit) display, the system palette: ChangeDisplaySettingsW,
// EnumDisplaySettingsW and the realisation of logical palettes into the hardware palette.
//
// The display starts true-colour (32 bits). Switched to 8 bits, window surfaces hold indices into the system
// palette: 20 static colours at 0-9 and 246-255 and 236 free entries between them that a realised logical
// palette claims. A foreground realisation gives the palette all free entries (what other palettes had
// claimed is let go); a background one takes only the entries still free. Colours drawn onto such a surface
// become the nearest colour the system palette holds; this layer matches against the whole system palette,
// where Windows matches against the DC's selected palette.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "gdi/gdi_impl.h"
#include "qv/gdi_internal.h"
#include "win/devmode.h"
#include "win/user.h"

namespace qv::gdi {
namespace {

constexpr int kFirstFree = 10, kLastFree = 245;

struct SystemPalette {
  std::array<RGBQUAD, 256> colors{};
  std::array<bool, 256> claimed{};  // statics always; a free entry once a palette put its colour there
};

constexpr RGBQUAD rgb_quad(BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; }

SystemPalette fresh_palette() {
  static constexpr std::array<RGBQUAD, 20> kStatic = {
      rgb_quad(0, 0, 0), rgb_quad(128, 0, 0), rgb_quad(0, 128, 0), rgb_quad(128, 128, 0),
      rgb_quad(0, 0, 128), rgb_quad(128, 0, 128), rgb_quad(0, 128, 128), rgb_quad(192, 192, 192),
      rgb_quad(192, 220, 192), rgb_quad(166, 202, 240), rgb_quad(255, 251, 240), rgb_quad(160, 160, 164),
      rgb_quad(128, 128, 128), rgb_quad(255, 0, 0), rgb_quad(0, 255, 0), rgb_quad(255, 255, 0),
      rgb_quad(0, 0, 255), rgb_quad(255, 0, 255), rgb_quad(0, 255, 255), rgb_quad(255, 255, 255)};
  SystemPalette p;
  for (int i = 0; i < 10; ++i) {
    p.colors[size_t(i)] = kStatic[size_t(i)];
    p.colors[size_t(246 + i)] = kStatic[size_t(10 + i)];
    p.claimed[size_t(i)] = p.claimed[size_t(246 + i)] = true;
  }
  return p;
}

struct DisplayState {
  int bpp = 32;
  SystemPalette palette = fresh_palette();
};

DisplayState &display() {
  static DisplayState *state = new DisplayState;  // lives to process end, past static destructors
  return *state;
}

bool same_color(const RGBQUAD &a, const PALETTEENTRY &e) {
  return a.rgbRed == e.peRed && a.rgbGreen == e.peGreen && a.rgbBlue == e.peBlue;
}

}  // namespace

int display_bpp() {
  std::lock_guard g(lock());
  return display().bpp;
}

std::vector<RGBQUAD> system_palette() {
  std::lock_guard g(lock());
  const auto &c = display().palette.colors;
  return {c.begin(), c.end()};
}

UINT realize_into_system(const Palette &palette, bool background) {
  std::lock_guard g(lock());
  SystemPalette &sys = display().palette;
  if (!background)
    for (int i = kFirstFree; i <= kLastFree; ++i) sys.claimed[size_t(i)] = false;
  UINT placed = 0;
  for (const PALETTEENTRY &e : palette.entries) {
    if (e.peFlags & PC_EXPLICIT) continue;  // names a system entry itself
    bool mapped = false;
    if (!(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)))
      for (size_t i = 0; i < 256 && !mapped; ++i) mapped = sys.claimed[i] && same_color(sys.colors[i], e);
    if (mapped) continue;
    for (int i = kFirstFree; i <= kLastFree; ++i) {
      if (sys.claimed[size_t(i)]) continue;
      sys.colors[size_t(i)] = rgb_quad(e.peRed, e.peGreen, e.peBlue);
      sys.claimed[size_t(i)] = true;
      ++placed;
      break;
    }
    // No free entry left: the colour is shown as the nearest one the system palette has.
  }
  return placed;
}

HBITMAP create_window_surface_bitmap(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const int bpp = display_bpp();
  auto b = make_bitmap(width, height, bpp, true, false);
  if (!b) return nullptr;
  if (bpp <= 8) b->surf.colors = system_palette();
  return (HBITMAP)add_object(b);
}

bool refresh_window_surface(HBITMAP bitmap) {
  auto b = find<Bitmap>(bitmap, Kind::bitmap);
  if (!b) return false;
  std::lock_guard g(lock());
  const int bpp = display().bpp;
  if (b->surf.bpp != bpp) return false;
  // The pixels are system-palette indices: they show what the palette holds now.
  if (bpp <= 8) b->surf.colors = system_palette();
  return true;
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

bool supported_depth(DWORD bpp) { return bpp == 8 || bpp == 32; }

void fill_mode(DEVMODEW *mode, DWORD bpp) {
  const WORD size = mode->dmSize, extra = mode->dmDriverExtra;
  std::memset(mode, 0, size < sizeof(DEVMODEW) ? size : sizeof(DEVMODEW));
  mode->dmSize = size;
  mode->dmDriverExtra = extra;
  mode->dmSpecVersion = DM_SPECVERSION;
  mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  mode->dmBitsPerPel = bpp;
  mode->dmPelsWidth = kScreenWidth;
  mode->dmPelsHeight = kScreenHeight;
  mode->dmDisplayFrequency = 60;
}

}  // namespace

// The display has one size; its depth is 8 (a palette display) or 32 bits. Without a mode the display goes
// back to its registry mode, true colour. Top-level windows hear of a change through WM_DISPLAYCHANGE.
QVAPI LONG WINAPI ChangeDisplaySettingsW(DEVMODEW *mode, DWORD flags) {
  DWORD bpp = 32;
  if (mode) {
    if (mode->dmSize < offsetof(DEVMODEW, dmDisplayFrequency)) return DISP_CHANGE_BADPARAM;
    if ((mode->dmFields & DM_PELSWIDTH) && mode->dmPelsWidth != DWORD(kScreenWidth)) return DISP_CHANGE_BADMODE;
    if ((mode->dmFields & DM_PELSHEIGHT) && mode->dmPelsHeight != DWORD(kScreenHeight)) return DISP_CHANGE_BADMODE;
    if (mode->dmFields & DM_BITSPERPEL) bpp = mode->dmBitsPerPel;
    else bpp = DWORD(display_bpp());
    if (!supported_depth(bpp)) return DISP_CHANGE_BADMODE;
  }
  if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
  bool changed = false;
  {
    std::lock_guard g(lock());
    DisplayState &d = display();
    changed = d.bpp != int(bpp);
    d.bpp = int(bpp);
    if (changed) d.palette = fresh_palette();
  }
  if (changed) SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, WPARAM(bpp),
                                   MAKELPARAM(kScreenWidth, kScreenHeight), SMTO_NORMAL, 1000, nullptr);
  return DISP_CHANGE_SUCCESSFUL;
}

// Mode 0 is the palette display, mode 1 true colour; ENUM_CURRENT_SETTINGS and ENUM_REGISTRY_SETTINGS name
// the mode in force and the true-colour one.
QVAPI BOOL WINAPI EnumDisplaySettingsW(LPCWSTR device, DWORD index, DEVMODEW *mode) {
  if (device || !mode || mode->dmSize < offsetof(DEVMODEW, dmDisplayFrequency) + sizeof(DWORD)) return FALSE;
  DWORD bpp = 0;
  if (index == ENUM_CURRENT_SETTINGS) bpp = DWORD(display_bpp());
  else if (index == ENUM_REGISTRY_SETTINGS) bpp = 32;
  else if (index == 0) bpp = 8;
  else if (index == 1) bpp = 32;
  else return FALSE;
  fill_mode(mode, bpp);
  return TRUE;
}
