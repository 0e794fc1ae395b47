// Media settings per input tray: the automatic tray keeps its own record (used only on models with detailed
// media types), every other tray the first of the ten per-tray records that names its code.
#include "layout_geometry.h"
#include "tray_table.h"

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

// The tray's PTInfo entry by the media-member rule: 0x7FFF is the selected tray, the automatic tray (the first
// row of the tray table) always takes PTInfoAuto, another tray its first PTInfoEach entry; null when it has none.
const OEMDevPaperType *TrayMediaRecord(SHORT tray, const OEMDEV &block) {
  if (tray == kSelectedTray) tray = block.nDefaultSource;
  if (tray == TrayTable()[0].nValue) return &block.PTInfoAuto;
  for (const OEMDevPaperType &entry : block.PTInfoEach) {
    if (entry.nValue == tray) return &entry;
  }
  return nullptr;
}

SHORT GetTrayMediaWeight(const ModelInfo *, SHORT tray, const OEMDEV &block) {
  const OEMDevPaperType *entry = TrayMediaRecord(tray, block);
  return entry != nullptr ? entry->nPaperWeight : 0;
}

SHORT GetTrayMediaColor(const ModelInfo *, SHORT tray, const OEMDEV &block) {
  const OEMDevPaperType *entry = TrayMediaRecord(tray, block);
  return entry != nullptr ? entry->nPaperColor : 0;
}

BYTE GetTrayMediaPrePunched(const ModelInfo *, SHORT tray, const OEMDEV &block) {
  const OEMDevPaperType *entry = TrayMediaRecord(tray, block);
  return entry != nullptr ? entry->nPaperPrePunched : 0;
}
