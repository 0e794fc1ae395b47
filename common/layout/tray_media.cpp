// Media settings per input tray: the automatic tray keeps its own record (used only on models with detailed
// media types), every other tray the first of the ten per-tray records that names its code.
#include "layout_geometry.h"

const OEMDevPaperType *FindTrayInfo(SHORT tray, const OEMDEV &block) {
  if (tray == kAutoTray) return nullptr;
  for (const OEMDevPaperType &entry : block.PTInfoEach)
    if (entry.nValue == tray) return &entry;
  return nullptr;
}

SHORT GetTrayMediaType(const ModelInfo *model, SHORT tray, const OEMDEV &block) {
  if (tray == kSelectedTray) tray = block.nDefaultSource;
  if (tray == kAutoTray) return model && model->MediaTypeDetail ? block.PTInfoAuto.nPaperType2 : block.nMediaType;
  const OEMDevPaperType *entry = FindTrayInfo(tray, block);
  return entry ? entry->nPaperType2 : 0;
}

LONG GetTrayInfoIndex(const ModelInfo *, SHORT tray, const OEMDEV &block) {
  const OEMDevPaperType *entry = FindTrayInfo(tray, block);
  return entry ? static_cast<LONG>(entry - block.PTInfoEach) : kNoTrayInfo;
}
