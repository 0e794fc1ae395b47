// The printer device context: the engine side of CreateDCW on a printer and of the document calls. Each
// step calls the graphics driver's DDI entry and, where Windows does, the UI driver's DrvDocumentEvent.
#include "printer_dc.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ddi_draw.h"
#include "qv/ddi.h"
#include "winddiui.h"

namespace qv::ddi {
namespace {

struct Module {
  HMODULE h = nullptr;
  ~Module() {
    if (h) FreeLibrary(h);
  }
};

struct PrinterDevice {
  HDC hdc = nullptr;
  HANDLE printer = nullptr;
  std::u16string name;
  std::vector<BYTE> devmode;
  Module graphics, ui;
  std::map<ULONG, PFN> entries;
  PFN_DrvDocumentEvent document_event = nullptr;
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  HSURF surface = nullptr;
  GDIINFO gdi{};
  DEVINFO dev{};
  bool driver_enabled = false;
  bool in_doc = false;
  bool in_page = false;
  DWORD job = 0;

  template <class F>
  F entry(ULONG index) const {
    auto it = entries.find(index);
    return it == entries.end() ? nullptr : function_cast<F>(it->second);
  }
  int event(INT esc, ULONG cb_in = 0, PVOID in = nullptr, ULONG cb_out = 0, PVOID out = nullptr) {
    if (!document_event) return DOCUMENTEVENT_UNSUPPORTED;
    return document_event(printer, esc == DOCUMENTEVENT_CREATEDCPRE ? nullptr : hdc, esc, cb_in, in, cb_out, out);
  }
  PDEVMODEW pdm() { return devmode.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(devmode.data()); }
};

std::mutex &devices_lock() {
  static std::mutex m;
  return m;
}
std::map<HDC, std::shared_ptr<PrinterDevice>> &devices() {
  static std::map<HDC, std::shared_ptr<PrinterDevice>> all;
  return all;
}

std::shared_ptr<PrinterDevice> device_of(HDC hdc) {
  std::lock_guard g(devices_lock());
  auto it = devices().find(hdc);
  return it == devices().end() ? nullptr : it->second;
}

// The driver's files, as the spooler has them installed.
bool read_driver_files(PrinterDevice &d, std::u16string &graphics, std::u16string &ui) {
  DWORD needed = 0;
  GetPrinterDriverW(d.printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(d.printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
  auto *info = reinterpret_cast<DRIVER_INFO_2W *>(buffer.data());
  if (!info->pDriverPath) return false;
  graphics = info->pDriverPath;
  if (info->pConfigFile) ui = info->pConfigFile;
  return true;
}

bool load_ui_driver(PrinterDevice &d, const std::u16string &ui) {
  if (ui.empty()) return true;
  d.ui.h = LoadLibraryW(ui.c_str());
  if (d.ui.h) d.document_event = function_cast<PFN_DrvDocumentEvent>(GetProcAddress(d.ui.h, "DrvDocumentEvent"));
  return true;  // a printer without a usable UI driver still prints
}

bool enable_driver(PrinterDevice &d, const std::u16string &graphics) {
  d.graphics.h = LoadLibraryW(graphics.c_str());
  if (!d.graphics.h) return false;
  auto enable = function_cast<PFN_DrvEnableDriver>(GetProcAddress(d.graphics.h, "DrvEnableDriver"));
  DRVENABLEDATA ded{};
  if (!enable || !enable(ENGINE_VERSION_DDI, sizeof(ded), &ded) || ded.iDriverVersion < ENGINE_VERSION_DDI) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return false;
  }
  d.driver_enabled = true;
  for (ULONG i = 0; i < ded.c && ded.pdrvfn; ++i) d.entries[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  return true;
}

bool enable_pdev(PrinterDevice &d) {
  auto enable_pdev = d.entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  auto complete = d.entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
  auto enable_surface = d.entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
  if (!enable_pdev || !complete || !enable_surface) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return false;
  }
  d.hdev = register_device(nullptr);
  d.dhpdev = enable_pdev(d.pdm(), nullptr, 0, nullptr, sizeof(d.gdi), reinterpret_cast<ULONG *>(&d.gdi),
                         sizeof(d.dev), &d.dev, d.hdev, d.name.data(), d.printer);
  if (!d.dhpdev) return false;
  unregister_device(d.hdev);
  d.hdev = register_device(d.dhpdev);
  complete(d.dhpdev, d.hdev);
  d.surface = enable_surface(d.dhpdev);
  return d.surface != nullptr;
}

void disable(PrinterDevice &d) {
  if (d.surface) {
    if (auto f = d.entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)) f(d.dhpdev);
    d.surface = nullptr;
  }
  if (d.dhpdev) {
    if (auto f = d.entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) f(d.dhpdev);
    d.dhpdev = nullptr;
  }
  if (d.hdev) unregister_device(d.hdev);
  d.hdev = nullptr;
  if (d.driver_enabled) {
    if (auto f = d.entry<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver)) f();
    d.driver_enabled = false;
  }
  d.graphics = {};
  d.ui = {};
  if (d.printer) ClosePrinter(d.printer);
  d.printer = nullptr;
}

// The surface the driver enabled, locked for one call.
class LockedSurface {
 public:
  explicit LockedSurface(const PrinterDevice &d) : so_(d.surface ? EngLockSurface(d.surface) : nullptr) {}
  ~LockedSurface() {
    if (so_) EngUnlockSurface(so_);
  }
  LockedSurface(const LockedSurface &) = delete;
  LockedSurface &operator=(const LockedSurface &) = delete;
  SURFOBJ *get() const { return so_; }

