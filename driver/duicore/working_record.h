// The working DEVMODE record the UI driver builds for a property sheet or a capability query: the printer's own
// record (or a default one), with an application's DEVMODE merged in.
#pragma once

#include <windows.h>

#include <memory>

#include "devmode.h"

// Mode flags of the build.
constexpr DWORD kRecordWriteBack = 0x0001;    // store the device settings and tell the windows
constexpr DWORD kRecordCopyPublic = 0x0002;   // copy the public part (and the block when the output holds it)
constexpr DWORD kRecordMergeIn = 0x0008;      // merge the incoming DEVMODE
constexpr DWORD kRecordCopyWhole = 0x1000;    // copy the whole record

struct RecordOutput {
  BYTE *bytes = nullptr;
  DWORD size = 0;
};

// Null without memory or when no record can be built. `incoming` holds dmSize + dmDriverExtra bytes.
std::unique_ptr<FullDevMode> MergeDevModeThroughSettings(HANDLE printer, LPCWSTR printerName,
                                                         const DEVMODEW *incoming, DWORD mode, RecordOutput output);
// Stamps the host program into the block and recomputes the checksum and the check dword.
void StampHostProgram(FullDevMode *record);
