/*
 * Finds how to reach a printer's device and puts the device's key into an option block. A caller
 * loads the device-data library and passes it with the printer's name to the address lookup; the
 * key step needs a session already open to the device. The library path is the only state kept
 * here, and it is read and written under its own lock.
 */
#include "device_link.h"

#include <winspool.h>

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "auth_state.h"
#include "model_generation.h"
#include "cipher_settings.h"
#include "password_cipher.h"
#include "settings_helpers.h"

namespace qv::devlink {
namespace {

std::mutex g_pathLock;
std::u16string g_deviceDataPath;

using GetAddressFn = BOOL(WINAPI *)(LPCWSTR, const DeviceOptionBlock *, char *, DWORD, DWORD *);

}  // namespace

void SetDeviceDataLibraryPath(const std::u16string &path) {
  std::lock_guard<std::mutex> g(g_pathLock);
  g_deviceDataPath = path;
}

HMODULE LoadDeviceDataLibrary() {
  std::u16string path;
  {
    std::lock_guard<std::mutex> g(g_pathLock);
    path = g_deviceDataPath;
  }
  if (path.empty()) {
    HMODULE own = nullptr;
    // This function's address identifies the module it lives in; the reference count stays
    // unchanged, so `own` must not be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LoadDeviceDataLibrary), &own);
    path = LinkApiLibraryPathFor(own);
    if (path.empty()) return nullptr;
    // Only the file name is swapped: the last 12 characters, the length of QVPDRJ1D.DLL, so the
    // settings library's name must be that long too.
    path.replace(path.size() - 12, 12, LibrarySiblingName(u"QVPDRJ1D.DLL"));
  }
  return LoadLibraryW(path.c_str());
}

int GetDeviceAddressForPrinter(BOOL checkUsb, HMODULE deviceData, const WCHAR *printerName,
                               const DeviceOptionBlock *block, BOOL *usb, char *address) {
  if (!deviceData || !printerName || !block) return kAddressArgument;
  auto getAddress = reinterpret_cast<GetAddressFn>(
      reinterpret_cast<void *>(GetProcAddress(deviceData, "DDProc_GetPrinterIPAddress")));
  if (!getAddress) return kAddressNoEntry;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return kAddressNoPrinter;
  char found[64] = {};
  DWORD needed = 0;
  int result = kAddressNone;
  if (getAddress(printerName, block, found, sizeof found, &needed) && found[0]) {
    found[63] = 0;
    if (usb) *usb = FALSE;
    if (address) std::memcpy(address, found, sizeof found);
    result = kAddressFound;
  } else if (checkUsb && IsVistaOrLater() && IsUsbPrinterPort(printer)) {
    DWORD status = 0, attributes = 0;
    BOOL jobs = FALSE;
    // A USB printer counts as found unless its status says otherwise, also when the status cannot
    // be read. The first matching test wins, so one both offline and paused gives kUsbOffline.
    result = kAddressFound;
    if (GetPrinterStatusInfo(printer, &status, &attributes, &jobs)) {
      if (!(attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI)) result = kUsbNoBidi;
      else if ((attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) || (status & PRINTER_STATUS_OFFLINE)) result = kUsbOffline;
      else if (status & PRINTER_STATUS_PAUSED) result = kUsbPaused;
      else if (jobs) result = kUsbBusy;
    }
    if (result == kAddressFound) {
      if (usb) *usb = TRUE;
      if (address) std::memset(address, 0, 64);
    }
  }
  ClosePrinter(printer);
  return result;
}

BOOL StoreDeviceKey(LinkApiSession *session, HANDLE printer, DeviceOptionBlock *block) {
  qv::linkapi::EncryptionSetting setting{};
  if (!block || !LinkApiGetEncryptionSetting(session, &setting)) return FALSE;
  // One byte longer than the 32 copied, so the kind is terminated even when it fills its field.
  char kind[33] = {};
  std::memcpy(kind, setting.kind, 32);
  BYTE key[73] = {};
  const size_t n = strnlen(setting.passphrase, 20);
  std::memcpy(key, setting.passphrase, n);
  EncryptDeviceKeyRecord(qv::cipher::UiCipherSettings(), printer, key, static_cast<DWORD>(n), GetPassphraseKind(kind),
                         reinterpret_cast<BYTE *>(block));
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(&setting, sizeof setting);
  return TRUE;
}

}  // namespace qv::devlink
