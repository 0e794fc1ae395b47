// OemPsRenderer: the IPrintOemPS2 object the PostScript driver talks to, slot by slot.
#include <cstring>
#include <new>

#include "plugin_object.h"
#include "ps_plugin.h"

namespace qv::ps {
namespace {

// Stored little-endian, so its bytes in memory are 53 50 4C 58, which spell the tag in reading
// order.
constexpr DWORD kSignature = 0x584C5053;  // "SPLX", the private block's own
constexpr DWORD kVersion = 1;

// Adds no fields of its own: the slots forward to the free functions of ps_plugin.h, and what
// belongs to one device lives in its OemPsPdev, not here.
class Renderer final : public PluginObject<Renderer, IPrintOemPS2, IPrintOemDriverPS, &g_objects> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    return AnswerAmong(riid, ppv, {&IID_IPrintOemPS2});
  }

  HRESULT STDMETHODCALLTYPE GetInfo(DWORD mode, PVOID buffer, DWORD cb, PDWORD needed) override {
    // The size is reported through this pointer even when the call fails, so nothing can be
    // answered without it.
    if (!needed) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return E_FAIL;
    }
    if (mode == OEMGI_GETSIGNATURE || mode == OEMGI_GETVERSION) {
      *needed = sizeof(DWORD);
      // The size is already set here, so a caller may probe with a null buffer or cb 0, read 4,
      // and call again.
      if (cb < sizeof(DWORD) || !buffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
      }
      const DWORD value = mode == OEMGI_GETSIGNATURE ? kSignature : kVersion;
      std::memcpy(buffer, &value, sizeof value);
      return S_OK;
    }
    if (mode == OEMGI_GETPUBLISHERINFO) {
      *needed = 8;
      return E_FAIL;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }

  HRESULT STDMETHODCALLTYPE DevMode(DWORD mode, POEMDMPARAM param) override { return HandleOemDevMode(mode, param); }

  HRESULT STDMETHODCALLTYPE EnableDriver(DWORD, DWORD, PDRVENABLEDATA pded) override {
    if (!pded) return E_FAIL;  // nothing to fill
    pded->iDriverVersion = 0x10000;
    pded->c = kOemPsHookCount;
    // The cast only fits the structure's non-const field; the table itself is const and must not
    // be written through it.
    pded->pdrvfn = const_cast<DRVFN *>(kHookTable);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DisableDriver() override {
    if (driver_) driver_->Release();
    // Cleared so that a second call releases nothing and a later Command finds no writer.
    driver_ = nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR printer, ULONG, HSURF *, ULONG cjGdiInfo,
                                       GDIINFO *gdi, ULONG cjDevInfo, DEVINFO *dev, DRVENABLEDATA *pded,
                                       PDEVOEM *pDevOem) override {
    if (!pDevOem) return E_FAIL;
    *pDevOem = EnablePdevBody(pdevobj, printer, cjGdiInfo, gdi, cjDevInfo, dev, pded);
    // On failure the caller's handle has been set to null, not left as it was.
    return *pDevOem ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) override {
    DisablePdevBody(pdevobj);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ old_obj, PDEVOBJ new_obj) override {
    return ResetPdevBody(old_obj, new_obj) ? S_OK : E_FAIL;
  }

  HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown *unknown) override {
    return KeepDriver(unknown, IID_IPrintOemDriverPS);
  }

  HRESULT STDMETHODCALLTYPE Command(PDEVOBJ pdevobj, DWORD index, PVOID, DWORD, PDWORD result) override {
    // Without a writer nothing can be injected.
    const bool ok = driver_ && InjectAt(pdevobj, driver_, index);
    // The outcome travels in the result, which may be null; the HRESULT is S_OK even when nothing
    // was injected.
    if (result) *result = ok ? 0 : ERROR_NOT_SUPPORTED;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID buf, DWORD cb, PDWORD written) override {
    return WriteJobBytes(pdevobj, buf, cb, written);
  }

  HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ, DWORD, PVOID, DWORD, BOOL *) override { return E_NOTIMPL; }

};

}  // namespace

// The nothrow form keeps a failed allocation from crossing the COM boundary as a C++ exception.
IPrintOemPS2 *NewRenderer() { return new (std::nothrow) Renderer; }

}  // namespace qv::ps
