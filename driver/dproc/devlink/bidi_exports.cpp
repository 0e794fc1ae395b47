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
#include "model_generation.h"
#include "session_login.h"
#include "session_open.h"
#include "settings_helpers.h"
#include "user_key.h"

extern "C" BOOL LAPI_AccessWarmUp();
extern "C" void *LAPICom_Create();
extern "C" BOOL LAPICom_Delete(void *);

namespace qv::devlink {
namespace {

// Holds the device data library for one scope, so every early return releases it. Keep it a plain
// local, since a copy would free the same module twice.
struct DeviceDataRef {
  HMODULE module = LoadDeviceDataLibrary();
  ~DeviceDataRef() {
    if (module) FreeLibrary(module);
  }
};

// An empty string stands for a failed lookup, and WriteJobDeviceOptions gives up on it.
std::u16string PrinterNameOf(HANDLE printer) {
  WCHAR name[qv::stores::kPrinterNameCapacity] = {};
  return GetPrinterName(printer, name, qv::stores::kPrinterNameCapacity) ? std::u16string(name) : std::u16string();
}

// Tells whether the job needs the device's key. `block` is read without a check, so callers test
// it for null first.
bool KeyNeeded(const OEMDEV *block, const DeviceOptionBlock *options) {
  const ModelInfo *model = CurrentAuthModel().model;
  const DeviceOptionSelections *s = SelectionsOf(options);
  if (block->nOutputMethod == 3 || IsUserAuthenticationOn(s) || IsAccountTrackOn(s)) return true;
  // Copy protection asks for the key only when the model's dialog type and both of the block's
  // settings match.
  return model && model->CopyProtect_DlgType == 2 && block->bCopyProtect == 1 && block->nCSE_CopyProtectOp == 2;
}

bool ModelHasEncryptionKey() {
  const ModelInfo *model = CurrentAuthModel().model;
  return model && model->EncryptionKey;
}

// `options` must not be null here; callers check it or pass a local copy.
bool VerifyWanted(const DeviceOptionBlock *options) {
  const DeviceOptionSelections *s = SelectionsOf(options);
  return options->nDeviceWord962 && (IsUserAuthenticationOn(s) || IsAccountTrackOn(s));
}

// The job's device-option block as the render core reads it.
void WriteJobDeviceOptions(HANDLE printer, const DeviceOptionBlock *options) {
  WCHAR driver[260] = {};
  const std::u16string name = PrinterNameOf(printer);
  // Both names are needed because together they form the registry path; without either, nothing is
  // written.
  if (!GetDriverName(printer, driver) || name.empty()) return;
  HKEY key = nullptr;
  if (qv::stores::OpenUserRegistryKey(qv::stores::UserKeyPath(driver, name.c_str()).c_str(), &key) != ERROR_SUCCESS)
    return;
  // The structure is stored byte for byte, so its memory layout is the format of the value and
  // must stay the same for whoever reads it.
  RegSetValueExW(key, u"QA521149_HKCU", 0, REG_BINARY, reinterpret_cast<const BYTE *>(options), sizeof *options);
  RegCloseKey(key);
}

}  // namespace

}  // namespace qv::devlink

using namespace qv::devlink;

// Returns 0 on success and also when automatic acquisition is off, the address lookup's own code
// when no address is found, and 15 when no session opens. A failed login or key fetch after that
// does not change the answer.
QV_EXPORT LONG WINAPI Bidi_PrnterEvent_Initialize(HANDLE printer, LPCWSTR printerName, void *cache, OEMDEV *block,
                                                  DeviceOptionBlock *options) {
  if (!options || !options->AutoAcquisition) return 0;
  DeviceDataRef dd;
  char address[64] = {};
  BOOL usb = FALSE;
  const int found = GetDeviceAddressForPrinter(FALSE, dd.module, printerName, options, &usb, address);
  if (found != kAddressFound) return found;
  LAPI_AccessWarmUp();
  AcquireDeviceOptions(887, 0, FALSE, address, dd.module, printerName, options, nullptr, nullptr);
  LinkApiSession *s = OpenSession(printer, address, static_cast<LinkApiCache *>(cache), kUpdateModeStored);
  if (!s) return 15;
  // Must come before the login below: IsInterimServerAuth reads the selections that this call has
  // just brought in line with the session.
  MapAuthTypeToDeviceOptions(s, options, nullptr);
  if (ModelHasEncryptionKey() && block &&
      LinkApiLoginWithSettings(kLoginRenew, s, printer, block, nullptr, IsInterimServerAuth(SelectionsOf(options))))
    StoreDeviceKey(s, printer, options);
  LinkApiClose(s);
  return 0;
}

// TRUE also covers the case where there is nothing to ask the device, and the one where no cache
// could be created. FALSE means null options, no address or no session.
QV_EXPORT BOOL WINAPI Bidi_DocumentEvent_CreateDC(HANDLE printer, LPCWSTR printerName, DeviceOptionBlock *options) {
  if (!options) return FALSE;
  if (!options->AutoAcquisition && !VerifyWanted(options)) return TRUE;
  DeviceDataRef dd;
  char address[64] = {};
  BOOL usb = FALSE;
  if (GetDeviceAddressForPrinter(FALSE, dd.module, printerName, options, &usb, address) != kAddressFound) return FALSE;
  LAPI_AccessWarmUp();
  AcquireDeviceOptions(35, 1, FALSE, address, dd.module, printerName, options, nullptr, nullptr);
  // No cache is passed in at this point, so one is made for this call alone. The session opened
  // through it has to be closed before the cache is deleted.
  auto *cache = static_cast<LinkApiCache *>(LAPICom_Create());
  if (!cache) return TRUE;
  // No control-information refresh at CreateDC.
  LinkApiSession *s = OpenSession(printer, address, cache, kUpdateModeNone);
  if (s) {
    MapAuthTypeToDeviceOptions(s, options, nullptr);
    LinkApiClose(s);
  }
  LAPICom_Delete(cache);
  // The session is already closed here; the pointer is only compared with null, not followed.
  return s != nullptr;
}

