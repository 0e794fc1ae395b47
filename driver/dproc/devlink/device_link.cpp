#include "device_link.h"

#include <winspool.h>

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "auth_state.h"
#include "cipher_settings.h"
#include "password_cipher.h"
#include "settings_helpers.h"

namespace qv::devlink {
namespace {

std::mutex g_pathLock;
std::u16string g_deviceDataPath;

using GetAddressFn = BOOL(WINAPI *)(LPCWSTR, const DeviceOptionBlock *, char *, DWORD, DWORD *);

// The machine's USB printer devices: Enum\USBPRINT\<device>\<instance>\Device Parameters, value PortName.
constexpr char16_t kUsbPrintEnum[] = u"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT";

std::vector<std::u16string> Subkeys(HKEY key) {
  std::vector<std::u16string> out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD n = 256;
    if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, n);
  }
  return out;
}

bool PortNameIs(HKEY instance, const WCHAR *port) {
  HKEY parameters = nullptr;
  if (RegOpenKeyExW(instance, u"Device Parameters", 0, KEY_READ, &parameters) != ERROR_SUCCESS) return false;
  WCHAR text[260] = {};
  DWORD type = 0, size = sizeof text - sizeof(WCHAR);
  const bool same = RegQueryValueExW(parameters, u"PortName", nullptr, &type, reinterpret_cast<BYTE *>(text),
                                     &size) == ERROR_SUCCESS &&
                    type == REG_SZ && _wcsicmp(text, port) == 0;
  RegCloseKey(parameters);
  return same;
}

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
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LoadDeviceDataLibrary), &own);
    path = LinkApiLibraryPathFor(own);
    if (path.empty()) return nullptr;
    path.replace(path.size() - 12, 12, u"QVPDRJ1D.DLL");
  }
  return LoadLibraryW(path.c_str());
}

BOOL IsUsbPortName(const WCHAR *port) {
  if (!port || !port[0]) return FALSE;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUsbPrintEnum, 0, KEY_READ, &root) != ERROR_SUCCESS) return FALSE;
  BOOL found = FALSE;
  for (const std::u16string &device : Subkeys(root)) {
    HKEY d = nullptr;
    if (RegOpenKeyExW(root, device.c_str(), 0, KEY_READ, &d) != ERROR_SUCCESS) continue;
    for (const std::u16string &instance : Subkeys(d)) {
      HKEY i = nullptr;
      if (RegOpenKeyExW(d, instance.c_str(), 0, KEY_READ, &i) != ERROR_SUCCESS) continue;
      found = PortNameIs(i, port);
      RegCloseKey(i);
      if (found) break;
    }
    RegCloseKey(d);
    if (found) break;
  }
  RegCloseKey(root);
  return found;
}

BOOL IsUsbPrinterPort(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 5, nullptr, 0, &needed);
  if (!needed) return FALSE;
  std::vector<BYTE> info(needed);
  if (!GetPrinterW(printer, 5, info.data(), needed, &needed)) return FALSE;
  return IsUsbPortName(reinterpret_cast<PRINTER_INFO_5W *>(info.data())->pPortName);
}

BOOL GetPrinterStatusInfo(HANDLE printer, DWORD *status, DWORD *attributes, BOOL *hasJobs) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (!needed) return FALSE;
  std::vector<BYTE> info(needed);
  if (!GetPrinterW(printer, 2, info.data(), needed, &needed)) return FALSE;
  const auto *p = reinterpret_cast<PRINTER_INFO_2W *>(info.data());
  if (status) *status = p->Status;
  if (attributes) *attributes = p->Attributes;
  DWORD returned = 0;
  needed = 0;
  const BOOL listed = EnumJobsW(printer, 0, 1, 1, nullptr, 0, &needed, &returned);
  if (hasJobs) *hasJobs = !listed && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
  return TRUE;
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
