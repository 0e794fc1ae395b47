// BuildModelInfo: the readers in their fixed order (the second switch scan after the first, the per-tray
// media after the input trays, the tray table completed before any tray default is looked up), then the
// ranges the record keeps itself. FreeModelInfo releases every list it made.
#include <cstdlib>
#include <new>

#include "model_generation.h"
#include "model_info.h"
#include "tray_table.h"

namespace {

constexpr LONG kDateTimeMaximum = 99999;
constexpr LONG kShortDateTimeMaximum = 9999;  // the TYPE2 date/time page takes four digits

// NumberLimits is filled maximum first, the reverse of how a range is usually spoken: {100, 1}
// means from 1 up to 100.
NumberLimits ReadLimits(VmdFile *file, LPCSTR section) {
  SectionRange r;
  VmdReadSectionRange(file, section, &r);
  return {r.nMaximum, r.nMinimum};
}

void LoadRanges(VmdFile *file, ModelInfo &info) {
  info.density = ReadLimits(file, "Dnst_Density");
  info.brightness = ReadLimits(file, "ColAdj_Brightness");
  info.contrast = ReadLimits(file, "ColAdj_Contrast");
}

void LoadZoom(VmdFile *file, ModelInfo &info) {
  info.zoom = ReadLimits(file, "Zoom");
  // Each bound gets its default on its own, so a section that yields 200 and 0 ends as 200 and 25.
  // Negative bounds count as not given.
  if (info.zoom.nMaximum <= 0) info.zoom.nMaximum = 400;
  if (info.zoom.nMinimum <= 0) info.zoom.nMinimum = 25;
}

// Depends on DateTimePage_DlgType, which is zero after the calloc in BuildModelInfo until a reader
// sets it. Called before the readers, it would pick the five-digit limits for every model.
void SetDialogLimits(ModelInfo &info) {
  info.dialogLimits[0] = {kDateTimeMaximum, 1};
  info.dialogLimits[1] = {kDateTimeMaximum, 1};
  info.dialogLimits[2] = {100, 1};
  if (info.DateTimePage_DlgType == 2) {
    info.dialogLimits[0] = {kShortDateTimeMaximum, 1};
    info.dialogLimits[1] = {kShortDateTimeMaximum, 1};
  }
}

// Sized by kTrayFeatureCount: an extra name fails to compile, but a missing one would leave a null
// pointer that the loop in BuildModelInfo passes on as a section name.
constexpr const char *kTrayFeatureSections[kTrayFeatureCount] = {
    "FCoverTray", "BCoverTray", "SeparatePageTray", "OHPIntTray", "PIFrontCover", "PIBackCover",
    "PerPageListPaperSrc"};

}  // namespace

ModelInfo *BuildModelInfo(VmdFile *file) { return BuildModelInfo(file, ModelGeneration::k2016); }

ModelInfo *BuildModelInfo(VmdFile *file, ModelGeneration generation) {
  // Zeroed memory makes every list pointer null and every count 0, so a list that no reader fills
  // can still be handed to FreeModelInfo. No constructor runs, and the release must be std::free.
  auto *info = static_cast<ModelInfo *>(std::calloc(1, sizeof(ModelInfo)));
  if (!info) return nullptr;
  VmdLoadFeatureSetting(file, info);
  // The only reader that is given the generation; the one-argument overload chooses k2016 for it.
  VmdLoadFeatureSetting2(file, info, generation);
  VmdLoadMyTabSetting(file, info);
  VmdLoadCopies(file, info);
  VmdLoadUserPaper(file, info);
  VmdLoadNumberingStart(file, info);
  VmdLoadNumberingDensity(file, info);
  VmdLoadDevInfo(file, info);
  VmdLoadMachineInfo(file, info);
  VmdLoadPaperSizeFigure(file, info);
  VmdLoadPaperSize(file, info);
  VmdLoadOutPaperSize(file, info);
  VmdLoadMediaType(file, info);
  VmdLoadInTray(file, info);
  // Takes no record, so what it loads is not kept in info and FreeModelInfo does not release it.
  VmdLoadAllInTrayOptions(file);
  VmdLoadTrayMediaTypes(file, info);
  VmdLoadOutputTray(file, info);
  VmdLoadMediaWeight(file, info);
  VmdLoadMediaColor(file, info);
  VmdLoadResolutions(file, info);
  VmdLoadCountry(file, info);
  VmdLoadCombination(file, info);
  VmdLoadFolding(file, info);
  VmdLoadHolePunch(file, info);
  VmdLoadOutputOrder(file, info);
  VmdLoadPerPageListPrintType(file, info);
  VmdLoadMediaPrePunched(file, info);
  VmdLoadStaple(file, info);
  VmdLoadPerPageListStaple(file, info);
  VmdLoadOutputMethod(file, info);
  VmdLoadJobRetention(file, info);
  VmdLoadOvlFormLocation(file, info);
  VmdLoadProfLocation(file, info);
  for (const char *feature : kTrayFeatureSections) VmdLoadOptionList(file, info, feature);
  VmdLoadTabPaperSize(file, info);
  VmdLoadCollate(file, info);
  VmdLoadOHPInterleave(file, info);
  VmdLoadPaperArrangement(file, info);
  VmdLoadSmoothing(file, info);
  VmdLoadThinning(file, info);
  LoadRanges(file, *info);
  VmdLoadBindingEdge(file, info);
  LoadZoom(file, *info);
  VmdLoadDoubleSides(file, info);
  VmdLoadSelectColor(file, info);
  SetDialogLimits(*info);
  return info;
}

// The record owns its lists, so a pointer copied out of it dangles after this call. A list added
// to ModelInfo must be added here too, or it leaks.
void FreeModelInfo(ModelInfo *info) {
  if (!info) return;
  void *lists[] = {info->pPaperSize, info->pOutPaperSize, info->pMediaType, info->pInTray, info->pOutputTray,
                   info->pMediaWeight, info->pMediaColor, info->pResolution, info->pCombination, info->pFolding,
                   info->pHolePunch, info->pOutputOrder, info->pPerPageListPrintType, info->pMediaPrePunched,
                   info->pStaple, info->pPerPageListStaple, info->pOutputMethod, info->pJobRetention,
                   info->pOvlFormLocation, info->pProfLocation, info->pTabPaperSize, info->pCollate,
                   info->pOHPInterleave, info->pPaperArrangement, info->pTrayMedia, info->pNumberingDensity,
                   info->pSmoothing, info->pThinning, info->pBindingEdgeMfp, info->pDoubleSides, info->pSelectColor};
  // std::free ignores null, so lists that were never filled need no test.
  for (void *list : lists) std::free(list);
  for (OptionItem *list : info->apTrayFeature) std::free(list);
  // Each machine row owns its pPairs, so these go before the array that holds them. The pointer
  // test in the loop condition covers a count without an array.
  for (LONG i = 0; info->pMachineInfo && i < info->nMachineInfoCount; ++i) std::free(info->pMachineInfo[i].pPairs);
  std::free(info->pMachineInfo);
  std::free(info);
}
