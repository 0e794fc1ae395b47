// Check and merge of the job's DEVMODE.
#include "job_devmode.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "escape/block_check.h"
#include "model_hold.h"
#include "oemdev_block.h"
#include "layout_geometry.h"
#include "paper_codes.h"
#include "printer_info.h"
#include "settings_helpers.h"
#include "sibling_path.h"

namespace qv::render {
namespace {

// Builds the job's working record from the printer's stored DEVMODE and the one the application
// passes. MergeDevModeForPdev leads: it loads the printer's record or rebuilds defaults, takes
// over the application's private block if that passes its checks, and folds in the public fields
// that dmFields announces. The private block is the master copy: the merge helpers write to it,
// and the public part is derived from it afterwards. The block's checksum has to be renewed after
// its last change.
constexpr WORD kSpecVersion = 0x401;
constexpr WORD kDriverVersion = 0x100;

// The list ends at an item with an empty key, not at a count. A null list finds nothing, and of
// two items with the same id the first one wins.
template <typename Item>
const Item *FindById(const Item *list, LONG id) {
  for (const Item *it = list; it != nullptr && it->head.szKey[0] != '\0'; ++it) {
    if (it->head.nValue == id) return it;
  }
  return nullptr;
}

bool IsOrdinaryPaper(LONG id) { return PaperTableCode(id) != kUserDefinedPaper; }

LONG Clamp(LONG v, LONG lo, LONG hi) { return std::max(lo, std::min(v, hi)); }

// There are 254 tenths of a millimetre to the inch, and adding 127 rounds to the nearest pixel.
// 2100 at 600 dpi is 1260127 / 254 = 4961. The product is formed in 64 bits so that large paper
// cannot overflow it.
LONG PixelsOf(LONG tenthsMm, LONG resolution) {
  return static_cast<LONG>((static_cast<int64_t>(tenthsMm) * resolution + 127) / 254);
}

// The printer's level-2 default DEVMODE, at most the record and at most its own stated size.
bool CopyPrinterDefaultDevMode(FullDevMode *record, HANDLE printer) {
  // dm points into what info holds, so info has to live until the copy is done.
  PrinterInfo2 info(printer);
  const DEVMODEW *dm = info.get() ? info.get()->pDevMode : nullptr;
  if (dm == nullptr) return false;
  // A shorter DEVMODE leaves the rest of the record as it was, which is why MergeDevModeForPdev
  // passes in a zeroed one.
  size_t size = std::min<size_t>(kFullDevModeSize, size_t{dm->dmSize} + dm->dmDriverExtra);
  std::memcpy(record, dm, size);
  return true;
}

// The paper's size and margins from the model's paper list.
void SetPaperFromModel(OEMDEV &b, const PaperSizeItem &paper) {
  b.sizPaper = {static_cast<SHORT>(paper.nWidth), static_cast<SHORT>(paper.nLength)};
  b.rcMargin = {static_cast<SHORT>(paper.anMargin[0]), static_cast<SHORT>(paper.anMargin[1]),
                static_cast<SHORT>(paper.anMargin[2]), static_cast<SHORT>(paper.anMargin[3])};
}

using PFN_ResetSelfDMode = BOOL(WINAPI *)(void *record, HANDLE printer, LPCWSTR printerName);

// The UI driver writes a default record; without it the block's template and a default public part do.
void RebuildDefaults(FullDevMode *record, HANDLE printer, LPCWSTR printerName, const ModelInfo *model) {
  std::u16string path = ModuleSiblingPath(RenderModule(), u"QVPDRJ1C.DLL");
  HMODULE ui = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  auto reset = ui ? reinterpret_cast<PFN_ResetSelfDMode>(
                        reinterpret_cast<void *>(GetProcAddress(ui, "_UdcResetSelfDMode")))
                  : nullptr;
  // Has to run before FreeLibrary, because the function lives in that module. A missing module, a
  // missing export and a FALSE all lead to the template below.
  bool rebuilt = reset != nullptr && reset(record, printer, printerName);
  if (ui != nullptr) FreeLibrary(ui);
  if (!rebuilt) {
    // Zeros would give a job without paper or resolution: start from the block's template instead.
    std::memset(record, 0, sizeof *record);
    record->devmode.dm.dmSpecVersion = kSpecVersion;
    record->devmode.dm.dmDriverVersion = kDriverVersion;
    // This size and the extra size below are the values CheckPrivateDevMode insists on; with
    // others the rebuilt record would fail that check.
    record->devmode.dm.dmSize = sizeof(DEVMODEW);
    record->devmode.dm.dmDriverExtra = static_cast<WORD>(kDevModeDriverExtra);
    // DM_DUPLEX must be set before UpdatePublicDevModeFields runs, as that writes dmDuplex only
    // when the bit is there.
    record->devmode.dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                          DM_YRESOLUTION | DM_COLLATE | DM_MEDIATYPE | DM_DUPLEX;
    record->devmode.block = GetOEMDevTemplate();
    OEMDEV &b = record->devmode.block;
    // The paper id comes from the template just copied. If the model does not list it, the
    // template's own size and margins stay.
    if (const PaperSizeItem *paper = FindModelPaper(model, b.nPaperSize)) SetPaperFromModel(b, *paper);
    UpdatePublicDevModeFields(record, printerName, model);
  }
  // Stamped on both routes, after the last change to the block.
  record->devmode.dwCheck = kDevModeCheckDword;
  UpdateOEMDevChecksum(&record->devmode.block);
}

void MergePaperSize(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  // The same standard paper needs no work, but user-defined paper goes on even with an equal id,
  // since its dimensions may differ.
  if (dm.dmPaperSize == b.nPaperSize && dm.dmPaperSize != kUserDefinedPaper) return;
  const PaperSizeItem *paper = FindModelPaper(model, dm.dmPaperSize);
  if (paper == nullptr) return;
  b.nPaperSize = dm.dmPaperSize;
  SetPaperFromModel(b, *paper);
  // For user-defined paper the model's entry has supplied the margins; the size it set is replaced
  // below by the application's.
  if (dm.dmPaperSize != kUserDefinedPaper) return;
  LONG width = dm.dmPaperWidth;
  // Models of type 2 cap the width: with a printable width of 2970, a requested 3200 becomes 2970.
  if (model->CustomPaperType == 2 && model->nPrintableWidth > 0 && width >= model->nPrintableWidth) {
    width = model->nPrintableWidth;
  }
  b.sizPaper = {static_cast<SHORT>(width), static_cast<SHORT>(dm.dmPaperLength)};
}

void MergeCopies(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  // A model without a limit counts as one copy, which also keeps the upper bound from falling
  // below 1.
  LONG max = model->nCopiesMax > 0 ? model->nCopiesMax : 1;
  LONG copies = dm.dmCopies;
  // A count out of range is treated in two ways. With a limit of 99, a request for 150 gives 99
  // when collating and 1 when not. The block's own collate flag decides, as DM_COLLATE is merged
  // later.
  if (b.bCollate) {
    b.nCopies = static_cast<WORD>(Clamp(copies, 1, max));
  } else {
    b.nCopies = static_cast<WORD>(copies >= 1 && copies <= max ? copies : 1);
  }
}

// The user's ExcelJobCtrl switch (the model's default without one) and a spreadsheet host.
bool IsExcelJob(const OEMDEV &b, const ModelInfo *model, HANDLE printer) {
  if (!GetExcelJobCtrl(printer, model)) return false;
  const char16_t *excel = u"EXCEL.EXE";
  // The comparison ends at index 9, where the literal has its terminator: either the names differ
  // by then or the job matches, so the literal is not read past its end. Only a to z are folded to
  // capitals.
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
  // Leaves the binding alone for n-up value 6 and for those above 9.
  if (b.bNup && b.nNup >= 6 && !(b.nNup >= 7 && b.nNup <= 9)) return;
  bool landscape = b.nOrientation == 2;
  // These two n-up kinds turn the printed sheet against the page, so the edge is chosen for the
  // other orientation.
  if (nup == 1 || nup == 3) landscape = !landscape;
  struct Rule { BYTE set, keep; };
  // Each case has a pair of bindings, and either one is accepted so that a fitting choice
  // survives. For a long-edge flip in landscape the pair is 2 and 3: binding 3 stays, binding 5
  // becomes 2.
  Rule rule = !shortEdge ? (landscape ? Rule{2, 3} : Rule{0, 1}) : (landscape ? Rule{4, 5} : Rule{6, 7});
  if (b.nBinding != rule.set && b.nBinding != rule.keep) b.nBinding = rule.set;
}

// Other models: an automatic binding becomes a side or the top by the flip, the layout and the document.
void ResolveAutoBindingForDuplex(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  b.nDuplex = 2;
  // 14 is the automatic binding; one chosen explicitly is kept.
  if (b.nBinding != 14) return;
  SHORT paper = ResolveOutPaperSize(model, b.nPaperSize, b.nOutPaperSize);
  LONG position = GetAutoBindingPosition(model, paper, GetLayoutOrientation(model, b.nOrientation, b), b);
  LONG nup = b.bNup ? b.nNup : 0;
  if (b.bNup && !(nup == 1 || nup == 2 || nup == 3 || nup == 4 || nup == 5 || (nup >= 7 && nup <= 9))) return;
  // From here on 7 to 9 count as no n-up, the same reading EffectiveNupKind gives them.
  if (nup >= 7 && nup <= 9) nup = 0;
  // Starts as true for a short-edge flip. The layout flag and n-up 1 or 3 each reverse it, so both
  // together cancel out.
  bool ruleA = dm.dmDuplex == DMDUP_HORIZONTAL;
  if (b.bLayout) ruleA = !ruleA;
  if (nup == 1 || nup == 3) ruleA = !ruleA;
  bool portrait = dm.dmOrientation != DMORIENT_LANDSCAPE;
  // A short-edge flip in portrait with position 15 gives binding 17. With bLayout set as well,
  // ruleA is false, no case matches and the binding stays 14.
  if (ruleA) {
    if (portrait && position == 15) b.nBinding = 17;
    if (!portrait && position == 17) b.nBinding = 15;
  } else {
    if (portrait && position == 17) b.nBinding = 15;
    if (!portrait && position == 15) b.nBinding = 17;
  }
}

void MergeDuplex(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  bool duplex = dm.dmDuplex == DMDUP_VERTICAL || dm.dmDuplex == DMDUP_HORIZONTAL;
  // Modes 3 and 4 stay as they are, even when the application asks for simplex, because the public
  // field has no values for them.
  if (b.nDuplex == 3 || b.nDuplex == 4) return;
  b.nDuplex = duplex ? 2 : 1;
  if (!duplex) return;
  if (model->BindingEdge) {
    SetBindingEdgeForDuplex(b, dm.dmDuplex == DMDUP_HORIZONTAL);
  } else {
    ResolveAutoBindingForDuplex(b, dm, model);
  }
}

void MergeResolution(OEMDEV &b, const DEVMODEW &dm, const ModelInfo *model) {
  for (const ResolutionItem *r = model->pResolution; r != nullptr && r->head.szKey[0] != '\0'; ++r) {
    // Both directions must match an entry, otherwise the block keeps its resolution. The loop does
    // not stop at a match, so the last of several equal entries counts. A quality code such as
    // DMRES_HIGH (-4) turns into 65532 here and is not taken as a symbolic level.
    if (r->wResolutionX == static_cast<WORD>(dm.dmPrintQuality) && r->wResolutionY == dm.dmYResolution) {
      b.nResoH = static_cast<SHORT>(r->wResolutionX);
      b.nResoV = static_cast<SHORT>(r->wResolutionY);
      b.nResoHV = static_cast<SHORT>(r->wThird);
    }
  }
}

// A page larger than 32767 pixels in either direction takes the first resolution at which it fits.
void FitResolutionToPaper(OEMDEV &b, const ModelInfo *model) {
  // A length of 14000 is 33071 pixels at 600 dpi and does not fit; at 300 dpi it is 16535 and
  // does.
  auto fits = [&](LONG h, LONG v) { return PixelsOf(b.sizPaper.cx, h) <= 32767 && PixelsOf(b.sizPaper.cy, v) <= 32767; };
  if (fits(b.nResoH, b.nResoV)) return;
  for (const ResolutionItem *r = model->pResolution; r != nullptr && r->head.szKey[0] != '\0'; ++r) {
    // The order of the model's list decides, not the size of the resolution. If no entry fits, the
    // block is left unchanged.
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
  // If the model offers the page's own size as an output paper, nothing needs replacing.
  if (FindById(model->pOutPaperSize, b.nPaperSize) != nullptr) return;
  const RenderModelState *state = CurrentRenderModel();
  // The model's default paper comes first, then the state's general default, and without any state
  // 9, which is A4.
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

// Gives 0 when n-up is off and also for values 7 to 9, so callers can compare the result with 1 or
// 3 without testing the switch themselves.
int EffectiveNupKind(const OEMDEV &block) {
  if (!block.bNup || (block.nNup >= 7 && block.nNup <= 9)) return 0;
  return block.nNup;
}

LONG MarginToPixels(LONG tenthsMm, LONG resolution) {
  // Goes by way of thousandths of an inch and cuts off at the end, so it can come out a pixel
  // below PixelsOf. 43 at 600 dpi gives 169 thousandths and then 101 pixels, where PixelsOf gives
  // 102. The two are not interchangeable.
  return resolution * ((tenthsMm * 1000 + 127) / 254) / 1000;
}

bool CheckPrivateDevMode(const DEVMODEW *dm) {
  if (dm == nullptr) return false;
  // The public part first: its sizes say how much more there is to read.
  if (dm->dmSpecVersion != kSpecVersion || dm->dmSize != sizeof(DEVMODEW) || dm->dmDriverExtra != kDevModeDriverExtra) {
    return false;
  }
  std::span<const BYTE> bytes(reinterpret_cast<const BYTE *>(dm), size_t{dm->dmSize} + dm->dmDriverExtra);
  return CheckDriverDevMode(bytes, GetOEMDevTemplate(), false) == DevModeFault::None;
}

bool LoadPrinterDevMode(FullDevMode *record, HANDLE printer, LPCWSTR printerName, const ModelInfo *model) {
  bool copied = CopyPrinterDefaultDevMode(record, printer);
  // The order matters: the device settings are read only into a record that has passed its check.
  // If either step fails, the whole record is rebuilt.
  if (copied && CheckPrivateDevMode(&record->devmode.dm) &&
      ReadPrivateDevModePrinterData(printer, &record->settings)) {
    return true;
  }
  RebuildDefaults(record, printer, printerName, model);
  return true;
}

bool MergeDevModeForPdev(FullDevMode *out, const DEVMODEW *app, HANDLE printer, LPCWSTR printerName,
                         const ModelInfo *model) {
  auto scratch = std::make_unique<FullDevMode>();
  // Zeroed because the printer's default may be shorter than the record and would leave the tail
  // undefined.
  std::memset(scratch.get(), 0, sizeof *scratch);
  if (!LoadPrinterDevMode(scratch.get(), printer, printerName, model)) return false;
  if (app != nullptr) {
    // The application's block is taken only when its values are within the model's ranges as well.
    if (CheckPrivateDevMode(app) && CheckBlockRanges(reinterpret_cast<const FullDevMode *>(app)->devmode.block, model)) {
      const auto *source = reinterpret_cast<const FullDevMode *>(app);
      scratch->devmode.block = source->devmode.block;
      std::memcpy(&scratch->devmode.dwCheck, &source->devmode.dwCheck, 8);  // the check dword and the 4 bytes after it
    }
    // Runs even if the private block was refused, so an application that fills in just the public
    // fields still has its say.
    MergePublicDevModeFields(scratch.get(), app, model, printer);
  }
  // Must follow the merge, since it copies the block's final values back into the public part.
  UpdatePublicDevModeFields(scratch.get(), printerName, model);
  // The caller's record is written here for the first time; on the early return above it is left
  // untouched.
  std::memcpy(out, scratch.get(), sizeof *out);
  UpdateOEMDevChecksum(&out->devmode.block);
  return true;
}

void MergePublicDevModeFields(FullDevMode *record, const DEVMODEW *app, const ModelInfo *model, HANDLE printer) {
  // The merge helpers use the model without testing it, so a null one has to stop here.
  if (record == nullptr || app == nullptr || model == nullptr) return;
  OEMDEV &b = record->devmode.block;
  const DEVMODEW &dm = *app;
  DWORD fields = dm.dmFields;
  // Orientation and paper are merged ahead of duplex, because the binding rules read both from the
  // block.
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
  // For a spreadsheet job under this switch the application's duplex request is ignored and the
  // block's own setting stays.
  if ((fields & DM_DUPLEX) && !IsExcelJob(b, model, printer)) MergeDuplex(b, dm, model);
  if (fields & (DM_PRINTQUALITY | DM_YRESOLUTION)) MergeResolution(b, dm, model);
  // Can only switch collating on; a 0 from the application leaves the block's flag as it is.
  if ((fields & DM_COLLATE) && dm.dmCollate == 1) b.bCollate = 1;
  MergeOutputPaper(b, model);
  // Last, because it needs the final paper size and the final resolution.
  FitResolutionToPaper(b, model);
}

bool SetPublicDuplex(FullDevMode *record, const ModelInfo *model) {
  const OEMDEV &b = record->devmode.block;
  DEVMODEW &dm = record->devmode.dm;
  if (model == nullptr || !model->BindingEdge) {
    // Models without edge bindings leave both the value and the changed flag to GetDuplexMode.
    BOOL changed = FALSE;
    dm.dmDuplex = GetDuplexMode(&dm, &b, &changed);
    return changed != FALSE;
  }
  SHORT duplex = DMDUP_SIMPLEX;
  // Modes 3 and 4 have no public counterpart and are reported as a long-edge flip.
  if (b.nDuplex == 3 || b.nDuplex == 4) {
    duplex = DMDUP_VERTICAL;
  } else if (b.nDuplex == 2) {
    // Long-edge bindings; an automatic one (14) is taken as the long edge until the layout resolves it.
    bool longEdge = b.nBinding <= 3 || b.nBinding == 10 || b.nBinding == 12 || b.nBinding == 14 ||
                    ((b.nBinding == 15 || b.nBinding == 16) && b.nOrientation != 2) ||
                    (b.nBinding == 17 && b.nOrientation == 2);
    // Bindings 15 to 17 depend on the orientation: 17 is the long edge in landscape and gives
    // DMDUP_VERTICAL, while in portrait it gives DMDUP_HORIZONTAL.
    duplex = longEdge ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
  }
  // Compared before the assignment, or the result would be false each time.
  bool changed = dm.dmDuplex != duplex;
  dm.dmDuplex = duplex;
  return changed;
}

void UpdatePublicDevModeFields(FullDevMode *record, LPCWSTR printerName, const ModelInfo *model) {
  DEVMODEW &dm = record->devmode.dm;
  const OEMDEV &b = record->devmode.block;
  if (printerName != nullptr) {
    std::memset(dm.dmDeviceName, 0, sizeof dm.dmDeviceName);
    // Copies at most 31 characters, so the last place keeps the terminator from the memset. The
    // name ends at a comma: "Office,Job" gives "Office".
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
  // Without a model the job counts as colour.
  dm.dmColor = model && model->byDmColor == 2 ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  if (dm.dmFields & DM_DUPLEX) SetPublicDuplex(record, model);
  dm.dmYResolution = b.nResoV;
  dm.dmTTOption = DMTT_BITMAP;
  dm.dmICMMethod = DMICMMETHOD_NONE;
  dm.dmICMIntent = 2;
  dm.dmMediaType = static_cast<DWORD>(b.nMediaType);
  // If the model does not list the paper, the form name already in the record stays.
  if (const PaperSizeItem *paper = FindModelPaper(model, b.nPaperSize)) {
    std::memset(dm.dmFormName, 0, sizeof dm.dmFormName);
    for (int i = 0; i < 31 && paper->szText[i] != u'\0'; ++i) dm.dmFormName[i] = paper->szText[i];
  }
}

}  // namespace qv::render
