// The engine's record of a printer DC: the drivers it loaded, the PDEV and surface they made, and where the
// document stands. printer_dc.cpp makes and unmakes it; the document, reset and capability calls use it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qv/gdi_internal.h"
#include "winddi.h"
#include "winddiui.h"

namespace qv::ddi {

// Entry points arrive as untyped function pointers; the generic pointer type makes the cast explicit.
template <class F, class P>
F function_cast(P p) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

struct Module {
  HMODULE h = nullptr;
  Module() = default;
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;
  Module &operator=(Module &&other) noexcept {
    std::swap(h, other.h);
    return *this;
  }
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
  // The events the UI driver asked for with DOCUMENTEVENT_QUERYFILTER; without a filter it gets them all.
  bool filtered = false;
  std::set<ULONG> wanted_events;
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  HSURF surface = nullptr;
  GDIINFO gdi{};
  DEVINFO dev{};
  bool driver_enabled = false;
  bool banding = false;  // the surface is marked for banding and the driver hooks both band calls
  bool in_doc = false;
  bool in_page = false;
  DWORD job = 0;
  // A banding page's drawing, played again for every band with the band's origin.
  std::vector<std::function<void(POINTL)>> journal;
  // The faces the driver holds, asked for at first use and again after the PDEV changes.
  std::mutex faces_lock;
  bool faces_known = false;
  std::vector<std::shared_ptr<const gdi::DeviceFaceInfo>> faces;

  template <class F>
  F entry(ULONG index) const {
    auto it = entries.find(index);
    return it == entries.end() ? nullptr : function_cast<F>(it->second);
  }
  int event(INT esc, ULONG cb_in = 0, PVOID in = nullptr, ULONG cb_out = 0, PVOID out = nullptr) {
    if (!document_event) return DOCUMENTEVENT_UNSUPPORTED;
    if (filtered && !wanted_events.count(static_cast<ULONG>(esc))) return DOCUMENTEVENT_UNSUPPORTED;
    bool before_dc = esc == DOCUMENTEVENT_CREATEDCPRE || esc == DOCUMENTEVENT_QUERYFILTER;
    return document_event(printer, before_dc ? nullptr : hdc, esc, cb_in, in, cb_out, out);
  }
  PDEVMODEW pdm() { return devmode.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(devmode.data()); }
};

std::shared_ptr<PrinterDevice> device_of(HDC hdc);

// A whole DEVMODE (public part and the driver's private part) as bytes.
std::vector<BYTE> devmode_bytes(const DEVMODEW *pdm);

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

// Ends the document as aborted: the driver and the spooler drop the job.
void abort_document(PrinterDevice &d);

// Sends the page to the driver: band by band on a banding surface, then DrvSendPage.
bool send_page(PrinterDevice &d);

}  // namespace qv::ddi