 private:
  SURFOBJ *so_;
};

void abort_document(PrinterDevice &d) {
  d.event(DOCUMENTEVENT_ABORTDOC);
  {
    LockedSurface so(d);
    if (auto end = d.entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) end(so.get(), ED_ABORTDOC);
  }
  AbortPrinter(d.printer);
  d.in_doc = false;
  d.in_page = false;
}

}  // namespace

bool attach_printer_device(HDC hdc, LPCWSTR printer, const DEVMODEW *pdm, bool info_only) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto d = std::make_shared<PrinterDevice>();
  d->hdc = hdc;
  d->name = printer;
  if (pdm) d->devmode.assign(reinterpret_cast<const BYTE *>(pdm),
                             reinterpret_cast<const BYTE *>(pdm) + pdm->dmSize + pdm->dmDriverExtra);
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
  if (chosen) d->devmode.assign(reinterpret_cast<const BYTE *>(chosen),
                                reinterpret_cast<const BYTE *>(chosen) + chosen->dmSize + chosen->dmDriverExtra);
  if (!enable_driver(*d, graphics) || !enable_pdev(*d)) {
    DWORD error = GetLastError();
    disable(*d);
    SetLastError(error ? error : ERROR_BAD_DRIVER_LEVEL);
    return false;
  }
  PDEVMODEW used = d->pdm();
  d->event(DOCUMENTEVENT_CREATEDCPOST, sizeof(used), &used);
  {
    std::lock_guard g(devices_lock());
    devices()[hdc] = d;
  }
  SIZE size{static_cast<LONG>(d->gdi.ulHorzRes), static_cast<LONG>(d->gdi.ulVertRes)};
  gdi::set_device_output(hdc, make_printer_output(hdc), size, static_cast<int>(d->gdi.ulLogPixelsY));
  return true;
}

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
    devices().erase(it);
  }
  if (d->in_doc) abort_document(*d);
  d->event(DOCUMENTEVENT_DELETEDC);
  disable(*d);
}

bool printer_device_caps(HDC hdc, DeviceCaps &out) {
  auto d = device_of(hdc);
  if (!d) return false;
  out = DeviceCaps{d->gdi, d->dev, d->surface};
  return true;
}

}  // namespace qv::ddi

