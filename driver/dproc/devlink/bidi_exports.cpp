// The Bidi_ exports: what the UI driver asks of the device when a printer is initialised, at CreateDC and when
// a job starts. Each opens its sessions through the caller's cache and keeps nothing between calls.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "auth_state.h"
#include "auth_store.h"
#include "device_link.h"
#include "session_login.h"
#include "session_open.h"
#include "settings_helpers.h"
#include "user_key.h"

extern "C" BOOL LAPI_AccessWarmUp();
extern "C" void *LAPICom_Create();
extern "C" BOOL LAPICom_Delete(void *);

namespace qv::devlink {
namespace {

using UsbStatusFn = void *(WINAPI *)(HANDLE);
using UsbDeleteFn = void(WINAPI *)(void *);
using UsbSupportFn = BOOL(WINAPI *)(DWORD, const void *);
using EnableFn = BOOL(WINAPI *)();
using UsbOptionsFn = BOOL(WINAPI *)(DWORD, const void *, int, DeviceOptionQuery *);
using AccessFn = BOOL(WINAPI *)(LPCSTR);
using Mib2Fn = BOOL(WINAPI *)(DWORD, DWORD, LPCSTR, BOOL *, int, DeviceOptionQuery *, int, void *);

template <class Fn>
Fn Find(HMODULE m, const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(m, name)));
}

struct DeviceDataRef {
  HMODULE module = LoadDeviceDataLibrary();
  ~DeviceDataRef() {
    if (module) FreeLibrary(module);
  }
};

std::u16string PrinterNameOf(HANDLE printer) {
  WCHAR name[qv::stores::kPrinterNameCapacity] = {};
  return GetPrinterName(printer, name, qv::stores::kPrinterNameCapacity) ? std::u16string(name) : std::u16string();
}

bool KeyNeeded(const OEMDEV *block, const DeviceOptionBlock *options) {
  const ModelInfo *model = CurrentAuthModel().model;
  const DeviceOptionSelections *s = SelectionsOf(options);
  if (block->nOutputMethod == 3 || IsUserAuthenticationOn(s) || IsAccountTrackOn(s)) return true;
  return model && model->CopyProtect_DlgType == 2 && block->bCopyProtect == 1 && block->nCSE_CopyProtectOp == 2;
}

bool ModelHasEncryptionKey() {
  const ModelInfo *model = CurrentAuthModel().model;
  return model && model->EncryptionKey;
}

bool VerifyWanted(const DeviceOptionBlock *options) {
  const DeviceOptionSelections *s = SelectionsOf(options);
  return options->nDeviceWord962 && (IsUserAuthenticationOn(s) || IsAccountTrackOn(s));
}

// The job's device-option block as the render core reads it.
void WriteJobDeviceOptions(HANDLE printer, const DeviceOptionBlock *options) {
  WCHAR driver[260] = {};
  const std::u16string name = PrinterNameOf(printer);
  if (!GetDriverName(printer, driver) || name.empty()) return;
  HKEY key = nullptr;
  if (qv::stores::OpenUserRegistryKey(qv::stores::UserKeyPath(driver, name.c_str()).c_str(), &key) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, u"QA521149_HKCU", 0, REG_BINARY, reinterpret_cast<const BYTE *>(options), sizeof *options);
  RegCloseKey(key);
}

}  // namespace

