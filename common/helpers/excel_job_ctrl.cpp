// The per-user ExcelJobCtrl value. It lives in the hive of the user the thread impersonates (RegOpenCurrentUser),
// so that inside the spooler the printing user's choice is read, under "Software\<company>\<driver>\<printer>".
// The 2012 library keeps it under HKEY_CURRENT_USER itself: the hive of the account the process runs as.
#include "model_generation.h"
#include "settings_helpers.h"
#include "user_key.h"

namespace {

constexpr const WCHAR *kValueName = u"ExcelJobCtrl";

using qv::stores::ScopedKey;

// The user's key of the printer; null when the printer's names or the key cannot be had.
ScopedKey OpenExcelKey(HANDLE printer, REGSAM access) {
  WCHAR driver[260], name[260];
  if (!GetDriverName(printer, driver) || !GetPrinterName(printer, name, 260)) return nullptr;
  HKEY raw = nullptr;
  std::u16string path = qv::stores::UserKeyPath(driver, name);
  if (LibraryGeneration() == ModelGeneration::k2012) {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &raw) != ERROR_SUCCESS) return nullptr;
    return ScopedKey(raw);
  }
  if (RegOpenCurrentUser(access, &raw) != ERROR_SUCCESS) return nullptr;
  ScopedKey hive(raw);
  if (RegOpenKeyExW(hive.get(), path.c_str(), 0, access, &raw) != ERROR_SUCCESS) return nullptr;
  return ScopedKey(raw);
}

}  // namespace

BOOL ReadExcelJobCtrl(HANDLE printer, LONG *value, const ModelInfo *model) {
  if (!value) return FALSE;
  *value = model ? model->nDefaultSettings : 0;
  ScopedKey key = OpenExcelKey(printer, KEY_READ);
  if (!key) return FALSE;
  DWORD stored = 0, type = 0, size = sizeof stored;
  if (RegQueryValueExW(key.get(), kValueName, nullptr, &type, reinterpret_cast<BYTE *>(&stored), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof stored)
    return FALSE;
  *value = static_cast<LONG>(stored);
  return TRUE;
}

LONG GetExcelJobCtrl(HANDLE printer, const ModelInfo *model) {
  LONG value = 0;
  ReadExcelJobCtrl(printer, &value, model);
  return value;
}

BOOL WriteExcelJobCtrl(HANDLE printer, LONG value) {
  ScopedKey key = OpenExcelKey(printer, KEY_SET_VALUE);
  if (!key) return FALSE;
  DWORD stored = static_cast<DWORD>(value);
  return RegSetValueExW(key.get(), kValueName, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&stored), sizeof stored) ==
         ERROR_SUCCESS;
}
