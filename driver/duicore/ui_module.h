// What the UI driver holds for the whole process: its module, its one lock, the settings library beside it with
// the entry points bound once, and the model data read on first use.
#pragma once

#include <windows.h>

#include <string>

#include "devmode.h"
#include "model_info.h"

HMODULE UiModule();
void SetUiModule(HMODULE module);
// The file `name` beside the UI driver (its own path with the last 12 characters replaced), Windows form.
std::u16string UiSiblingPath(const char16_t *name);

// Process attach and detach; the detach frees what start-up built.
void UiProcessAttach(HMODULE module);
void UiProcessDetach();

// The start-up every entry point runs before its own work, once per process: the common controls, the theme,
// the model data and the settings library. Never called inside the attach notification.
void EnsureUiStarted();

// Serialises the job id and the device refresh at document-sheet creation.
class UiLockScope {
 public:
  UiLockScope();
  ~UiLockScope();
  UiLockScope(const UiLockScope &) = delete;
  UiLockScope &operator=(const UiLockScope &) = delete;
};

// QVPDRJ1U.DLL beside the UI driver, loaded once and kept; null when it is missing.
HMODULE LoadSettingsLibrary();

// A settings-library export looked up by name at the moment of the call; null without the library or the name.
template <class Fn>
Fn FindSettingsExport(const char *name) {
  HMODULE module = LoadSettingsLibrary();
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

// The nine entry points bound once; each may be null.
using LinkCacheCreateFn = void *(WINAPI *)();
using LinkCacheDeleteFn = BOOL(WINAPI *)(void *cache);
using BidiPrinterEventInitFn = LONG(WINAPI *)(HANDLE printer, LPCWSTR printerName, void *cache,
                                              DeviceOptionBlock *options, OEMDEV *block);
using BidiDocumentSheetInitFn = LONG(WINAPI *)(HANDLE printer, LPCWSTR printerName, void *cache,
                                               DeviceOptionBlock *options, BYTE *pageData, OEMDEV *block);
using BidiDeviceSheetInitFn = LONG(WINAPI *)(HANDLE printer, LPCWSTR printerName, void *cache,
                                             DeviceOptionBlock *options, BYTE *pageData, OEMDEV *block,
                                             LONG *optionsChanged, LONG *traysChanged, LONG *keyStored);
using BidiPrintStartFn = LONG(WINAPI *)();  // called with their own arguments by the print-time code

struct BoundSettingsExports {
  LinkCacheCreateFn linkCacheCreate = nullptr;
  LinkCacheDeleteFn linkCacheDelete = nullptr;
  BidiPrinterEventInitFn printerEventInitialize = nullptr;
  BidiDocumentSheetInitFn documentSheetsInit = nullptr;
  BidiDeviceSheetInitFn deviceSheetsInit = nullptr;
  BidiPrintStartFn getAuthCapability = nullptr;
  BidiPrintStartFn verifyAndEncryptKey = nullptr;
  BidiPrintStartFn getEncryptionKey = nullptr;
  BidiPrintStartFn isCommunicate = nullptr;
};
const BoundSettingsExports &BoundExports();

// The model data of QVPDRJ1D.VMD beside the UI driver; `info` is null (every switch 0) without the file.
struct UiModelData {
  ModelInfo *info = nullptr;
  WCHAR vendorName[128] = u"VELDRA QUORSEN";
  LONG maximumCopies = 0;
  LONG excelJobCtrlDefault = 0;  // the per-user default; always 0 after loading
  BYTE jobRetentionDefault = 0;  // the output method a user without a stored one gets
};
const UiModelData &UiModel();

// The model's installable device options with their values; null without model data.
struct DeviceOptionFeature;
const DeviceOptionFeature *UiDeviceOptionList();

// The model's maximum copy count; 0 without model data.
LONG ModelMaximumCopies();

// 102 NT 4, 2 or 3 the consumer line, 103 Windows 2000, 105 minor 2 and 104 other minors of major 5; -1 for
// every later system.
int GetWindowsVersionClass();
