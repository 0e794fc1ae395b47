/*
 * Works out how a sheet is turned and bound from the model record and a settings block.
 * GetBindingPosition resolves the output paper, asks GetLayoutOrientation for the sheet and hands
 * both to GetAutoBindingPosition, while IsBindingOnSide judges that result against the same sheet
 * orientation. Paper codes pass through ModelPaperCode before the binding lookup, so custom sizes
 * share one model row. The tray functions are separate and use only the tray entries and media
 * fields.
 */
#include "layout_rules.h"

#include "model_text.h"

bool IsCustomOrServerPaper(SHORT code) {
  return (static_cast<WORD>(code) & 0x1000) != 0 || (code >= 512 && code <= 522);
}

bool IsUserDefinedPaper(SHORT code) { return code == kUserDefinedPaper || IsCustomOrServerPaper(code); }

SHORT ModelPaperCode(SHORT code) { return IsCustomOrServerPaper(code) ? kUserDefinedPaper : code; }

const PaperSizeItem *FindPaperEntry(const ModelInfo *model, SHORT id) {
  if (model == nullptr || model->pPaperSize == nullptr) return nullptr;
  for (const PaperSizeItem *row = model->pPaperSize; row->head.szKey[0] != '\0'; ++row) {
    if (row->head.nValue == id) return row;
  }
  return nullptr;
}

// Searches in reverse, from a paper to the row that names it as its extra paper. User-defined
// codes return early because they have no key of their own to compare.
SHORT MapOutputPaperId(const ModelInfo *model, SHORT code) {
  if (IsUserDefinedPaper(code)) return code;
  const PaperSizeItem *own = FindPaperEntry(model, code);
  if (own == nullptr) return 0;
  // Finding `own` has already shown that the model and its paper list are not null.
  for (const PaperSizeItem *row = model->pPaperSize; row->head.szKey[0] != '\0'; ++row) {
    if (row->bExtraComplete && KeyEquals(row->szExtraName, own->head.szKey)) return static_cast<SHORT>(row->head.nValue);
  }
  return 0;
}

SHORT ResolveOutPaperSize(const ModelInfo *model, SHORT paper, SHORT out_paper) {
  if (out_paper == kOutputAsDocument || out_paper == kOutputAsDocument2) return paper;
  if (out_paper == kOutputMapped) {
    SHORT mapped = MapOutputPaperId(model, paper);
    // A paper without a mapping is printed at its own size, so the 0 is not passed on as a paper
    // code.
    return mapped != 0 ? mapped : paper;
  }
  return out_paper;
}

int LayoutNupKind(const OEMDEV &block) {
  if (!block.bNup) return 0;
  return block.nNup >= 7 && block.nNup <= 9 ? 0 : block.nNup;
}

namespace {

bool IsBookletDuplex(const OEMDEV &block) { return block.nDuplex == 3 || block.nDuplex == 4; }

}  // namespace

SHORT GetLayoutOrientation(const ModelInfo *model, SHORT orientation, const OEMDEV &block) {
  bool portrait = orientation == 1;
  // When the model's BookletPrint is set, the sheet is simply turned, and N-up and bLayout are not
  // consulted.
  if (IsBookletDuplex(block) && model != nullptr && model->BookletPrint) return portrait ? 2 : 1;
  SHORT sheet = 0;
  switch (LayoutNupKind(block)) {
    case 1:
    case 3:
      sheet = portrait ? 2 : 1;
      break;
    case 0:
    case 2:
    case 4:
    case 5:
      sheet = portrait ? 1 : 2;
      break;
    default:
      // Kinds such as 6 leave the orientation as it is and also bypass the bLayout turn below.
      return static_cast<SHORT>(orientation & 0xFF);
  }
  // LayoutNupKind has already folded posters into 0, so the raw block is tested again. Portrait
  // with kind 2 and bLayout goes from 1 to 2, while poster kind 8 stays at 1.
  bool poster = block.bNup && block.nNup >= 7 && block.nNup <= 9;
  if (!poster && block.bLayout) return sheet == 1 ? 2 : 1;
  return sheet;
}

LONG GetAutoBindingPosition(const ModelInfo *model, SHORT paper, SHORT sheet_orientation, const OEMDEV &block) {
  bool portrait = sheet_orientation == 1;
  // A booklet the model's BookletPrint does not cover is bound by orientation alone, whatever the
  // paper.
  if (IsBookletDuplex(block) && (model == nullptr || !model->BookletPrint)) return portrait ? 15 : 17;
  const PaperSizeItem *row = FindPaperEntry(model, ModelPaperCode(paper));
  if (row == nullptr) return 15;
  bool short_edge = row->anPair[0] != 0;
  // Portrait with a nonzero anPair[0], or landscape with a zero one, gives 17; the two mixed cases
  // give 15.
  return portrait == short_edge ? 17 : 15;
}

LONG GetBindingPosition(const ModelInfo *model, SHORT orientation, const OEMDEV &block) {
  // 14 is the automatic choice; any other position is returned untouched, without looking at paper
  // or layout.
  if (block.nBinding != 14) return block.nBinding;
  SHORT paper = ResolveOutPaperSize(model, block.nPaperSize, block.nOutPaperSize);
  return GetAutoBindingPosition(model, paper, GetLayoutOrientation(model, orientation, block), block);
}

BOOL IsBindingOnSide(const ModelInfo *model, SHORT orientation, const OEMDEV &block) {
  bool portrait_sheet = GetLayoutOrientation(model, orientation, block) == 1;
  switch (GetBindingPosition(model, orientation, block)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 10:
    case 12:
      return TRUE;
    // 15 to 17 name an edge of the sheet, so whether that is a side depends on how the sheet is
    // turned: 15 counts on a portrait sheet, 17 on a landscape one.
    case 15:
    case 16:
      return portrait_sheet;
    case 17:
      return !portrait_sheet;
    default:
      return FALSE;
  }
}

SHORT GetTrayMediaType(const ModelInfo *model, SHORT tray, const OEMDEV &block) {
  // Must come before the automatic test, because nDefaultSource may itself be the automatic tray.
  if (tray == kSelectedTray) tray = block.nDefaultSource;
  if (tray == kAutoTray) return model != nullptr && model->MediaTypeDetail ? block.PTInfoAuto.nPaperType2 : block.nMediaType;
  int index = GetTrayInfoIndex(model, tray, block);
  // Index 10 lies past the last entry and means that the tray was not found, so it must not be
  // used on PTInfoEach.
  return index < 10 ? block.PTInfoEach[index].nPaperType2 : 0;
}

// The first matching entry wins. As 10 covers both the automatic and an unknown tray, a caller
// that must tell them apart tests for kAutoTray first, as GetTrayMediaType does.
int GetTrayInfoIndex(const ModelInfo *, SHORT tray, const OEMDEV &block) {
  if (tray == kAutoTray) return 10;
  for (int i = 0; i < 10; ++i) {
    if (block.PTInfoEach[i].nValue == tray) return i;
  }
  return 10;
}