// With automatic acquisition on, the caller's block is updated in place. With it off, the work is
// done on a local copy, so the device's answers do not reach the caller's block. The result stays
// TRUE when neither acquisition nor verification is wanted.
QV_EXPORT LONG WINAPI Bidi_PrintStart_GetAuthCapability(HANDLE printer, LPCWSTR printerName, void *cache,
                                                        DeviceOptionBlock *options, CHAR *address, DWORD size) {
  // Cleared first, so the caller sees an empty address whenever none is found.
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
    // From here on the answer is FALSE until a session has really been opened.
    result = FALSE;
    if (GetDeviceAddressForPrinter(FALSE, dd.module, printerName, work, &usb, found) == kAddressFound) {
      // At most size - 1 characters are copied, and the earlier clearing supplies the terminator:
      // a 20-character address in a 16-byte buffer keeps its first 15.
      if (address && size) std::memcpy(address, found, std::min<size_t>(strnlen(found, 63), size - 1));
      LAPI_AccessWarmUp();
      if (acquire) AcquireDeviceOptions(35, 1, FALSE, found, dd.module, printerName, work, nullptr, nullptr);
      LinkApiSession *s = OpenSession(printer, found, static_cast<LinkApiCache *>(cache), kUpdateModePrintStart);
      if (s) {
        MapAuthTypeToDeviceOptions(s, work, nullptr);
        LinkApiClose(s);
        result = TRUE;
      }
    }
  }
  // Only the 2016 render core reads the job's device options back; the 2012 generation has no reader of them.
  if (options->AutoAcquisition && LibraryGeneration() != ModelGeneration::k2012) WriteJobDeviceOptions(printer, options);
  return result;
}

// Returns the login's outcome, or kStatusCommunication when no session opens. `size` counts
// WCHARs, not bytes.
QV_EXPORT LONG WINAPI Bidi_PrintStart_VerifyAndEncryptKey(HANDLE printer, const CHAR *address, void *cache,
                                                          OEMDEV *block, DeviceOptionBlock *options, WCHAR *errorText,
                                                          DWORD size, BOOL useInterim) {
  if (errorText && size) std::memset(errorText, 0, size * sizeof(WCHAR));
  LinkApiSession *s = OpenSession(printer, address, static_cast<LinkApiCache *>(cache), kUpdateModePrintStart);
  if (!s) return qv::linkapi::kStatusCommunication;
  const BOOL accepted = LinkApiLoginWithSettings(kLoginCheck, s, printer, block, options, useInterim);
  // The UI driver's buffer is UTF-16; the device's text is ASCII or UTF-8.
  if (errorText && size > 1 && !s->errorText.empty()) {
    // One UTF-16 unit per input byte is always enough, because UTF-8 never decodes to more units
    // than it has bytes. A failed conversion returns 0 and leaves the text empty.
    std::u16string wide(s->errorText.size(), u'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, s->errorText.data(), static_cast<int>(s->errorText.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(n, 0)));
    const size_t kept = std::min<size_t>(wide.size(), size - 1);
    std::memcpy(errorText, wide.data(), kept * sizeof(WCHAR));
    errorText[kept] = 0;
  }
  // The login's outcome is the answer; a key that cannot be fetched afterwards is no refusal.
  const LONG status = LoginOutcome(s, accepted);
  // The session that has just logged in is used again for the key, so it can be closed only after
  // this step.
  if (status == qv::linkapi::kStatusOk && block && options && ModelHasEncryptionKey() && options->AutoAcquisition &&
      KeyNeeded(block, options))
    StoreDeviceKey(s, printer, options);
  LinkApiClose(s);
  return status;
}

QV_EXPORT LONG WINAPI Bidi_PrintStart_GetEncryptionKey(HANDLE printer, const CHAR *address, void *cache,
                                                       OEMDEV *block, DeviceOptionBlock *options) {
  // All of these are tested before a session is opened, so a job that needs no key causes no
  // device traffic here.
  if (!block || !options || !ModelHasEncryptionKey() || !options->AutoAcquisition || !KeyNeeded(block, options))
    return FALSE;
  LinkApiSession *s = OpenSession(printer, address, static_cast<LinkApiCache *>(cache), kUpdateModePrintStart);
  if (!s) return FALSE;
  BOOL stored = FALSE;
  // The key is fetched only after a successful login, and the result is then whatever
  // StoreDeviceKey reports.
  if (LinkApiLoginWithSettings(kLoginRenew, s, printer, block, nullptr, IsInterimServerAuth(SelectionsOf(options))))
    stored = StoreDeviceKey(s, printer, options);
  LinkApiClose(s);
  return stored;
}

// TRUE means that a session could be opened. `type` may be null, and it is left as it was when no
// session opens.
QV_EXPORT BOOL WINAPI Bidi_PrintStart_IsCommunicate(HANDLE printer, void *cache, const CHAR *address, LONG *type) {
  LinkApiSession *s = OpenSession(printer, address, static_cast<LinkApiCache *>(cache), kUpdateModePrintStart);
  if (!s) return FALSE;
  if (type) *type = LinkApiGetAuthType(s);
  LinkApiClose(s);
  return TRUE;
}
