// Random escapes on a device context of the plug-in: codes near the private ones and the settings escapes,
// with payloads and output buffers of the sizes the caller claims, between page starts.
#include <cstring>
#include <vector>

#include "ps_plugin.h"
#include "qv/paths.h"

// Declared by hand, so these signatures must be kept equal to the plug-in's exported hooks.
QV_EXPORT ULONG WINAPI OEMEscape(SURFOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID);
QV_EXPORT BOOL WINAPI OEMStartPage(SURFOBJ *);

namespace {
ULONG WINAPI DriverEscape(SURFOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }
BOOL WINAPI DriverPage(SURFOBJ *) { return TRUE; }
// The table lists the driver's own functions for the plug-in to call on. Its length is repeated as
// 2 where DRVENABLEDATA is filled and must follow any change here.
DRVFN g_driver[] = {{INDEX_DrvEscape, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&DriverEscape))},
                    {INDEX_DrvStartPage, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&DriverPage))}};
constexpr ULONG kCodes[] = {8, 10000, 10001, 10002, 10003, 10004, 65538, 65539, 0x40001, 0x40002, 0x40003,
                            0x40030, 0x40031, 19, 4115};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static OEMDEV block = [] {
    qv::ps::LoadTablesFrom(qv::windows_path(QV_DRIVER_DIR) + u"\\");
    return qv::ps::Tables().defaults;
  }();
  // A fresh copy for each input, so settings changed by one run cannot affect the next.
  OEMDEV own = block;
  DEVMODEW pub{};
  pub.dmSize = sizeof pub;
  DEVOBJ obj{};
  obj.pOEMDM = &own;
  obj.pPublicDM = &pub;
  DRVENABLEDATA ded{0x10000, 2, g_driver};
  GDIINFO gdi{};
  DEVINFO dev{};
  obj.pdevOEM = qv::ps::EnablePdevBody(&obj, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, &ded);
  SURFOBJ surface{};
  surface.dhpdev = reinterpret_cast<DHPDEV>(&obj);
  size_t at = 0;
  while (at + 4 <= size) {
    // First bytes below 200 pick a listed code by remainder; 200 to 255 give 51400 to 65535.
    const ULONG code = data[at] < 200 ? kCodes[data[at] % std::size(kCodes)] : data[at] * 257u;
    // An odd second byte scales the size by 64, up to 16320 bytes; an even one keeps it at 255 or
    // less.
    const ULONG in_size = data[at + 1] % 2 ? data[at + 2] * 64u : data[at + 2];
    const ULONG out_size = data[at + 3] * 40u;
    own.bCreateForm = data[at + 3] & 1;
    at += 4;
    // Buffers have exactly the claimed sizes, so an access beyond them can be detected. Input
    // missing from the data stays zero.
    std::vector<uint8_t> in(in_size), out(out_size);
    if (in_size) std::memcpy(in.data(), data + at, std::min<size_t>(in_size, size - at));
    at += std::min<size_t>(in_size, size - at);
    OEMEscape(&surface, code, in_size, in_size ? in.data() : nullptr, out_size, out_size ? out.data() : nullptr);
    if (code % 3 == 0) OEMStartPage(&surface);
  }
  qv::ps::DisablePdevBody(&obj);
  return 0;
}
