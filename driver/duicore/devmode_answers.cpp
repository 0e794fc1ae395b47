// The driver DEVMODE as the UI driver hands it out: every DEVMODE that leaves is the driver's own, checked,
// stamped with the host program and sealed. An application's DEVMODE is outside input: it is read within the
// bytes its header claims, and a buffer whose size the caller gave is never written past.
#include "devmode_answers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host_program.h"
#include "oemdev_block.h"
#include "settings_helpers.h"
#include "ui_module.h"

namespace {

constexpr DWORD kDefaultFields = 0x2003F0F;     // orientation, paper, copies, tray, quality, colour, duplex,
                                                // resolution, media type
constexpr DWORD kSingleCopyFields = 0x200BF0F;  // and collate (off), for a model that prints one copy only
constexpr UINT kBroadcastTimeoutMs = 5000;

using NormalizeFn = void(WINAPI *)(FullDevMode *record, OEMDEV *block, ULONG_PTR reserved, LONG code);

DWORD DriverVersion() {
  auto fn = FindSettingsExport<decltype(&Prc_GetDriverVersion)>("Prc_GetDriverVersion");
  return fn ? fn() : 0;
}

std::size_t DevModeBytes(const DEVMODEW *dm) { return std::size_t(dm->dmSize) + dm->dmDriverExtra; }

bool ExcelRuleApplies(HANDLE printer) {
  if (!IsHostExcel() || !printer) return false;
  LONG value = UiModel().excelJobCtrlDefault;
  ReadExcelJobCtrl(printer, &value, nullptr);
  return value == 1;
}

// Defaults steps 1 to 3, over a public part that is or is not zeroed first.
void SetPublicHeader(DEVMODEW &dm, HANDLE printer) {
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmDriverVersion = static_cast<WORD>(DriverVersion());
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = kDevModeDriverExtra;
  dm.dmFields = kDefaultFields;
  if (ModelMaximumCopies() == 1) {
    dm.dmCollate = 0;
    dm.dmFields = kSingleCopyFields;
  }
  if (ExcelRuleApplies(printer)) dm.dmFields &= ~DM_DUPLEX;
}

void Normalise(FullDevMode *record, HANDLE printer) {
  record->devmode.block.hPrinter = printer;
  if (auto fn = FindSettingsExport<NormalizeFn>("Prc_NormalizeDMode")) fn(record, &record->devmode.block, 0, 0);
  DEVMODEW &dm = record->devmode.dm;
  if (ModelMaximumCopies() == 1) {
    dm.dmFields |= DM_COLLATE;
    dm.dmCollate = 0;
  }
  if (ExcelRuleApplies(printer)) dm.dmFields &= ~DM_DUPLEX;
}

// The printer's level-2 DEVMODE, at most 7632 bytes of it; false when it has none.
bool CopyPrinterDevMode(HANDLE printer, FullDevMode *record) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
  const DEVMODEW *dm = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data())->pDevMode;
  if (!dm) return false;
  std::memcpy(&record->devmode, dm, std::min<std::size_t>(DevModeBytes(dm), kDriverDevModeSize));
  return true;
}

}  // namespace

void StampHostProgram(OEMDEV *block) {
  GetHostExeName(block->szHostExeName);
  block->dwHostExeVersion = GetHostExeVersion();
  block->reserved7380[0] = 0;
  UpdateOEMDevChecksum(block);
}

void BroadcastDevModeChange(LPCWSTR printerName) {
  SendMessageTimeoutW(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(printerName), SMTO_ABORTIFHUNG,
                      kBroadcastTimeoutMs, nullptr);
}

extern "C" QV_EXPORT BOOL WINAPI _UdcResetSelfDMode(FullDevMode *record, HANDLE printer, LPCWSTR printerName) {
  EnsureUiStarted();
  if (!record) return FALSE;
  DEVMODEW &dm = record->devmode.dm;
  std::memset(&dm, 0, sizeof dm);
  SetPublicHeader(dm, printer);
  record->devmode.block.hPrinter = printer;
  auto resetDoc = FindSettingsExport<decltype(&Prc_ResetDocDMode)>("Prc_ResetDocDMode");
  BOOL result = resetDoc ? resetDoc(&dm, &record->devmode.block, 0, printerName) : FALSE;
  if (!result) return FALSE;
  if (auto resetDev = FindSettingsExport<decltype(&Prc_ResetDevDMode)>("Prc_ResetDevDMode"))
    return resetDev(&record->settings, 0, printerName);
  return result;
}

