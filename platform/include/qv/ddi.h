// The engine objects a driver receives. Each one is the public DDI structure with the engine's own state
// behind it, so the PATHOBJ_/CLIPOBJ_/BRUSHOBJ_/XLATEOBJ_/XFORMOBJ_ calls can work on what the driver holds.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qv/gdi_internal.h"
#include "qv/platform.h"
#include "winddi.h"

namespace qv::ddi {

// A path in device space, 28.4 fixed point, built figure by figure.
class QV_PLATFORM_API PathObject : public PATHOBJ {
 public:
  PathObject();
  void move_to(POINTFIX point);
  void line_to(POINTFIX point);
  void bezier_to(POINTFIX control1, POINTFIX control2, POINTFIX end);
  void close_figure();

  // Enumeration state; the driver reaches it through PATHOBJ_vEnumStart/PATHOBJ_bEnum.
  void enum_start() { next_ = 0; }
  bool enum_next(PATHDATA &out);

 private:
  struct Run {
    FLONG flags;
    std::vector<POINTFIX> points;
  };
  void end_figure();
  void refresh_flags();
  std::vector<Run> runs_;
  size_t next_ = 0;
  bool open_ = false;
};

// A clip region as non-overlapping rectangles (right and bottom exclusive). No rectangles at all with a
// trivial clip means "nothing clipped"; with an empty list and a non-trivial clip, everything is clipped.
class QV_PLATFORM_API ClipObject : public CLIPOBJ {
 public:
  ClipObject();  // trivial
  explicit ClipObject(std::vector<RECTL> rects);
  ULONG enum_start(bool all, ULONG type, ULONG direction, ULONG limit);
  bool enum_next(ULONG cj, ENUMRECTS *out);

 private:
  std::vector<RECTL> rects_;
  std::vector<RECTL> order_;
  size_t next_ = 0;
};

// A brush: solid (a device colour index and the colour asked for) or one the driver must realize.
class QV_PLATFORM_API BrushObject : public BRUSHOBJ {
 public:
  using Realizer = std::function<bool(BrushObject &)>;
  static BrushObject solid(ULONG device_color, COLORREF rgb);
  static BrushObject pattern(Realizer realize);
  BrushObject(BrushObject &&) = default;
  BrushObject &operator=(BrushObject &&) = default;

  COLORREF rgb() const { return rgb_; }
  PVOID alloc_realization(ULONG cj);
  PVOID realization();

 private:
  BrushObject();
  COLORREF rgb_ = 0;
  Realizer realize_;
  std::unique_ptr<std::byte[]> storage_;
};

// Colour translation between two engine palettes (NULL on either side: no translation).
class QV_PLATFORM_API XlateObject : public XLATEOBJ {
 public:
  XlateObject(HPALETTE source, HPALETTE target);
  XlateObject(const XlateObject &) = delete;
  XlateObject &operator=(const XlateObject &) = delete;
  ULONG translate(ULONG color) const;
  // XLATEOBJ_cGetPalette: the entries of the source (XO_SRCPALETTE) or target palette, or their channel
  // masks (XO_SRCBITFIELDS, XO_DESTBITFIELDS); how many there are when `out` is NULL.
  ULONG palette_entries(ULONG which, ULONG count, ULONG *out) const;

 private:
  std::vector<ULONG> table_;
  HPALETTE source_ = nullptr;
  HPALETTE target_ = nullptr;
};

// A world-to-device transform.
class QV_PLATFORM_API XformObject : public XFORMOBJ {
 public:
  explicit XformObject(const XFORML &m);
  const XFORML &matrix() const { return m_; }
  bool apply(ULONG mode, ULONG count, const void *in, void *out) const;
  ULONG kind() const;

 private:
  XFORML m_;
};


class FontObject;

// A run of glyphs with their device positions (whole pixels) for one text call.
class QV_PLATFORM_API StrObject : public STROBJ {
 public:
  StrObject(std::u16string chars, std::vector<GLYPHPOS> glyphs, DWORD code_page, FLONG accel, RECTL background,
            FontObject *font);
  StrObject(const StrObject &) = delete;
  StrObject &operator=(const StrObject &) = delete;
  void enum_start() { done_ = false; }
  // All glyphs in one batch; `with_glyphs` also points each at its glyph bits.
  bool enum_next(ULONG *count, GLYPHPOS **positions, bool with_glyphs);
  DWORD code_page() const { return code_page_; }

 private:
  std::u16string chars_;
  std::vector<GLYPHPOS> glyphs_;
  DWORD code_page_;
  FontObject *font_;
  bool done_ = false;
};

// A TrueType font realised for the device: its glyphs (handles are glyph indexes), the notional-to-device
// transform, its IFIMETRICS and its file.
class QV_PLATFORM_API FontObject : public FONTOBJ {
 public:
  FontObject(std::shared_ptr<const gdi::DeviceFont> font, int dpi);
  ~FontObject();
  FontObject(const FontObject &) = delete;
  FontObject &operator=(const FontObject &) = delete;
  // The glyph's data with its bits (FO_GLYPHBITS) or outline (FO_PATHOBJ); NULL when it has none.
  GLYPHDATA *glyph(ULONG mode, HGLYPH hg);
  GLYPHDEF *glyph_def(HGLYPH hg);
  ULONG all_glyph_handles(HGLYPH *out) const;
  XformObject *xform() { return xform_.get(); }
  IFIMETRICS *ifi();
  const gdi::DeviceFont &font() const { return *font_; }

 private:
  struct Glyph;
  std::shared_ptr<const gdi::DeviceFont> font_;
  std::unique_ptr<XformObject> xform_;
  std::vector<ULONG_PTR> ifi_;  // pointer-aligned storage
  std::map<HGLYPH, std::unique_ptr<Glyph>> glyphs_;
};

// The engine's devices: EngAssociateSurface ties a surface to the PDEV the HDEV stands for.
QV_PLATFORM_API HDEV register_device(DHPDEV dhpdev);
QV_PLATFORM_API void unregister_device(HDEV hdev);
QV_PLATFORM_API DHPDEV device_pdev(HDEV hdev);

// What the engine knows of a surface beyond its SURFOBJ.
struct SurfaceInfo {
  FLONG hooks = 0;
  bool banding = false;
  bool associated = false;
};
QV_PLATFORM_API bool surface_info(HSURF hsurf, SurfaceInfo &out);

// What the driver of a printer DC reported from DrvEnablePDEV, and its surface; false for other DCs.
struct DeviceCaps {
  GDIINFO gdi;
  DEVINFO dev;
  HSURF surface;
};
QV_PLATFORM_API bool printer_device_caps(HDC hdc, DeviceCaps &out);

}  // namespace qv::ddi
