// The public DEVMODE fields derived from the private block: what applications and the spooler read.
#include <algorithm>

#include "devmode.h"
#include "model_generation.h"
#include "duplex_merge.h"
#include "printer_handle.h"
#include "layout_geometry.h"
#include "settings_helpers.h"

namespace {

// One less than the 32 characters of dmDeviceName, so the zero fill leaves a terminator after the
// longest name.
constexpr std::size_t kDeviceNameChars = 31;
constexpr std::size_t kPrinterNameChars = 260;

bool BoundOnSide(const ModelInfo *info, const OEMDEV &block) {
  return IsBindingOnSide(info, block.nOrientation, block);
}

// Derived from the model's default block inside EXCEL.EXE with ExcelJobCtrl set.
SHORT DuplexFromDefaults(const ModelInfo *info, const OEMDEV &block) {
  // The side-bound case must come before the plain test for 2 below, which would otherwise report
  // it as horizontal.
  if (block.nDuplex == 2 && BoundOnSide(info, block)) return DMDUP_VERTICAL;
  if (block.nDuplex == 3 || block.nDuplex == 4) return DMDUP_VERTICAL;
  // Tested ahead of the plain 2, so this flag turns even a two-sided block not bound on the side
  // into vertical. DuplexFourBind has no such step.
  if (block.bMusenToji) return DMDUP_VERTICAL;
  if (block.nDuplex == 2) return DMDUP_HORIZONTAL;
  return DMDUP_SIMPLEX;
}

// Models with four binding edges.
SHORT DuplexFourBind(const ModelInfo *info, const OEMDEV &block) {
  if (block.nDuplex == 2 && BoundOnSide(info, block)) return DMDUP_VERTICAL;
  if (block.nDuplex == 3 || block.nDuplex == 4) return DMDUP_VERTICAL;
  if (block.nDuplex == 2) return DMDUP_HORIZONTAL;
  return DMDUP_SIMPLEX;
}

void SetDeviceName(DEVMODEW *dm, LPCWSTR printerName) {
  std::fill(std::begin(dm->dmDeviceName), std::end(dm->dmDeviceName), u'\0');
  std::size_t n = 0;
  while (n < kPrinterNameChars && printerName[n]) ++n;
  std::copy_n(printerName, std::min(n, kDeviceNameChars), dm->dmDeviceName);
}

void SetFormName(DEVMODEW *dm, const OEMDEV *block, const DeviceSettingsBlock *settings, LONG position) {
  std::fill(std::begin(dm->dmFormName), std::end(dm->dmFormName), u'\0');
  // A negative position means the block's paper is not in the list: the name is left empty and its
  // bit is cleared, so readers do not take it as given.
  if (position < 0) {
    dm->dmFields &= ~DM_FORMNAME;
    return;
  }
  GetPaperSizeName(dm, block, settings, 0, position, dm->dmFormName, CCHFORMNAME);
}

// The 2012 library leaves the public duplex of a two-sided N-up job with a binding edge of its own as it is.
bool KeepsNupDuplex(const OEMDEV &b) {
  if (LibraryGeneration() != ModelGeneration::k2012) return false;
  const bool nup = b.bNup && b.nNup != 0 && b.nNup != 7 && b.nNup != 8 && b.nNup != 9;
  // For example, nNup 2 with nBinding 1 and nDuplex 2 keeps the public value, while nBinding 14
  // lets it be derived again.
  return nup && b.nBinding != 14 && b.nDuplex == 2;
}

}  // namespace

// Compares the derived value with the one dm holds now and does not store it, so a caller that
// wants the changed flag must ask before writing dmDuplex.
SHORT GetDuplexMode(const DEVMODEW *dm, const OEMDEV *block, BOOL *changed) {
  SHORT duplex = DuplexModeFromBlock(GetDevModeModel().info, *block, dm->dmDuplex);
  if (changed) *changed = duplex != dm->dmDuplex;
  return duplex;
}

// Data runs from the block to dm, so edits made to these public fields alone are lost here. A null
// printer name leaves the device name as it was.
BOOL WINAPI Prc_UpdateCmnDModeArea(DEVMODEW *dm, OEMDEV *block, const DeviceSettingsBlock *settings, ULONG_PTR,
                                   LPCWSTR printerName) {
  if (!dm || !block) return FALSE;
  const DevModeModel &model = GetDevModeModel();
  if (printerName) SetDeviceName(dm, printerName);
  // The position comes from the block's paper code and is kept for SetFormName at the end.
  LONG position = FindModelPaperIndex(dm, block, settings, 0, block->nPaperSize);

  dm->dmOrientation = block->nOrientation;
  dm->dmPaperSize = block->nPaperSize;
  dm->dmPaperLength = block->sizPaper.cy;
  dm->dmPaperWidth = block->sizPaper.cx;
  dm->dmCopies = static_cast<SHORT>(block->nCopies);
  dm->dmDefaultSource = block->nDefaultSource;
  dm->dmPrintQuality = block->nResoH;
  dm->dmColor = (model.info && model.info->byDmColor == 2) ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;

  auto printer = OpenPrinterForCall(printerName);
  LONG excel = GetExcelJobCtrl(printer.get(), model.info);
  // The first rule that applies decides: Excel job control inside Excel uses the model's default
  // block, not the job's; next come models with four binding edges; otherwise the value is derived
  // from the block unless KeepsNupDuplex holds, which leaves dmDuplex untouched.
  if (IsHostExcel() && excel != 0 && model.defaultBlock)
    dm->dmDuplex = DuplexFromDefaults(model.info, *model.defaultBlock);
  else if (model.info && model.info->BindingEdge)
    dm->dmDuplex = DuplexFourBind(model.info, *block);
  else if (!KeepsNupDuplex(*block))
    dm->dmDuplex = GetDuplexMode(dm, block, nullptr);

  dm->dmYResolution = block->nResoV;
  // Values of nTTFont other than 0 and 1 leave dmTTOption as it was.
  if (block->nTTFont == 0)
    dm->dmTTOption = DMTT_SUBDEV;
  else if (block->nTTFont == 1)
    dm->dmTTOption = DMTT_DOWNLOAD;
  // The sign is carried through, so a media type of -1 becomes 0xFFFFFFFF.
  dm->dmMediaType = static_cast<DWORD>(static_cast<LONG>(block->nMediaType));
  dm->dmICMMethod = block->ColorICM.nMethod;
  dm->dmICMIntent = block->ColorICM.nIntent;
  // The bit is set although dmCollate is not written here; its value is whatever dm already held,
  // such as the one the merge stored just before.
  dm->dmFields |= DM_COLLATE;
  SetFormName(dm, block, settings, position);
  return TRUE;
}
