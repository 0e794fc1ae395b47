// Settings export and import: a printer's driver settings into a settings document and back, the printer-wide
// defaults and the administrator's fixed settings from a file. Each function returns a result code (0 done,
// 1-15 the failing step); the SPRINST_* exports convert their ANSI arguments and call these.
//
// An imported file is outside input: it is loaded, read and checked against the printer's driver and language
// before anything is stored, so a damaged or foreign file changes nothing.
#pragma once

#include <windows.h>

#include <string>

#include "settings_serializer.h"

namespace qv::settingsio {

enum TransferResult : DWORD {
  kDone = 0,
  kPrinterNotOpened = 1,
  kNoDevMode = 2,
  kDevModeNotWritten = 3,
  kDeviceSettingsNotRead = 4,
  kDeviceSettingsNotStored = 5,
  kOutOfMemory = 6,
  kFileNotRead = 7,
  kFileNotWritten = 8,
  kDefaultsNotWritten = 9,
  kOtherDriver = 10,
  kOtherLanguage = 11,
  kFormatNumber = 13,
  kValueRefused = 14,
  kFixedSettingsNotWritten = 15,
};

// The longest printer name or path the exports take; a longer one is refused, never cut.
inline constexpr std::size_t kMaxArgumentChars = 260;

DWORD ExportSettings(const std::u16string &printer, const std::u16string &path);
DWORD ImportSettings(const std::u16string &printer, const std::u16string &path);
DWORD SetDefaultSettings(const std::u16string &printer, const std::u16string &path);
DWORD StoreFixedSettings(const std::u16string &printer, const std::u16string &path);
// [PersonalInfo] of a profile file into the user's DEVMODE and authentication store: 0, or 14 when a value was
// refused by its rule (the others are still taken).
DWORD ImportPersonalInfo(const std::u16string &printer, const std::u16string &path);

// 0 when the record's format number is 1, its model the printer's driver name (exact) and its language the
// model's language code (any case); else 13, 10 or 11, tested in that order.
DWORD CheckDriverInfo(HANDLE printer, const EasySetRecord &record);

// A path a settings document may be written to: not a device, pipe or folder.
bool IsWritableDocumentPath(const std::u16string &path);
// A form file path a document may bring in: absolute on a local drive (no UNC or device name) naming a regular
// file. The file's header is checked when it is added to the list.
bool IsLocalFormFilePath(const std::u16string &path);
// Writes the document to a new temporary file beside `path` and renames it over the target, so a failed write
// leaves the old file whole and a link planted at the target is replaced, not written through.
BOOL SaveDocumentReplacing(const IniDoc *doc, const std::u16string &path);
// The block repairs, and the fields used as counts, indexes or divisors brought into the model's ranges, before
// an imported block is stored.
void RepairImportedBlock(OEMDEV *block, DWORD formCount, DWORD publicCount, DWORD privateCount);

}  // namespace qv::settingsio

extern "C" {
QV_EXPORT DWORD WINAPI SPRINST_SettingExport(LPCSTR printer, LPCSTR path);
QV_EXPORT DWORD WINAPI SPRINST_SettingImport(LPCSTR printer, LPCSTR path);
QV_EXPORT DWORD WINAPI SPRINST_DefaultSetting(LPCSTR printer, LPCSTR path);
QV_EXPORT DWORD WINAPI SPRINST_FixSetting(LPCSTR printer, LPCSTR path);
QV_EXPORT DWORD WINAPI SPRINST_PersonalInfoImport(LPCSTR printer, LPCSTR path);
// The model's text of a result code ("ERMSG_00".."ERMSG_15", else "ERMSG_XX"), or an empty text; valid while
// the library is loaded.
QV_EXPORT LPCSTR WINAPI SPRINST_GetErrorMsg(int code);
}
