// The printer device context: the engine side of CreateDCW, ResetDCW and DeleteDC on a printer. Each step
// calls the graphics driver's DDI entry and, where Windows does, the UI driver's DrvDocumentEvent.
#include "printer_dc.h"

#include <mutex>

#include "ddi_draw.h"
#include "printer_device.h"
#include "qv/ddi.h"

namespace qv::ddi {
namespace {

// Guards the devices() map, not the fields of the records in it.
std::mutex &devices_lock() {
  static std::mutex m;
  return m;
}
// Shared ownership keeps a record alive for a caller that got it from device_of, even if
// detach_printer_device erases it meanwhile.
std::map<HDC, std::shared_ptr<PrinterDevice>> &devices() {
  static std::map<HDC, std::shared_ptr<PrinterDevice>> all;
  return all;
}

// The driver's files, as the spooler has them installed.
bool read_driver_files(PrinterDevice &d, std::u16string &graphics, std::u16string &ui) {
  DWORD needed = 0;
  // The first call only asks for the size; the second fills the buffer.
  GetPrinterDriverW(d.printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(d.printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
  auto *info = reinterpret_cast<DRIVER_INFO_2W *>(buffer.data());
  if (!info->pDriverPath) return false;
  // The paths point into the local buffer, so they are copied out before it goes.
  graphics = info->pDriverPath;
  if (info->pConfigFile) ui = info->pConfigFile;
  return true;
}

// Asks the UI driver which events it wants. A driver that does not answer, or answers with an empty or
// impossible list, gets every event.
void query_event_filter(PrinterDevice &d) {
  constexpr UINT kRoom = 32;
  // DOCEVENT_FILTER already holds one array element, so room is added for the other 31.
  std::vector<BYTE> buffer(sizeof(DOCEVENT_FILTER) + (kRoom - 1) * sizeof(DWORD));
  auto *filter = reinterpret_cast<DOCEVENT_FILTER *>(buffer.data());
  filter->cbSize = static_cast<UINT>(buffer.size());
  filter->cElementsAllocated = kRoom;
  // d.filtered is still false here, so event() lets the query itself through.
  int result = d.event(DOCUMENTEVENT_QUERYFILTER, 0, nullptr, static_cast<ULONG>(buffer.size()), filter);
  if (result != DOCUMENTEVENT_SUCCESS || filter->cElementsReturned == 0 || filter->cElementsReturned > kRoom) return;
  d.filtered = true;
  for (UINT i = 0; i < filter->cElementsReturned; ++i) d.wanted_events.insert(filter->aDocEventCall[i]);
}

bool load_ui_driver(PrinterDevice &d, const std::u16string &ui) {
  if (ui.empty()) return true;
  d.ui.h = LoadLibraryW(ui.c_str());
  // document_event must be set before the filter is queried, because the query goes through
  // d.event.
  if (d.ui.h) d.document_event = function_cast<PFN_DrvDocumentEvent>(GetProcAddress(d.ui.h, "DrvDocumentEvent"));
  if (d.document_event) query_event_filter(d);
  return true;  // a printer without a usable UI driver still prints
}

// A driver that says it is not a user-mode driver cannot run here; one without the query is taken as one.
bool runs_in_user_mode(HMODULE graphics) {
  auto query = function_cast<PFN_DrvQueryDriverInfo>(GetProcAddress(graphics, "DrvQueryDriverInfo"));
  if (!query) return true;
  DWORD user_mode = 0, needed = 0;
  // A query that fails counts as a refusal, just like an answer of 0.
  return query(DRVQUERY_USERMODE, &user_mode, sizeof(user_mode), &needed) && user_mode != 0;
}

bool enable_driver(PrinterDevice &d, const std::u16string &graphics) {
  d.graphics.h = LoadLibraryW(graphics.c_str());
  if (!d.graphics.h) return false;
  auto enable = function_cast<PFN_DrvEnableDriver>(GetProcAddress(d.graphics.h, "DrvEnableDriver"));
  DRVENABLEDATA ded{};
  if (!runs_in_user_mode(d.graphics.h) || !enable || !enable(ENGINE_VERSION_DDI, sizeof(ded), &ded) ||
      ded.iDriverVersion < ENGINE_VERSION_DDI) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return false;
  }
  // Tells disable() that DrvDisableDriver is owed; the failures above return before this and do
  // not owe it.
  d.driver_enabled = true;
  // The table is copied into a map keyed by function index, which is where entry() and
  // device_entry look hooks up.
  for (ULONG i = 0; i < ded.c && ded.pdrvfn; ++i) d.entries[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  return true;
}

// One PDEV of the driver: what DrvEnablePDEV made of a DEVMODE, completed with its engine device.
struct Pdev {
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  GDIINFO gdi{};
  DEVINFO dev{};
};

// Leaves the device's current PDEV alone and writes only to out, so reset_device can hold the old
// and new ones side by side. DrvEnableSurface is demanded here too, which is why enable_surface
// calls it without a check.
bool make_pdev(PrinterDevice &d, std::vector<BYTE> &devmode, Pdev &out) {
  auto enable_pdev = d.entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  auto complete = d.entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
  if (!enable_pdev || !complete || !d.entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return false;
  }
  auto *pdm = devmode.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(devmode.data());
  // DrvEnablePDEV wants an HDEV before there is a DHPDEV to register. A provisional handle serves
  // for that call, and DrvCompletePDEV then gives the driver the lasting one.
  HDEV provisional = register_device(nullptr);
  out.dhpdev = enable_pdev(pdm, nullptr, 0, nullptr, sizeof(out.gdi), reinterpret_cast<ULONG *>(&out.gdi),
                           sizeof(out.dev), &out.dev, provisional, d.name.data(), d.printer);
  unregister_device(provisional);
  if (!out.dhpdev) return false;
  out.hdev = register_device(out.dhpdev);
  complete(out.dhpdev, out.hdev);
  return true;
}

// The driver lets go of its PDEV while the HDEV is still registered. Clearing p at the end makes a
// second call harmless.
void disable_pdev(PrinterDevice &d, Pdev &p) {
  if (p.dhpdev)
    if (auto f = d.entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) f(p.dhpdev);
  if (p.hdev) unregister_device(p.hdev);
  p = Pdev{};
}

void install_pdev(PrinterDevice &d, const Pdev &p) {
  d.hdev = p.hdev;
  d.dhpdev = p.dhpdev;
  d.gdi = p.gdi;
  d.dev = p.dev;
}

Pdev current_pdev(const PrinterDevice &d) { return Pdev{d.hdev, d.dhpdev, d.gdi, d.dev}; }

// Banding needs both the engine's mark on the surface and the driver's two band calls.
bool enable_surface(PrinterDevice &d) {
  d.surface = d.entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(d.dhpdev);
  SurfaceInfo info;
  d.banding = d.surface && surface_info(d.surface, info) && info.banding &&
              d.entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding) && d.entry<PFN_DrvNextBand>(INDEX_DrvNextBand);
  return d.surface != nullptr;
}

// Uses d.dhpdev, so it has to run before that PDEV is disabled or replaced.
void disable_surface(PrinterDevice &d) {
  if (!d.surface) return;
  if (auto f = d.entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)) f(d.dhpdev);
  d.surface = nullptr;
  d.banding = false;
}

// Undoes the setup in reverse: surface, PDEV, driver, libraries, printer handle. Each step checks
// that its part exists, so attach_printer_device can call this after failing at any stage.
void disable(PrinterDevice &d) {
  disable_surface(d);
  Pdev p = current_pdev(d);
  disable_pdev(d, p);
  // Writes the emptied PDEV back, so the device keeps no stale handles.
  install_pdev(d, p);
  if (d.driver_enabled) {
    if (auto f = d.entry<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver)) f();
    d.driver_enabled = false;
  }
  // Assigning an empty Module swaps the library handle into the temporary, whose destructor frees
  // it. No driver code may be called after this.
  d.graphics = {};
  d.ui = {};
  if (d.printer) ClosePrinter(d.printer);
  d.printer = nullptr;
}

// The new PDEV is made before the old one goes, so a driver that refuses the new DEVMODE leaves the DC
// as it was. DrvResetPDEV hands the old PDEV's state to the new one.
bool reset_device(PrinterDevice &d, std::vector<BYTE> devmode) {
  PDEVMODEW in = devmode.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(devmode.data());
  PDEVMODEW chosen = nullptr;
  // The event carries the address of the DEVMODE pointer, hence sizeof a pointer, and the driver
  // may store its own choice in chosen.
  if (d.event(DOCUMENTEVENT_RESETDCPRE, sizeof(in), &in, sizeof(chosen), &chosen) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return false;
  }
  if (chosen) devmode = devmode_bytes(chosen);
  Pdev next;
  if (!make_pdev(d, devmode, next)) return false;
  auto reset = d.entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
  // On refusal only the new PDEV is dropped; the current one and its surface have not been touched
  // yet.
  if (reset && !reset(d.dhpdev, next.dhpdev)) {
    disable_pdev(d, next);
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The surface belongs to the old PDEV, which d still names, so it goes first, then the old PDEV,
  // and only then is the new one installed.
  disable_surface(d);
  Pdev old = current_pdev(d);
  disable_pdev(d, old);
  install_pdev(d, next);
  // The faces were reported by the old PDEV, so they have to be asked for again.
  forget_device_faces(d);
  d.devmode = std::move(devmode);
  if (!enable_surface(d)) return false;
  PDEVMODEW used = d.pdm();
  d.event(DOCUMENTEVENT_RESETDCPOST, sizeof(used), &used);
  return true;
}

}  // namespace

std::shared_ptr<PrinterDevice> device_of(HDC hdc) {
  std::lock_guard g(devices_lock());
  auto it = devices().find(hdc);
  return it == devices().end() ? nullptr : it->second;
}

std::vector<BYTE> devmode_bytes(const DEVMODEW *pdm) {
  if (!pdm) return {};
  auto *p = reinterpret_cast<const BYTE *>(pdm);
  // The length comes from the structure itself: dmSize 220 with dmDriverExtra 100 copies 320
  // bytes, so both fields must be right. A null DEVMODE gives an empty vector, which pdm() turns
  // back into null.
  return std::vector<BYTE>(p, p + pdm->dmSize + pdm->dmDriverExtra);
}

// Order matters: the printer handle gives the driver paths, the UI driver is asked first because
// it may change the DEVMODE, and then the graphics driver makes its PDEV and surface from the
// result. Every failure after OpenPrinterW goes through disable().
bool attach_printer_device(HDC hdc, LPCWSTR printer, const DEVMODEW *pdm, bool info_only) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto d = std::make_shared<PrinterDevice>();
  d->hdc = hdc;
  d->name = printer;
  d->devmode = devmode_bytes(pdm);
  PRINTER_DEFAULTSW defaults{nullptr, d->pdm(), PRINTER_ACCESS_USE};
  if (!OpenPrinterW(d->name.data(), &d->printer, &defaults)) return false;
  std::u16string graphics, ui;
  if (!read_driver_files(*d, graphics, ui) || !load_ui_driver(*d, ui)) {
    disable(*d);
    return false;
  }
  std::u16string winspool = u"WINSPOOL";
  DOCEVENT_CREATEDCPRE pre{winspool.data(), d->name.data(), d->pdm(), info_only ? TRUE : FALSE};
  PDEVMODEW chosen = nullptr;
  if (d->event(DOCUMENTEVENT_CREATEDCPRE, sizeof(pre), &pre, sizeof(chosen), &chosen) == DOCUMENTEVENT_FAILURE) {
    disable(*d);
    SetLastError(ERROR_CANCELLED);
    return false;
  }
  // The UI driver may hand back the DEVMODE the device is to use.
  if (chosen) d->devmode = devmode_bytes(chosen);
  Pdev first;
  bool enabled = enable_driver(*d, graphics) && make_pdev(*d, d->devmode, first);
  if (enabled) {
    // Installed before the surface is enabled, since enable_surface reads d.dhpdev and disable()
    // can then find the PDEV if that fails.
    install_pdev(*d, first);
    enabled = enable_surface(*d);
  }
  if (!enabled) {
    // Saved because the teardown calls can overwrite the last error.
    DWORD error = GetLastError();
    disable(*d);
    SetLastError(error ? error : ERROR_BAD_DRIVER_LEVEL);
    return false;
  }
  PDEVMODEW used = d->pdm();
  d->event(DOCUMENTEVENT_CREATEDCPOST, sizeof(used), &used);
  {
    std::lock_guard g(devices_lock());
    // The record enters the map only when fully enabled; until then device_of and device_entry do
    // not find it.
    devices()[hdc] = d;
  }
  SIZE size{static_cast<LONG>(d->gdi.ulHorzRes), static_cast<LONG>(d->gdi.ulVertRes)};
  gdi::set_device_output(hdc, make_printer_output(hdc), size, static_cast<int>(d->gdi.ulLogPixelsY));
  return true;
}

