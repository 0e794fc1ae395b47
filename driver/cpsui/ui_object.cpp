// OemPsUi: the IPrintOemUI2 object the PostScript driver's UI talks to, slot by slot. Each object keeps the
// state of the sheets it serves.
#include <cstring>
#include <memory>
#include <new>

#include "plugin_object.h"
#include "ui_plugin.h"

namespace qv::psui {
namespace {

// Answers the PostScript driver's UI calls, mostly by passing them to handler functions together
// with state held in the object. CommonUIProp, DocumentPropertySheets and DevicePropertySheets
// share one document sheet state, so what the first records there is at hand for the later sheet
// calls. Signature, version and colour profile queries are answered on the spot, and slots without
// work return E_NOTIMPL. The factory in the module frame creates the objects through NewOemPsUi.
constexpr DWORD kSignature = 0x584C5053;  // "SPLX"
constexpr DWORD kVersion = 1;
// The device profile the driver installs beside the plug-in, with its terminator and the room the query gives.
constexpr char16_t kDeviceProfile[] = u"QVPDRA1_.ICM";
constexpr ULONG kDeviceProfileBytes = 28;
// The name is 12 characters plus a terminator, 26 bytes in UTF-16, so it fits the 28 reported. A
// longer name must fail here, because QueryColorProfile checks the caller's buffer against 28
// only.
static_assert(sizeof kDeviceProfile <= kDeviceProfileBytes);
constexpr FLONG kProfileOnDisk = 2;

class OemPsUi final : public ps::PluginObject<OemPsUi, IPrintOemUI2, IPrintOemDriverUI, &g_ui_objects> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    return AnswerAmong(riid, ppv, {&IID_IPrintOemUI2, &IID_IPrintOemUI});
  }

  // A caller may ask for the size first: a null or short buffer fails with
  // ERROR_INSUFFICIENT_BUFFER, but *needed already holds 4. That is why the size is set before the
  // buffer is checked.
  HRESULT STDMETHODCALLTYPE GetInfo(DWORD mode, PVOID buffer, DWORD cb, PDWORD needed) override {
    if (!needed || (mode != OEMGI_GETSIGNATURE && mode != OEMGI_GETVERSION && mode != OEMGI_GETPUBLISHERINFO)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return E_FAIL;
    }
    *needed = sizeof(DWORD);
    if (!buffer || cb < sizeof(DWORD)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return E_FAIL;
    }
    // Publisher information is refused only once a large enough buffer is given; *needed then
    // drops back to 0.
    if (mode == OEMGI_GETPUBLISHERINFO) {
      *needed = 0;
      SetLastError(ERROR_NOT_SUPPORTED);
      return E_FAIL;
    }
    const DWORD value = mode == OEMGI_GETSIGNATURE ? kSignature : kVersion;
    std::memcpy(buffer, &value, sizeof value);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DevMode(DWORD mode, POEMDMPARAM param) override {
    // The tables are filled by the start-up that DllGetClassObject runs before it serves the
    // factory; they stay empty if the model file could not be opened.
    return ps::HandleOemDevMode(UiTables(), mode, param);
  }

  HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown *unknown) override {
    return KeepDriver(unknown, IID_IPrintOemDriverUI);
  }

  HRESULT STDMETHODCALLTYPE CommonUIProp(DWORD mode, POEMCUIPPARAM param) override {
    return HandleCommonUIProp(sheet_, driver_, mode, param);
  }
  HRESULT STDMETHODCALLTYPE DocumentPropertySheets(PVOID info, LPARAM lParam) override {
    return HandleDocumentPropertySheets(sheet_, driver_, info, lParam);
  }
  HRESULT STDMETHODCALLTYPE DevicePropertySheets(PVOID info, LPARAM lParam) override {
    // Created on first use and kept for later calls. The nothrow form turns a failed allocation
    // into E_OUTOFMEMORY instead of an exception leaving a COM method.
    if (!device_) device_.reset(new (std::nothrow) DeviceSheetState);
    return device_ ? HandleDevicePropertySheets(*device_, sheet_, info, lParam) : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE DevQueryPrintEx(POEMUIOBJ, PVOID, PDEVMODEW, PVOID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeviceCapabilities(POEMUIOBJ, HANDLE printer, PWSTR, WORD capability, PVOID out,
                                               PDEVMODEW, PVOID block, DWORD driver_answer, DWORD *result) override {
    return HandleDeviceCapabilities(printer, capability, out, static_cast<const OEMDEV *>(block), driver_answer,
                                    result);
  }
  HRESULT STDMETHODCALLTYPE UpgradePrinter(DWORD level, PBYTE info) override {
    return HandleUpgradePrinter(level, info);
  }
  HRESULT STDMETHODCALLTYPE PrinterEvent(PWSTR name, INT event, DWORD, LPARAM) override {
    return HandlePrinterEvent(name, event);
  }
  HRESULT STDMETHODCALLTYPE DriverEvent(DWORD event, DWORD, LPBYTE, LPARAM) override {
    return HandleDriverEvent(event);
  }

  HRESULT STDMETHODCALLTYPE QueryColorProfile(HANDLE, POEMUIOBJ, PDEVMODEW, PVOID, ULONG query_mode, VOID *profile,
                                              ULONG *size, FLONG *flags) override {
    if (query_mode != 0) return E_FAIL;  // only the device's own profile is offered
    if (profile && size && *size >= kDeviceProfileBytes) {
      // Clears all 28 bytes first, since the copy writes 26 and the last two would otherwise keep
      // the caller's old contents.
      std::memset(profile, 0, kDeviceProfileBytes);
      std::memcpy(profile, kDeviceProfile, sizeof kDeviceProfile);
      *size = kDeviceProfileBytes;
      if (flags) *flags = kProfileOnDisk;
      return S_OK;
    }
    if (size) *size = kDeviceProfileBytes;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }

  HRESULT STDMETHODCALLTYPE FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UpdateExternalFonts(HANDLE, HANDLE, PWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryJobAttributes(HANDLE, PDEVMODEW, DWORD, LPBYTE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE HideStandardUI(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cbIn, PVOID in, ULONG cbOut,
                                          PVOID out, PINT result) override {
    return HandleOemDocumentEvent(printer, hdc, event, cbIn, in, cbOut, out, result);
  }

 private:
  // Held by value because CommonUIProp hands its address to the driver as the document items' user
  // data; the object must outlive those callbacks.
  DocumentSheetState sheet_;
  std::unique_ptr<DeviceSheetState> device_;
};

}  // namespace

// Returns null when memory runs out, so the caller must check.
IPrintOemUI2 *NewOemPsUi() { return new (std::nothrow) OemPsUi; }

}  // namespace qv::psui
