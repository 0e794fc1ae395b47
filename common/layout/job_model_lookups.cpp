/*
 * Answers layout questions from the model record and the settings block. The capability tests all
 * go through ModelCapabilityValue, and the duplex tests run one shared check over a rule table
 * chosen by the model. The paper lookups build on each other: GetJobPaperEntry and GetJobPaperSize
 * first try GetOutputPaperEntry, which rests on GetPaperEntry, and fall back to the document's or
 * the chosen output paper. Callers must look at the return value, since cleared outputs such as
 * index 0 can also be real answers.
 */
#include "job_model_lookups.h"

#include <algorithm>
#include <array>

#include "tray_table.h"

namespace {

// ---- Capabilities ----

bool Capable(const ModelInfo *model, DWORD type) { return ModelCapabilityValue(model, type) == 1; }

// ---- Duplex rules ----

struct DuplexRule {
  std::array<uint16_t, 15> refused_papers;  // unused slots repeat a listed code
  uint16_t min_length, max_length;          // max 0: no upper bound
  // A width equal to min_width_exclusive is refused, one equal to min_width passes. A max_width of
  // 0 sets no upper bound.
  uint16_t min_width_exclusive, min_width, max_width;
  std::array<uint16_t, 8> refused_media;
};

// Needs a length of at least 257.0 mm and a width of at least 182.0 mm, with no upper limits. A
// 210.0 by 297.0 mm sheet passes on size; one 210.0 mm long does not.
constexpr DuplexRule kDefaultRule = {
    {6, 11, 20, 27, 28, 31, 37, 43, 73, 74, 82, 91, 267, 272, 275}, 2570, 0, 0, 1820, 0,
    {265, 268, 269, 270, 271, 273, 275, 277}};
// The one rule with upper limits: length 148.0 to 457.2 mm, width above 139.6 and up to 311.2 mm.
// A width of 1396 fails and 1397 passes.
constexpr DuplexRule kType3Rule = {
    {20, 27, 28, 31, 37, 43, 70, 73, 74, 82, 88, 91, 267, 275, 283}, 1480, 4572, 1396, 0, 3112,
    {265, 268, 269, 270, 271, 277, 278, 279}};
// Differs from the default rule in its shorter minimum length, 254.0 mm, and in its refused codes.
constexpr DuplexRule kType4Rule = {
    {6, 11, 20, 27, 28, 31, 37, 43, 73, 74, 82, 91, 267, 275, 275}, 2540, 0, 0, 1820, 0,
    {265, 268, 269, 270, 271, 277, 282, 282}};

BOOL PassesDuplexRule(const DuplexRule &rule, const PageSettingsHead &page) {
  // Code, width and length are taken together from the document or from the output fields, so the
  // list test and the size tests judge the same sheet.
  bool as_document = page.nOutPaperSize == kOutSameAsPaper || page.nOutPaperSize == kOutSameAsPaper2;
  uint16_t code = as_document ? page.nPaperSize : page.nOutPaperSize;
  uint16_t width = as_document ? page.nPaperWidth : page.nOutPaperWidth;
  uint16_t length = as_document ? page.nPaperLength : page.nOutPaperLength;
  auto listed = [](const auto &list, uint16_t v) { return std::find(list.begin(), list.end(), v) != list.end(); };
  if (listed(rule.refused_papers, code) || listed(rule.refused_media, page.nMediaType)) return FALSE;
  if (length < rule.min_length || (rule.max_length != 0 && length > rule.max_length)) return FALSE;
  // With an exclusive minimum of 0 the second test still refuses a width of 0.
  if (width < rule.min_width || width <= rule.min_width_exclusive) return FALSE;
  if (rule.max_width != 0 && width > rule.max_width) return FALSE;
  return TRUE;
}

// ---- Papers ----

// The user-defined paper and the custom and server papers that stand for it.
bool IsUserDefinedPaper(LONG code) { return code == kUserDefinedPaper || IsHeldPaperCode(code); }

template <typename T>
void Clear(T *out) {
  if (out != nullptr) *out = T{};
}

void ClearPaperOutputs(const char **name, SHORT *id, PaperGeometry *geometry, const char **command) {
  if (name != nullptr) *name = nullptr;
  if (command != nullptr) *command = nullptr;
  Clear(id);
  Clear(geometry);
}

// ---- Trays ----

template <typename Item>
BOOL FindValueIndex(const Item *list, LONG value, int *index) {
  if (index != nullptr) *index = 0;
  if (list == nullptr) return FALSE;
  // The table ends at a row with an empty key, and the first row with the value wins. A table
  // without that end row would be read past its end.
  for (int i = 0; list[i].head.szKey[0] != '\0'; ++i) {
    if (list[i].head.nValue == value) {
      if (index != nullptr) *index = i;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

LONG ModelCapabilityValue(const ModelInfo *model, DWORD type) {
  // The position in this list is the type number that callers pass, so a new switch belongs at the
  // end; inserting one would shift the numbers used below.
  LONG ModelInfo::*const kSwitches[] = {
      &ModelInfo::BookletPrint, &ModelInfo::ImageShiftPrint, &ModelInfo::FCoverPrint,
      &ModelInfo::BCoverPrint, &ModelInfo::OHPPrint, &ModelInfo::SeparatePagePrintByDriver,
      &ModelInfo::AccountTrackSetting, &ModelInfo::MultiDepartmentMng, &ModelInfo::SeparatePagePrint,
  };
  DWORD kind = type & 0xFF;
  // Tested before the model is looked at, so an unlisted type answers 1 even with a null model,
  // while a listed type then answers 0.
  if (kind >= std::size(kSwitches)) return 1;
  return model != nullptr ? model->*kSwitches[kind] : 0;
}


BOOL IsDriverBooklet(const ModelInfo *model, const OEMDEV &block) {
  // Type 0 is BookletPrint. A booklet setting on a model without it is not the driver's work, and
  // GetAutoBindingPosition treats that same case as a booklet made by the device.
  return (block.nDuplex == 3 || block.nDuplex == 4) && Capable(model, 0);
}

BOOL IsDriverRelayout(const ModelInfo *model, const OEMDEV &block) {
  // Any N-up kind other than 0 counts, whatever the model can do; only the booklet half depends on
  // a capability.
  return NupLayoutKind(block) != 0 || IsDriverBooklet(model, block);
}

BOOL IsDriverFrontCover(const ModelInfo *model, const OEMDEV &block) { return block.bFrontCover && Capable(model, 2); }
BOOL IsDriverBackCover(const ModelInfo *model, const OEMDEV &block) { return block.bBackCover && Capable(model, 3); }
BOOL IsDriverOhpInterleave(const ModelInfo *model, const OEMDEV &block) { return block.bOHP && Capable(model, 4); }
BOOL IsSeparatorPageOn(const ModelInfo *model, const OEMDEV &block) {
  // Type 8 is SeparatePagePrint, not SeparatePagePrintByDriver, which is type 5.
  return Capable(model, 8) && block.CoverPrinter.bSeparator;
}

BOOL IsDuplexPaperAllowed(const ModelInfo *model, const PageSettingsHead &page) {
  // A null model reads as 0 and so gets the default rule. Types 2, 6 and 7 accept the page without
  // looking at its paper or media.
  switch (model != nullptr ? model->Dlg_ColorSetting : 0) {
    case 2:
    case 6:
    case 7:
      return TRUE;
    case 3:
      return DuplexPaperRuleType3(page);
    case 4:
      return DuplexPaperRuleType4(page);
    default:
      return DuplexPaperRuleDefault(page);
  }
}

BOOL DuplexPaperRuleDefault(const PageSettingsHead &page) { return PassesDuplexRule(kDefaultRule, page); }
BOOL DuplexPaperRuleType3(const PageSettingsHead &page) { return PassesDuplexRule(kType3Rule, page); }
BOOL DuplexPaperRuleType4(const PageSettingsHead &page) { return PassesDuplexRule(kType4Rule, page); }

LONG ResolveAutoBindingPosition(const ModelInfo *model, SHORT paper, SHORT orientation, const OEMDEV &block) {
  // Orientation 1 becomes 2, and any other value becomes 1.
  if (block.bLayout) orientation = orientation == 1 ? 2 : 1;
  return GetAutoBindingPosition(model, paper, orientation, block);
}

BOOL PaperAllowsPrintPosition(const ModelInfo *model, SHORT paper, SHORT out_paper) {
  SHORT code = ResolveOutPaperSize(model, paper, out_paper);
  // User-defined papers are allowed before the table is searched. Below, a paper without a row is
  // allowed too, so only a row whose second pair value is 0 refuses.
  if (IsUserDefinedPaper(code)) return TRUE;
  const PaperSizeItem *row = FindPaperEntry(model, code);
  return row == nullptr || row->anPair[1] != 0;
}

BOOL GetPaperEntry(const ModelInfo *model, SHORT paper, BOOL use_output_size, const OEMDEV &block,
                   const char **name, SHORT *id, PaperGeometry *geometry, const char **command) {
  ClearPaperOutputs(name, id, geometry, command);
  if (IsUserDefinedPaper(paper)) {
    // Every user-defined code shares the one kUserDefinedPaper row for name, id and area; only the
    // size comes from the block. The command is not set in this branch and stays null.
    const PaperSizeItem *row = FindPaperEntry(model, kUserDefinedPaper);
    if (row == nullptr) return FALSE;
    const OEMDevSize16 &size = use_output_size ? block.sizOutPaper : block.sizPaper;
    if (name != nullptr) *name = row->head.szKey;
    if (id != nullptr) *id = static_cast<SHORT>(row->head.nValue);
    if (geometry != nullptr) {
      TakeRowArea(*row, *geometry);
      // The entry is half the sheet, turned: a block size of 2970 by 4200 gives a width of 2100
      // and a length of 2970. An odd cy loses its last tenth in the division.
      geometry->nWidth = size.cy / 2;
      geometry->nLength = size.cx;
    }
    return TRUE;
  }
  const PaperSizeItem *row = FindPaperEntry(model, paper);
  // Ordinary papers answer from the row's extra columns, not from its own name and size, so a row
  // without a complete set counts as not found.
  if (row == nullptr || !row->bExtraComplete) return FALSE;
  if (name != nullptr) *name = row->szExtraName;
  if (id != nullptr) *id = static_cast<SHORT>(row->anExtraValues[0]);
  if (geometry != nullptr) {
    TakeRowArea(*row, *geometry);
    geometry->nWidth = row->anExtraValues[1];
    geometry->nLength = row->anExtraValues[2];
  }
  if (command != nullptr) *command = row->szExtraText;
  return TRUE;
}

BOOL GetOutputPaperEntry(const ModelInfo *model, const OEMDEV &block, const char **name, SHORT *id,
                         PaperGeometry *geometry, const char **command) {
  ClearPaperOutputs(name, id, geometry, command);
  // Without this layout condition there is no separate output entry, and callers fall back to the
  // plain paper.
  if (!LayoutDefinesOutputPaper(model, block)) return FALSE;
  SHORT code = ResolveOutPaperSize(model, block.nPaperSize, block.nOutPaperSize);
  // A user-defined code takes its size from sizPaper when the output follows the document, and
  // from sizOutPaper otherwise.
  return GetPaperEntry(model, code, !IsOutputFromDocument(block.nOutPaperSize), block, name, id, geometry,
                       command);
}

BOOL GetJobPaperSize(const ModelInfo *model, const OEMDEV &block, PaperSize32 *size, PaperMargins *margins) {
  Clear(size);
  Clear(margins);
  auto give = [&](LONG cx, LONG cy, LONG l, LONG t, LONG r, LONG b) {
    if (size != nullptr) *size = {cx, cy};
    if (margins != nullptr) *margins = {l, t, r, b};
  };
  SHORT out = block.nOutPaperSize;
  PaperGeometry g{};
  // The double-size choice skips the layout's own entry and is settled by the tests below.
  bool output_entry = out != kOutDoubleSize && GetOutputPaperEntry(model, block, nullptr, nullptr, &g, nullptr);
  if (output_entry) {
    give(g.nWidth, g.nLength, g.nLeft, g.nTop, g.nRight, g.nBottom);
    return TRUE;
  }
  if (IsOutputFromDocument(out)) {
    give(block.sizPaper.cx, block.sizPaper.cy, block.rcMargin.left, block.rcMargin.top, block.rcMargin.right,
         block.rcMargin.bottom);
    return TRUE;
  }
  if (IsUserDefinedPaper(out)) {
    // Held codes keep their size in sizOutPaper, while the plain user-defined paper has a separate
    // field. The size is given before the row is looked up, so it is filled even when a missing
    // row returns FALSE; the margins then stay zero.
    const OEMDevSize16 &s = IsHeldPaperCode(out) ? block.sizOutPaper : block.sizOutUserDefPaperMM;
    if (size != nullptr) *size = {s.cx, s.cy};
    const PaperSizeItem *row = FindPaperEntry(model, kUserDefinedPaper);
    if (row == nullptr) return FALSE;
    if (margins != nullptr) *margins = {row->anMargin[0], row->anMargin[1], row->anMargin[2], row->anMargin[3]};
    return TRUE;
  }
  const PaperSizeItem *row = FindPaperEntry(model, out);
  if (row == nullptr) return FALSE;
  give(row->nWidth, row->nLength, row->anMargin[0], row->anMargin[1], row->anMargin[2], row->anMargin[3]);
  return TRUE;
}

BOOL GetJobPaperEntry(const ModelInfo *model, const OEMDEV &block, const char **name, SHORT *id,
                      PaperGeometry *geometry, const char **command) {
  if (block.nOutPaperSize != kOutDoubleSize && GetOutputPaperEntry(model, block, name, id, geometry, command)) {
    return TRUE;
  }
  // Needed because the double-size case never reaches GetOutputPaperEntry, which would have
  // cleared the outputs.
  ClearPaperOutputs(name, id, geometry, command);
  // The id handed back is this table code, unlike the output entry's id, which comes from the row
  // itself.
  SHORT code = static_cast<SHORT>(
      PaperTableCode(IsOutputFromDocument(block.nOutPaperSize) ? block.nPaperSize : block.nOutPaperSize));
  const PaperSizeItem *row = FindPaperEntry(model, code);
  if (row == nullptr) return FALSE;
  if (name != nullptr) *name = row->head.szKey;
  if (id != nullptr) *id = code;
  if (command != nullptr) *command = row->szCommand;
  if (geometry != nullptr) {
    PaperSize32 size{};
    PaperMargins margins{};
    // Name, id and command are already set if this fails, so they count only when the result is
    // TRUE. A caller that passes no geometry does not meet this failure.
    if (!GetJobPaperSize(model, block, &size, &margins)) return FALSE;
    // The size and margins are written after the row's area, so the job's own figures are the ones
    // that remain.
    TakeRowArea(*row, *geometry);
    geometry->nWidth = size.cx;
    geometry->nLength = size.cy;
    geometry->nLeft = margins.left;
    geometry->nTop = margins.top;
    geometry->nRight = margins.right;
    geometry->nBottom = margins.bottom;
  }
  return TRUE;
}

BOOL IsOutputAsDocumentPaper(const ModelInfo *model, const OEMDEV &block) {
  SHORT out = block.nOutPaperSize;
  if (out == kOutDoubleSize) return TRUE;
  if (out == kOutSameAsPaper || out == kOutSameAsPaper2) {
    // Called with no outputs, purely as a yes or no question: "same as paper" stops being the
    // document's paper once the layout supplies an entry of its own.
    return !GetOutputPaperEntry(model, block, nullptr, nullptr, nullptr, nullptr);
  }
  return FALSE;
}

BOOL FindMediaTypeIndex(const ModelInfo *model, const OEMDEV &block, int *index) {
  if (index != nullptr) *index = 0;
  if (model == nullptr) return FALSE;
  LONG media = block.nMediaType;
  // On these models the media type comes from the record of the block's selected tray, and the
  // block's general nMediaType is ignored. A tray without a record gives FALSE and index 0.
  if (model->MediaTypeDetail) {
    const OEMDevPaperType *entry = TrayMediaRecord(block.nDefaultSource, block);
    if (entry == nullptr) return FALSE;
    media = entry->nPaperType2;
  }
  return FindValueIndex(model->pMediaType, media, index);
}

BOOL FindResolutionIndex(const ModelInfo *model, const OEMDEV &block, int *index) {
  // A null model passes a null list, which FindValueIndex answers with FALSE and index 0.
  return FindValueIndex(model != nullptr ? model->pResolution : nullptr, block.byResolution, index);
}