// Searches by HDEV, not HDC. Null means either that no device has this HDEV or that its driver
// does not hook the function.
PFN device_entry(HDEV hdev, ULONG index) {
  std::lock_guard g(devices_lock());
  for (auto &[hdc, d] : devices()) {
    if (d->hdev != hdev) continue;
    auto it = d->entries.find(index);
    return it == d->entries.end() ? nullptr : it->second;
  }
  return nullptr;
}

bool printer_draw_target(HDC hdc, DrawTarget &out) {
  auto d = device_of(hdc);
  if (!d) return false;
  out = DrawTarget{d->surface, d->dev, d->entries, d->in_page, static_cast<int>(d->gdi.ulLogPixelsY)};
  return true;
}

void detach_printer_device(HDC hdc) {
  std::shared_ptr<PrinterDevice> d;
  {
    std::lock_guard g(devices_lock());
    auto it = devices().find(hdc);
    if (it == devices().end()) return;
    d = it->second;
    // Removed under the lock, but torn down after it is released: the mutex is not recursive, so a
    // driver call that came back into device_of or device_entry would block.
    devices().erase(it);
  }
  // A document still open is aborted while the surface and printer handle exist; disable() takes
  // both away.
  if (d->in_doc) abort_document(*d);
  d->event(DOCUMENTEVENT_DELETEDC);
  disable(*d);
}