int AcquireDeviceOptions(DWORD selector, DWORD flag, BOOL usb, const char *address, HMODULE dd,
                         const WCHAR *printerName, DeviceOptionBlock *block, BOOL *optionsChanged) {
  const DeviceOptionFeature *list = CurrentAuthModel().deviceOptions;
  if (!dd || !printerName || !block || !list || (!usb && (!address || !address[0]))) return kAcquireArgument;
  auto status = Find<UsbStatusFn>(dd, "DDProc_GetPrinterStatus_USB");
  auto release = Find<UsbDeleteFn>(dd, "DDProc_DeletePrinterStatus_USB");
  auto supported = Find<UsbSupportFn>(dd, "DDProc_IsSupportModel_USB");
  auto enabled = Find<EnableFn>(dd, "DDProc_IsEnableBdcLib");
  auto usbOptions = Find<UsbOptionsFn>(dd, "DDProc_OptionRequest_USB");
  auto access = Find<AccessFn>(dd, "MIB_IsAccessOK");
  auto mib2 = Find<Mib2Fn>(dd, "DDProc_GetPrinterInfo_MIB2");
  if (!status || !release || !supported || !enabled || !usbOptions || !access || !mib2 ||
      !GetProcAddress(dd, "DDProc_InputTrayStatus_USB") || !GetProcAddress(dd, "DDProc_GetPrinterInfo_MIB"))
    return kAcquireNoEntry;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return kAcquireNoPrinter;
  DeviceOptionBlock work;
  std::memcpy(&work, block, sizeof work);
  std::vector<DeviceOptionQuery> items;
  for (const DeviceOptionFeature *f = list; f->szKey[0]; ++f) {
    DeviceOptionQuery q{};
    std::memcpy(q.option, f->szKey, strnlen(f->szKey, 31));
    items.push_back(q);
  }
  int result = kAcquireDone;
  void *usbStatus = nullptr;
  if (usb) {
    usbStatus = status(printer);
    if (!usbStatus) result = kAcquireNoAnswer;
    else if (!supported(0, usbStatus)) result = kAcquireNotSupported;
    else if (!items.empty() && !usbOptions(0, usbStatus, static_cast<int>(items.size()), items.data()))
      result = kAcquireUsbOptions;
  } else if (!access(address)) {
    result = kAcquireNoAnswer;
  } else if (!enabled()) {
    result = kAcquireDisabled;
  } else {
    BOOL modelOk = FALSE;
    if (!mib2(selector, flag, address, &modelOk, static_cast<int>(items.size()), items.data(), 0, nullptr))
      result = kAcquireNoAnswer;
    else if (!modelOk)
      result = kAcquireNotSupported;
  }
  BOOL changed = FALSE;
  if (result == kAcquireDone) {
    size_t i = 0;
    for (const DeviceOptionFeature *f = list; f->szKey[0]; ++f, ++i) {
      // The block holds 64 selections, however many options the model lists.
      if (f->nIndex < 0 || f->nIndex >= static_cast<LONG>(std::size(work.Option))) continue;
      char answer[33] = {};
      std::memcpy(answer, items[i].value, 32);
      for (LONG k = 0; answer[0] && f->pValues && f->pValues[k].head.szKey[0]; ++k) {
        if (_stricmp(f->pValues[k].head.szKey, answer) != 0) continue;
        if (work.Option[f->nIndex] != static_cast<DWORD>(k)) {
          work.Option[f->nIndex] = static_cast<DWORD>(k);
          changed = TRUE;
        }
        break;
      }
    }
    std::memcpy(block, &work, sizeof work);
    if (optionsChanged) *optionsChanged = changed;
  }
  if (usbStatus) release(usbStatus);
  ClosePrinter(printer);
  return result;
}

}  // namespace qv::devlink

using namespace qv::devlink;

QV_EXPORT LONG WINAPI Bidi_PrnterEvent_Initialize(HANDLE printer, LPCWSTR printerName, void *cache, OEMDEV *block,
                                                  DeviceOptionBlock *options) {
  if (!options || !options->AutoAcquisition) return 0;
  DeviceDataRef dd;
  char address[64] = {};
  BOOL usb = FALSE;
  const int found = GetDeviceAddressForPrinter(FALSE, dd.module, printerName, options, &usb, address);
  if (found != kAddressFound) return found;
  LAPI_AccessWarmUp();
  AcquireDeviceOptions(887, 0, FALSE, address, dd.module, printerName, options, nullptr);
  LinkApiSession *s = OpenSession(printer, address, static_cast<LinkApiCache *>(cache), kUpdateModeStored);
  if (!s) return 15;
  MapAuthTypeToDeviceOptions(s, options, nullptr);
  if (ModelHasEncryptionKey() && block &&
      LinkApiLoginWithSettings(kLoginRenew, s, printer, block, nullptr, IsInterimServerAuth(SelectionsOf(options))))
    StoreDeviceKey(s, printer, options);
  LinkApiClose(s);
  return 0;
}

QV_EXPORT BOOL WINAPI Bidi_DocumentEvent_CreateDC(HANDLE printer, LPCWSTR printerName, DeviceOptionBlock *options) {
  if (!options) return FALSE;
  if (!options->AutoAcquisition && !VerifyWanted(options)) return TRUE;
  DeviceDataRef dd;
  char address[64] = {};
  BOOL usb = FALSE;
  if (GetDeviceAddressForPrinter(FALSE, dd.module, printerName, options, &usb, address) != kAddressFound) return FALSE;
  LAPI_AccessWarmUp();
  AcquireDeviceOptions(35, 1, FALSE, address, dd.module, printerName, options, nullptr);
  auto *cache = static_cast<LinkApiCache *>(LAPICom_Create());
  if (!cache) return TRUE;
  // No control-information refresh at CreateDC.
  LinkApiSession *s = OpenSession(printer, address, cache, kUpdateModeNone);
  if (s) {
    MapAuthTypeToDeviceOptions(s, options, nullptr);
    LinkApiClose(s);
  }
  LAPICom_Delete(cache);
  return s != nullptr;
}

