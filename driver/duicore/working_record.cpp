// Building the working record: the printer's DEVMODE and device settings when both are whole and valid, else
// a default record; then the caller's DEVMODE merged in. Every record that leaves names the host program and
// carries the check dword and a right checksum.
#include "working_record.h"

#include <cstring>
#include <new>
#include <vector>

#include "host_program.h"
#include "ui_module.h"

// Builds a complete DEVMODE record in a fixed order: load the printer's record or a default one,
// seal it, merge the caller's DEVMODE, stamp and seal again, then store and hand out as the mode
// flags ask. MergeDevModeThroughSettings drives these steps. The settings library does the merging
// where its entry points are bound; a missing one is skipped.
extern "C" BOOL WINAPI _UdcResetSelfDMode(FullDevMode *record, HANDLE printer, LPCWSTR printerName);

namespace {

// Applies to each window in turn, so a broadcast past several slow windows can take longer than
// this in total.
constexpr UINT kBroadcastTimeoutMs = 5000;

// The printer's level-2 DEVMODE, copied only when it is the driver's own.
bool TakePrinterDevMode(HANDLE printer, FullDevMode *record) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  // Also catches a failed size query, which leaves `needed` at 0.
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
  const DEVMODEW *dm = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data())->pDevMode;
  if (!dm || !IsValidDriverDevMode(dm, true)) return false;
  std::memcpy(&record->devmode, dm, kDriverDevModeSize);
  return true;
}

bool LoadPrinterRecord(HANDLE printer, LPCWSTR printerName, FullDevMode *record) {
  if (printer && TakePrinterDevMode(printer, record) && ReadPrivateDevModePrinterData(printer, &record->settings))
    return true;
  // Wipes the whole record, since the DEVMODE may already have been copied in before the device
  // settings failed to read.
  std::memset(record, 0, sizeof *record);
  return _UdcResetSelfDMode(record, printer, printerName);
}

void MergeIncoming(const SettingsLibrary &library, HANDLE printer, LPCWSTR printerName, const DEVMODEW *incoming,
                   FullDevMode *record) {
  // Only a valid driver DEVMODE replaces the private block; with a foreign one the printer's block
  // stays, and mergeDMode still receives the incoming fields.
  if (IsValidDriverDevMode(incoming, true)) {
    std::memcpy(&record->devmode.block, reinterpret_cast<const BYTE *>(incoming) + kDevModeBlockAt, kOEMDevSize);
  }
  DEVMODEW *dm = &record->devmode.dm;
  OEMDEV *block = &record->devmode.block;
  if (library.updateCmnDModeArea) library.updateCmnDModeArea(dm, block, &record->settings, 0, printerName);
  // Set after the block copy, which would otherwise leave the incoming DEVMODE's handle in place.
  block->hPrinter = printer;
  if (library.mergeDMode) library.mergeDMode(dm, block, 0, incoming, printerName, &record->settings.Options);
}

// The whole-record flag wins when both are set, and cuts the copy to the output size. The public
// copy is never cut: it takes the full driver size, else a bare DEVMODEW, else nothing.
void HandOut(const FullDevMode &record, DWORD mode, RecordOutput output) {
  if (!output.bytes) return;
  if (mode & kRecordCopyWhole) {
    std::memcpy(output.bytes, &record, std::min<std::size_t>(output.size, sizeof record));
  } else if (mode & kRecordCopyPublic) {
    std::size_t size = output.size >= kDriverDevModeSize ? kDriverDevModeSize : sizeof(DEVMODEW);
    if (output.size >= size) std::memcpy(output.bytes, &record.devmode, size);
  }
}

}  // namespace

void StampHostProgram(FullDevMode *record) {
  OEMDEV &block = record->devmode.block;
  GetHostExeName(block.szHostExeName);
  block.dwHostExeVersion = GetHostExeVersion();
  block.reserved7380[0] = 0;
  // Sealing comes last because the checksum has to cover the fields written above.
  SealDriverDevMode(&record->devmode);
}

std::unique_ptr<FullDevMode> MergeDevModeThroughSettings(HANDLE printer, LPCWSTR printerName,
                                                         const DEVMODEW *incoming, DWORD mode, RecordOutput output) {
  std::unique_ptr<FullDevMode> record(new (std::nothrow) FullDevMode{});
  if (!record) return nullptr;
  if (!LoadPrinterRecord(printer, printerName, record.get())) return nullptr;
  SealDriverDevMode(&record->devmode);
  const SettingsLibrary &library = BindSettingsLibrary();
  if (incoming && (mode & kRecordMergeIn))
    MergeIncoming(library, printer, printerName, incoming, record.get());
  StampHostProgram(record.get());
  if (mode & kRecordWriteBack) {
    // Only the device settings are stored. Neither a failed store nor a window that does not
    // answer stops the record from being returned.
    SavePrivateDevModePrinterData(printer, &record->settings);
    SendMessageTimeoutW(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(printerName), SMTO_ABORTIFHUNG,
                        kBroadcastTimeoutMs, nullptr);
  }
  HandOut(*record, mode, output);
  return record;
}