void abort_document(PrinterDevice &d) {
  d.event(DOCUMENTEVENT_ABORTDOC);
  {
    // The block unlocks the surface before the spooler is told to drop the job.
    LockedSurface so(d);
    if (auto end = d.entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) end(so.get(), ED_ABORTDOC);
  }
  AbortPrinter(d.printer);
  d.in_doc = false;
  d.in_page = false;
  d.journal.clear();
}

bool printer_device_caps(HDC hdc, DeviceCaps &out) {
  auto d = device_of(hdc);
  if (!d) return false;
  out = DeviceCaps{d->gdi, d->dev, d->surface};
  return true;
}

bool journal_drawing(HDC hdc, std::function<void(POINTL)> draw) {
  auto d = device_of(hdc);
  if (!d || !d->banding) return false;
  d->journal.push_back(std::move(draw));
  return true;
}

}  // namespace qv::ddi

QVAPI HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW *lpdm) {
  auto d = qv::ddi::device_of(hdc);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Windows changes the device between pages only.
  if (d->in_page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Without a DEVMODE the device is reset with the one it already has, passed as a copy because
  // reset_device replaces d.devmode. Success returns the same HDC.
  return qv::ddi::reset_device(*d, lpdm ? qv::ddi::devmode_bytes(lpdm) : d->devmode) ? hdc : nullptr;
}