QV_EXPORT LONG WINAPI Bidi_PrintStart_GetAuthCapability(HANDLE printer, LPCWSTR printerName, void *cache,
                                                        DeviceOptionBlock *options, CHAR *address, DWORD size) {
  if (address && size) std::memset(address, 0, size);
  if (!options) return FALSE;
  DeviceOptionBlock copy;
  std::memcpy(&copy, options, sizeof copy);
  const bool acquire = options->AutoAcquisition != 0;
  DeviceOptionBlock *work = acquire ? options : &copy;
  BOOL result = TRUE;
  if (acquire || VerifyWanted(&copy)) {
    DeviceDataRef dd;
    char found[64] = {};
    BOOL usb = FALSE;
    result = FALSE;
    if (GetDeviceAddressForPrinter(FALSE, dd.module, printerName, work, &usb, found) == kAddressFound) {
      if (address && size) std::memcpy(address, found, std::min<size_t>(strnlen(found, 63), size - 1));
      LAPI_AccessWarmUp();
      if (acquire) AcquireDeviceOptions(35, 1, FALSE, found, dd.module, printerName, work, nullptr);
      LinkApiSession *s = OpenSession(printer, found, static_cast<LinkApiCache *>(cache), kUpdateModePrintStart);
      if (s) {
        MapAuthTypeToDeviceOptions(s, work, nullptr);
        LinkApiClose(s);
        result = TRUE;
      }
    }
  }
  if (options->AutoAcquisition) WriteJobDeviceOptions(printer, options);
  return result;
}

QV_EXPORT LONG WINAPI Bidi_PrintStart_VerifyAndEncryptKey(HANDLE printer, const CHAR *address, void *cache,
                                                          OEMDEV *block, DeviceOptionBlock *options, WCHAR *errorText,
                                                          DWORD size, BOOL useInterim) {
  if (errorText && size) std::memset(errorText, 0, size * sizeof(WCHAR));
  LinkApiSession *s = OpenSession(printer, address, static_cast<LinkApiCache *>(cache), kUpdateModePrintStart);
  if (!s) return qv::linkapi::kStatusCommunication;
  LinkApiLoginWithSettings(kLoginCheck, s, printer, block, options, useInterim);
  // The UI driver's buffer is UTF-16; the device's text is ASCII or UTF-8.
  if (errorText && size > 1 && !s->errorText.empty()) {
    std::u16string wide(s->errorText.size(), u'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, s->errorText.data(), static_cast<int>(s->errorText.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(n, 0)));
    const size_t kept = std::min<size_t>(wide.size(), size - 1);
    std::memcpy(errorText, wide.data(), kept * sizeof(WCHAR));
    errorText[kept] = 0;
  }
  // The login's outcome is the answer; a key that cannot be fetched afterwards is no refusal.
  const LONG status = s->status;
  if (status == qv::linkapi::kStatusOk && block && options && ModelHasEncryptionKey() && options->AutoAcquisition &&
      KeyNeeded(block, options))
    StoreDeviceKey(s, printer, options);
  LinkApiClose(s);
  return status;
}

QV_EXPORT LONG WINAPI Bidi_PrintStart_GetEncryptionKey(HANDLE printer, const CHAR *address, void *cache,
                                                       OEMDEV *block, DeviceOptionBlock *options) {
  if (!block || !options || !ModelHasEncryptionKey() || !options->AutoAcquisition || !KeyNeeded(block, options))
    return FALSE;
  LinkApiSession *s = OpenSession(printer, address, static_cast<LinkApiCache *>(cache), kUpdateModePrintStart);
  if (!s) return FALSE;
  BOOL stored = FALSE;
  if (LinkApiLoginWithSettings(kLoginRenew, s, printer, block, nullptr, IsInterimServerAuth(SelectionsOf(options))))
    stored = StoreDeviceKey(s, printer, options);
  LinkApiClose(s);
  return stored;
}

QV_EXPORT BOOL WINAPI Bidi_PrintStart_IsCommunicate(HANDLE printer, void *cache, const CHAR *address, LONG *type) {
  LinkApiSession *s = OpenSession(printer, address, static_cast<LinkApiCache *>(cache), kUpdateModePrintStart);
  if (!s) return FALSE;
  if (type) *type = LinkApiGetAuthType(s);
  LinkApiClose(s);
  return TRUE;
}
