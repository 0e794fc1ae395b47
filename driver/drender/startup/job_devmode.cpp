// Check and merge of the job's DEVMODE.
#include "job_devmode.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model_hold.h"
#include "oemdev_block.h"
#include "sibling_path.h"

namespace qv::render {
namespace {

constexpr WORD kSpecVersion = 0x401;
constexpr WORD kDriverVersion = 0x100;
constexpr LONG kCustomPaper = 256;
constexpr WCHAR kChunk1[] = u"Private DevMode01";
constexpr WCHAR kChunk2[] = u"Private DevMode02";

template <typename Item>
const Item *FindById(const Item *list, LONG id) {
  for (const Item *it = list; it != nullptr && it->head.szKey[0] != '\0'; ++it) {
    if (it->head.nValue == id) return it;
  }
  return nullptr;
}

bool IsOrdinaryPaper(LONG id) { return id != kCustomPaper && (id & 0x1000) == 0 && !(id >= 512 && id <= 522); }

LONG Clamp(LONG v, LONG lo, LONG hi) { return std::max(lo, std::min(v, hi)); }

LONG PixelsOf(LONG tenthsMm, LONG resolution) {
  return static_cast<LONG>((static_cast<int64_t>(tenthsMm) * resolution + 127) / 254);
}

// The printer's level-2 default DEVMODE, at most the record and at most its own stated size.
bool CopyPrinterDefaultDevMode(FullDevModeLayout *record, HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
  const DEVMODEW *dm = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pDevMode;
  if (dm == nullptr) return false;
  size_t size = std::min<size_t>(kFullDevModeSize, size_t{dm->dmSize} + dm->dmDriverExtra);
  std::memcpy(record, dm, size);
  return true;
}

bool ReadChunk(HANDLE printer, const WCHAR *name, BYTE *into, DWORD size) {
  DWORD type = 0, got = 0;
  std::u16string value = name;
  DWORD rc = GetPrinterDataW(printer, value.data(), &type, into, size, &got);
  return rc == ERROR_SUCCESS && got == size;
}

// The paper's size and margins from the model's paper list.
void SetPaperFromModel(OEMDEV &b, const PaperSizeItem &paper) {
  b.sizPaper = {static_cast<SHORT>(paper.nWidth), static_cast<SHORT>(paper.nLength)};
  b.rcMargin = {static_cast<SHORT>(paper.anMargin[0]), static_cast<SHORT>(paper.anMargin[1]),
                static_cast<SHORT>(paper.anMargin[2]), static_cast<SHORT>(paper.anMargin[3])};
}

using PFN_ResetSelfDMode = BOOL(WINAPI *)(void *record, HANDLE printer, LPCWSTR printerName);

// The UI driver writes a default record; without it the block's template and a default public part do.
void RebuildDefaults(FullDevModeLayout *record, HANDLE printer, LPCWSTR printerName, const ModelInfo *model) {
  std::u16string path = ModuleSiblingPath(RenderModule(), u"QVPDRJ1C.DLL");
  HMODULE ui = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  auto reset = ui ? reinterpret_cast<PFN_ResetSelfDMode>(
                        reinterpret_cast<void *>(GetProcAddress(ui, "_UdcResetSelfDMode")))
                  : nullptr;
  bool rebuilt = reset != nullptr && reset(record, printer, printerName);
  if (ui != nullptr) FreeLibrary(ui);
  if (!rebuilt) {
    // Zeros would give a job without paper or resolution: start from the block's template instead.
    std::memset(record, 0, sizeof *record);
    record->dm.dmSpecVersion = kSpecVersion;
    record->dm.dmDriverVersion = kDriverVersion;
    record->dm.dmSize = sizeof(DEVMODEW);
    record->dm.dmDriverExtra = static_cast<WORD>(kDriverExtraSize);
    record->dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                          DM_YRESOLUTION | DM_COLLATE | DM_MEDIATYPE | DM_DUPLEX;
    record->oem = GetOEMDevTemplate();
    if (const PaperSizeItem *paper = FindModelPaper(model, record->oem.nPaperSize)) SetPaperFromModel(record->oem, *paper);
    UpdatePublicDevModeFields(record, printerName, model);
  }
  record->dwCheck = kDevModeCheckWord;
  UpdateOEMDevChecksum(&record->oem);
}

void MergePaperSize(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  if (dm.dmPaperSize == b.nPaperSize && dm.dmPaperSize != kCustomPaper) return;
  const PaperSizeItem *paper = FindModelPaper(model, dm.dmPaperSize);
  if (paper == nullptr) return;
  b.nPaperSize = dm.dmPaperSize;
  SetPaperFromModel(b, *paper);
  if (dm.dmPaperSize != kCustomPaper) return;
  LONG width = dm.dmPaperWidth;
  if (model->CustomPaperType == 2 && model->nPrintableWidth > 0 && width >= model->nPrintableWidth) {
    width = model->nPrintableWidth;
  }
  b.sizPaper = {static_cast<SHORT>(width), static_cast<SHORT>(dm.dmPaperLength)};
}

void MergeCopies(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  LONG max = model->nCopiesMax > 0 ? model->nCopiesMax : 1;
  LONG copies = dm.dmCopies;
  if (b.bCollate) {
    b.nCopies = static_cast<WORD>(Clamp(copies, 1, max));
  } else {
    b.nCopies = static_cast<WORD>(copies >= 1 && copies <= max ? copies : 1);
  }
}

bool IsExcelJob(const OEMDEV &b, const ModelInfo *model) {
  if (!model->ExcelJobCtrl) return false;
  const char16_t *excel = u"EXCEL.EXE";
  for (int i = 0; i < 15; ++i) {
    char16_t a = b.szHostExeName[i], e = excel[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (a != e) return false;
    if (e == u'\0') return true;
  }
  return true;
}

// Four-edge models: the flip and the printed sheet's orientation choose the edge.
void SetBindingEdgeForDuplex(OEMDEV &b, bool shortEdge) {
  int nup = EffectiveNupKind(b);
  if (b.bNup && b.nNup >= 6 && !(b.nNup >= 7 && b.nNup <= 9)) return;
  bool landscape = b.nOrientation == 2;
  if (nup == 1 || nup == 3) landscape = !landscape;
  struct Rule { BYTE set, keep; };
  Rule rule = !shortEdge ? (landscape ? Rule{2, 3} : Rule{0, 1}) : (landscape ? Rule{4, 5} : Rule{6, 7});
  if (b.nBinding != rule.set && b.nBinding != rule.keep) b.nBinding = rule.set;
}

void MergeDuplex(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  bool duplex = dm.dmDuplex == DMDUP_VERTICAL || dm.dmDuplex == DMDUP_HORIZONTAL;
  if (b.nDuplex == 3 || b.nDuplex == 4) return;
  b.nDuplex = duplex ? 2 : 1;
  if (model->BindingEdge) {
    if (duplex) SetBindingEdgeForDuplex(b, dm.dmDuplex == DMDUP_HORIZONTAL);
  }
  // Other models keep an automatic binding (14) until the page layout resolves it.
}

void MergeResolution(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  for (const ResolutionItem *r = model->pResolution; r != nullptr && r->head.szKey[0] != '\0'; ++r) {
    if (r->wResolutionX == static_cast<WORD>(dm.dmPrintQuality) && r->wResolutionY == dm.dmYResolution) {
      b.nResoH = static_cast<SHORT>(r->wResolutionX);
      b.nResoV = static_cast<SHORT>(r->wResolutionY);
      b.nResoHV = static_cast<SHORT>(r->wThird);
    }
  }
}

// A page larger than 32767 pixels in either direction takes the first resolution at which it fits.
void FitResolutionToPaper(OEMDEV &b, const ModelInfo *model) {
  auto fits = [&](LONG h, LONG v) { return PixelsOf(b.sizPaper.cx, h) <= 32767 && PixelsOf(b.sizPaper.cy, v) <= 32767; };
  if (fits(b.nResoH, b.nResoV)) return;
  for (const ResolutionItem *r = model->pResolution; r != nullptr && r->head.szKey[0] != '\0'; ++r) {
    if (!fits(r->wResolutionX, r->wResolutionY)) continue;
    b.byResolution = static_cast<BYTE>(r->head.nValue);
    b.nResoH = static_cast<SHORT>(r->wResolutionX);
    b.nResoV = static_cast<SHORT>(r->wResolutionY);
    b.nResoHV = static_cast<SHORT>(r->wThird);
    b.nBitsPixel = static_cast<SHORT>(r->wBitDepth);
    return;
  }
}

void MergeOutputPaper(OEMDEV &b, const ModelInfo *model) {
  if (!IsOrdinaryPaper(b.nPaperSize) || (b.nOutPaperSize != 357 && b.nOutPaperSize != 358)) return;
  if (FindById(model->pOutPaperSize, b.nPaperSize) != nullptr) return;
  const RenderModelState *state = CurrentRenderModel();
  LONG id = state && state->model_default_paper_id >= 0 ? state->model_default_paper_id : state ? state->default_paper_id : 9;
  const PaperSizeItem *paper = FindModelPaper(model, id);
  if (paper == nullptr) return;
  b.nOutPaperSize = static_cast<SHORT>(id);
  b.sizOutPaper = {static_cast<SHORT>(paper->nWidth), static_cast<SHORT>(paper->nLength)};
}

}  // namespace

const PaperSizeItem *FindModelPaper(const ModelInfo *model, LONG id) {
  return model ? FindById(model->pPaperSize, id) : nullptr;
}

int EffectiveNupKind(const OEMDEV &block) {
  if (!block.bNup || (block.nNup >= 7 && block.nNup <= 9)) return 0;
  return block.nNup;
}

LONG MarginToPixels(LONG tenthsMm, LONG resolution) {
  return resolution * ((tenthsMm * 1000 + 127) / 254) / 1000;
}

bool CheckPrivateDevMode(const DEVMODEW *dm) {
  if (dm == nullptr || dm->dmSpecVersion != kSpecVersion || dm->dmSize != sizeof(DEVMODEW) ||
      dm->dmDriverExtra != kDriverExtraSize) {
    return false;
  }
  const auto *record = reinterpret_cast<const FullDevModeLayout *>(dm);
  const OEMDEV &b = record->oem;
  if (record->dwCheck != kDevModeCheckWord || b.dwSizeCopy != kOEMDevSize) return false;
  if (std::strncmp(b.szModelId, "RXT410", sizeof b.szModelId) != 0) return false;
  if (std::strncmp(b.szPdlName, "PCLXL", sizeof b.szPdlName) != 0) return false;
  return b.dwChecksum == OEMDevChecksum(&b);
}

bool LoadPrinterDevMode(FullDevModeLayout *record, HANDLE printer, LPCWSTR printerName, const ModelInfo *model) {
  bool copied = CopyPrinterDefaultDevMode(record, printer);
  if (copied && CheckPrivateDevMode(&record->dm) &&
      ReadChunk(printer, kChunk1, record->deviceSettings, kDeviceSettingsFirstChunk) &&
      ReadChunk(printer, kChunk2, record->deviceSettings + kDeviceSettingsFirstChunk,
                kDeviceSettingsSize - kDeviceSettingsFirstChunk)) {
    return true;
  }
  RebuildDefaults(record, printer, printerName, model);
  return true;
}

bool SavePrivateDevModePrinterData(const FullDevModeLayout *record, HANDLE printer) {
  std::u16string first = kChunk1, second = kChunk2;
  auto *bytes = const_cast<BYTE *>(record->deviceSettings);
  if (SetPrinterDataW(printer, first.data(), REG_BINARY, bytes, kDeviceSettingsFirstChunk) != ERROR_SUCCESS) {
    return false;
  }
  return SetPrinterDataW(printer, second.data(), REG_BINARY, bytes + kDeviceSettingsFirstChunk,
                         kDeviceSettingsSize - kDeviceSettingsFirstChunk) == ERROR_SUCCESS;
}

bool MergeDevModeForPdev(FullDevModeLayout *out, const DEVMODEW *app, HANDLE printer, LPCWSTR printerName,
                         const ModelInfo *model) {
  auto scratch = std::make_unique<FullDevModeLayout>();
  std::memset(scratch.get(), 0, sizeof *scratch);
  if (!LoadPrinterDevMode(scratch.get(), printer, printerName, model)) return false;
  if (app != nullptr) {
    if (CheckPrivateDevMode(app)) {
      const auto *source = reinterpret_cast<const FullDevModeLayout *>(app);
      scratch->oem = source->oem;
      std::memcpy(&scratch->dwCheck, &source->dwCheck, 8);
    }
    MergePublicDevModeFields(scratch.get(), app, model);
  }
  UpdatePublicDevModeFields(scratch.get(), printerName, model);
  std::memcpy(out, scratch.get(), sizeof *out);
  UpdateOEMDevChecksum(&out->oem);
  return true;
}

void MergePublicDevModeFields(FullDevModeLayout *record, const DEVMODEW *app, const ModelInfo *model) {
  if (record == nullptr || app == nullptr || model == nullptr) return;
  OEMDEV &b = record->oem;
  const DEVMODEW &dm = *app;
  DWORD fields = dm.dmFields;
  if ((fields & DM_ORIENTATION) && (dm.dmOrientation == 1 || dm.dmOrientation == 2)) {
    b.nOrientation = static_cast<BYTE>(dm.dmOrientation);
  }
  if (fields & DM_PAPERSIZE) MergePaperSize(b, dm, model);
  if ((fields & DM_MEDIATYPE) && FindById(model->pMediaType, static_cast<LONG>(dm.dmMediaType)) != nullptr) {
    b.nMediaType = static_cast<SHORT>(dm.dmMediaType);
  }
  if (fields & DM_COPIES) MergeCopies(b, dm, model);
  if ((fields & DM_DEFAULTSOURCE) && FindById(model->pInTray, dm.dmDefaultSource) != nullptr) {
    b.nDefaultSource = dm.dmDefaultSource;
  }
  if ((fields & DM_DUPLEX) && !IsExcelJob(b, model)) MergeDuplex(b, dm, model);
  if (fields & (DM_PRINTQUALITY | DM_YRESOLUTION)) MergeResolution(b, dm, model);
  if ((fields & DM_COLLATE) && dm.dmCollate == 1) b.bCollate = 1;
  MergeOutputPaper(b, model);
  FitResolutionToPaper(b, model);
}

bool SetPublicDuplex(FullDevModeLayout *record, const ModelInfo *model) {
  const OEMDEV &b = record->oem;
  SHORT duplex = DMDUP_SIMPLEX;
  if (b.nDuplex == 3 || b.nDuplex == 4) {
    duplex = DMDUP_VERTICAL;
  } else if (b.nDuplex == 2) {
    bool longEdge = b.nBinding <= 3 || b.nBinding == 10 || b.nBinding == 12 || b.nBinding == 14 ||
                    ((b.nBinding == 15 || b.nBinding == 16) && b.nOrientation != 2) ||
                    (b.nBinding == 17 && b.nOrientation == 2);
    duplex = longEdge ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
  }
  (void)model;
  bool changed = record->dm.dmDuplex != duplex;
  record->dm.dmDuplex = duplex;
  return changed;
}

void UpdatePublicDevModeFields(FullDevModeLayout *record, LPCWSTR printerName, const ModelInfo *model) {
  DEVMODEW &dm = record->dm;
  const OEMDEV &b = record->oem;
  if (printerName != nullptr) {
    std::memset(dm.dmDeviceName, 0, sizeof dm.dmDeviceName);
    for (int i = 0; i < 31 && printerName[i] != u'\0' && printerName[i] != u','; ++i) dm.dmDeviceName[i] = printerName[i];
  }
  dm.dmOrientation = b.nOrientation;
  dm.dmPaperSize = b.nPaperSize;
  dm.dmPaperLength = b.sizPaper.cy;
  dm.dmPaperWidth = b.sizPaper.cx;
  dm.dmScale = 100;
  dm.dmCopies = static_cast<SHORT>(b.nCopies);
  dm.dmDefaultSource = b.nDefaultSource;
  dm.dmPrintQuality = b.nResoH;
  dm.dmColor = model && model->byDmColor == 2 ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  if (dm.dmFields & DM_DUPLEX) SetPublicDuplex(record, model);
  dm.dmYResolution = b.nResoV;
  dm.dmTTOption = DMTT_BITMAP;
  dm.dmICMMethod = DMICMMETHOD_NONE;
  dm.dmICMIntent = 2;
  dm.dmMediaType = static_cast<DWORD>(b.nMediaType);
  if (const PaperSizeItem *paper = FindModelPaper(model, b.nPaperSize)) {
    std::memset(dm.dmFormName, 0, sizeof dm.dmFormName);
    for (int i = 0; i < 31 && paper->szText[i] != u'\0'; ++i) dm.dmFormName[i] = paper->szText[i];
  }
}

}  // namespace qv::render