using qv::ddi::device_of;

QVAPI int WINAPI StartDocW(HDC hdc, const DOCINFOW *lpdi) {
  auto d = device_of(hdc);
  if (!d || d->in_doc) {
    SetLastError(d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  const DOCINFOW *info = lpdi;
  if (d->event(DOCUMENTEVENT_STARTDOCPRE, sizeof(info), &info) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  std::u16string doc = lpdi && lpdi->lpszDocName ? lpdi->lpszDocName : u"";
  std::u16string output = lpdi && lpdi->lpszOutput ? lpdi->lpszOutput : u"";
  std::u16string type = lpdi && lpdi->lpszDatatype ? lpdi->lpszDatatype : u"";
  DOC_INFO_1W job{doc.data(), output.empty() ? nullptr : output.data(), type.empty() ? nullptr : type.data()};
  d->job = StartDocPrinterW(d->printer, 1, reinterpret_cast<LPBYTE>(&job));
  if (d->job == 0) return SP_ERROR;
  qv::ddi::LockedSurface so(*d);
  auto start = d->entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  if (start && !start(so.get(), doc.data(), d->job)) {
    AbortPrinter(d->printer);
    return SP_ERROR;
  }
  d->in_doc = true;
  DWORD job_id = d->job;
  d->event(DOCUMENTEVENT_STARTDOCPOST, sizeof(job_id), &job_id);
  return static_cast<int>(d->job);
}

QVAPI int WINAPI StartPage(HDC hdc) {
  auto d = device_of(hdc);
  if (!d || !d->in_doc || d->in_page) return SP_ERROR;
  if (d->event(DOCUMENTEVENT_STARTPAGE) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  if (!StartPagePrinter(d->printer)) return SP_ERROR;
  qv::ddi::LockedSurface so(*d);
  auto start = d->entry<PFN_DrvStartPage>(INDEX_DrvStartPage);
  if (start && !start(so.get())) return SP_ERROR;
  d->in_page = true;
  return 1;
}

QVAPI int WINAPI EndPage(HDC hdc) {
  auto d = device_of(hdc);
  if (!d || !d->in_page) return SP_ERROR;
  d->in_page = false;
  if (d->event(DOCUMENTEVENT_ENDPAGE) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  qv::ddi::LockedSurface so(*d);
  auto send = d->entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
  bool sent = !send || send(so.get());
  bool ended = EndPagePrinter(d->printer);
  return sent && ended ? 1 : SP_ERROR;
}

QVAPI int WINAPI EndDoc(HDC hdc) {
  auto d = device_of(hdc);
  if (!d || !d->in_doc) return SP_ERROR;
  if (d->in_page) EndPage(hdc);
  d->event(DOCUMENTEVENT_ENDDOCPRE);
  bool ok = true;
  {
    qv::ddi::LockedSurface so(*d);
    if (auto end = d->entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) ok = end(so.get(), 0);
  }
  ok = EndDocPrinter(d->printer) && ok;
  d->in_doc = false;
  d->event(DOCUMENTEVENT_ENDDOCPOST);
  return ok ? 1 : SP_ERROR;
}

QVAPI int WINAPI AbortDoc(HDC hdc) {
  auto d = device_of(hdc);
  if (!d || !d->in_doc) return SP_ERROR;
  qv::ddi::abort_document(*d);
  return 1;
}

QVAPI int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  auto d = device_of(hdc);
  if (!d || cjInput < 0 || cjOutput < 0) return -1;
  auto escape = d->entry<PFN_DrvEscape>(INDEX_DrvEscape);
  if (!escape) return 0;
  qv::ddi::LockedSurface so(*d);
  return static_cast<int>(escape(so.get(), static_cast<ULONG>(iEscape), static_cast<ULONG>(cjInput),
                                 const_cast<char *>(lpInData), static_cast<ULONG>(cjOutput), lpOutData));
}

QVAPI int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
  return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, static_cast<LPSTR>(pvOut));
}
