// The UI driver's DEVMODE work: the printer's default record, the validity test, the merge of whatever DEVMODE
// it is handed through the settings library, and the re-derived public fields.
#pragma once

#include <windows.h>

#include "devmode.h"

// Merge flags.
constexpr DWORD kMergeCopyDevMode = 0x0002;  // hand `out` the DEVMODE
constexpr DWORD kMergeIncoming = 0x0008;     // merge `in`
constexpr DWORD kMergeCopyRecord = 0x1000;   // hand `out` the whole 8888-byte record

// Where a merge writes. `capacity` is what the caller said its buffer holds, 0 when it did not say; the merge
// never writes past a known capacity.
struct MergeOutput {
  void *bytes = nullptr;
  DWORD capacity = 0;
};

// Outside DEVMODEs are read within dmSize + dmDriverExtra bytes.
BOOL IsValidPrivateDevMode(const DEVMODEW *dm);
// The printer's DEVMODE with its stored device settings when both are whole and valid, else defaults; TRUE.
BOOL LoadPrinterDevMode(FullDevMode *record, HANDLE printer, LPCWSTR printerName);
BOOL MergeDevModeThroughSettings(MergeOutput out, const DEVMODEW *in, HANDLE printer, LPCWSTR printerName,
                                 DWORD flags);
void UpdatePublicDevModeArea(FullDevMode *record, HANDLE printer, LPCWSTR printerName);
// Stamps the host program into the block and reseals it.
void StampHostProgram(OEMDEV *block);
// SendMessageTimeout to every top-level window, so that open applications re-read the printer's settings.
void BroadcastDevModeChange(LPCWSTR printerName);

extern "C" QV_EXPORT BOOL WINAPI _UdcResetSelfDMode(FullDevMode *record, HANDLE printer, LPCWSTR printerName);