BOOL IsValidPrivateDevMode(const DEVMODEW *dm) {
  return dm && dm->dmDriverVersion == DriverVersion() && IsValidDriverDevMode(dm, false);
}

BOOL LoadPrinterDevMode(FullDevMode *record, HANDLE printer, LPCWSTR printerName) {
  std::memset(&record->devmode, 0, kDriverDevModeSize);
  if (printer && CopyPrinterDevMode(printer, record) && IsValidPrivateDevMode(&record->devmode.dm) &&
      ReadPrivateDevModePrinterData(printer, &record->settings))
    return TRUE;
  _UdcResetSelfDMode(record, printer, printerName);
  SealDriverDevMode(&record->devmode);
  return TRUE;
}

void UpdatePublicDevModeArea(FullDevMode *record, HANDLE printer, LPCWSTR printerName) {
  SetPublicHeader(record->devmode.dm, printer);
  record->devmode.block.hPrinter = printer;
  if (auto fn = FindSettingsExport<decltype(&Prc_UpdateCmnDModeArea)>("Prc_UpdateCmnDModeArea"))
    fn(&record->devmode.dm, &record->devmode.block, &record->settings, 0, printerName);
}

BOOL MergeDevModeThroughSettings(MergeOutput out, const DEVMODEW *in, HANDLE printer, LPCWSTR printerName,
                                 DWORD flags) {
  std::unique_ptr<FullDevMode> work(new (std::nothrow) FullDevMode{});
  if (!work) return FALSE;
  EnsureUiStarted();
  LoadPrinterDevMode(work.get(), printer, printerName);
  bool valid = true;
  if ((flags & kMergeIncoming) && in) {
    valid = IsValidPrivateDevMode(in);
    if (valid) {
      // The block and the check dword, the 8 bytes at 7624 with it.
      const BYTE *bytes = reinterpret_cast<const BYTE *>(in);
      std::memcpy(&work->devmode.block, bytes + kDevModeBlockAt, kOEMDevSize + 8);
    }
    Normalise(work.get(), printer);
    if (auto merge = FindSettingsExport<decltype(&Prc_MergeDMode)>("Prc_MergeDMode"))
      merge(&work->devmode.dm, &work->devmode.block, 0, in, printerName, &work->settings.Options);
  } else {
    Normalise(work.get(), printer);
  }
  if (!out.bytes) return TRUE;
  BYTE *target = static_cast<BYTE *>(out.bytes);
  bool blockCopied = false;
  if (flags & kMergeCopyDevMode) {
    const DEVMODEW *own = static_cast<const DEVMODEW *>(out.bytes);
    bool roomy = out.capacity == 0 || out.capacity >= kDriverDevModeSize;
    // A caller that said its buffer holds a whole driver DEVMODE gets one.
    bool wantsBlock = out.capacity >= kDriverDevModeSize || DevModeBytes(own) >= kDriverDevModeSize ||
                      (in && DevModeBytes(in) >= kDriverDevModeSize) || valid;
    std::memcpy(target, &work->devmode.dm, out.capacity ? std::min<DWORD>(out.capacity, sizeof(DEVMODEW))
                                                        : sizeof(DEVMODEW));
    if (roomy && wantsBlock) {
      std::memcpy(target + kDevModeBlockAt, &work->devmode.block, kOEMDevSize + 8);
      blockCopied = true;
    }
  }
  if ((flags & kMergeCopyRecord) && (out.capacity == 0 || out.capacity >= kFullDevModeSize)) {
    std::memcpy(target, work.get(), kFullDevModeSize);
    blockCopied = true;
  }
  if (blockCopied) StampHostProgram(reinterpret_cast<OEMDEV *>(target + kDevModeBlockAt));
  return TRUE;
}
