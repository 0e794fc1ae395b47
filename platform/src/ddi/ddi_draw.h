// Drawing on a printer DC: each GDI call becomes the driver's Drv* call with engine objects, or the
// engine's own Eng* call where the driver leaves it to the engine.
#pragma once

#include <map>
#include <memory>

#include "printer_dc.h"
#include "printer_device.h"
#include "qv/ddi.h"

namespace qv::ddi {

// What a drawing call needs of the printer device behind a DC, at the time of the call.
struct DrawTarget {
  HSURF surface = nullptr;
  DEVINFO dev{};
  std::map<ULONG, PFN> entries;
  bool in_page = false;
  int dpi = 0;
};
bool printer_draw_target(HDC hdc, DrawTarget &out);
// The entry point of the driver whose device `hdev` is; NULL when it has none.
PFN device_entry(HDEV hdev, ULONG index);

std::shared_ptr<gdi::DeviceOutput> make_printer_output(HDC hdc);


DWORD text_code_page(const gdi::DeviceFont &font);

// The faces the driver of `d` holds (DrvQueryFont, DrvQueryFontTree), asked once per PDEV.
std::vector<std::shared_ptr<const gdi::DeviceFaceInfo>> device_faces_of(PrinterDevice &d);
void forget_device_faces(PrinterDevice &d);
// The advances (28.4) of a device face's glyphs from DrvQueryFontData; false without the entry point.
bool device_glyph_advances(PrinterDevice &d, const std::shared_ptr<const gdi::DeviceFont> &font,
                           const std::vector<UINT> &glyphs, std::vector<int> &out);

}  // namespace qv::ddi
