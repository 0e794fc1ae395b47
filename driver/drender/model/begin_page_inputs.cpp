/*
 * Collects a page's answers from the model tables and the job's settings block.
 * ResolveBeginPageInputs first settles the page's paper, then lays the page over a copy of the
 * block and puts the job lookups to that copy, so the caller's block stays as it was. The order
 * matters: a paper changed after the copy was filled would be missed by those lookups.
 * PageSettingsFromBlock goes the other way and draws a page's settings from a block.
 */
#include "model/begin_page_inputs.h"

namespace qv::render {

namespace {

constexpr uint16_t kFirstTray = 257;  // "InTray1"; PTInfoEach entry k belongs to tray 257 + k
constexpr uint16_t kLastTray = 266;

// The row with an empty key ends the list. Without a model or a list the paper counts as missing.
bool InOutputSizeList(const ModelInfo *model, uint16_t paper) {
  if (model == nullptr || model->pOutPaperSize == nullptr) return false;
  for (const OutPaperSizeItem *row = model->pOutPaperSize; row->head.szKey[0] != '\0'; ++row) {
    if (row->head.nValue == paper) return true;
  }
  return false;
}

// An output that follows a document paper missing from the model's output sizes prints on the model's
// default input paper.
void UseDefaultPaperWhereNeeded(const RenderModelState &state, PageSettingsHead &page) {
  if (page.nOutPaperSize != static_cast<uint16_t>(kOutSameAsPaper2)) return;
  if (IsHeldPaperCode(static_cast<SHORT>(page.nPaperSize))) return;
  // With a negative default id the page keeps its paper.
  if (InOutputSizeList(state.model, page.nPaperSize) || state.model_default_paper_id < 0) return;
  page.nPaperSize = static_cast<uint16_t>(state.model_default_paper_id);
  if (const PaperSizeItem *row = FindPaperEntry(state.model, state.model_default_paper_id)) {
    page.nPaperWidth = static_cast<uint16_t>(row->nWidth);
    page.nPaperLength = static_cast<uint16_t>(row->nLength);
  }
}

// The casts to SHORT undo those to uint16_t in PageSettingsFromBlock: a code of -1 travels as
// 0xFFFF and lands as -1 again.
void ApplyPage(OEMDEV &block, const BeginPageSettings &page) {
  block.nPaperSize = static_cast<SHORT>(page.paper.nPaperSize);
  block.sizPaper = {static_cast<SHORT>(page.paper.nPaperWidth), static_cast<SHORT>(page.paper.nPaperLength)};
  block.nOutPaperSize = static_cast<SHORT>(page.paper.nOutPaperSize);
  block.sizOutPaper = {static_cast<SHORT>(page.paper.nOutPaperWidth), static_cast<SHORT>(page.paper.nOutPaperLength)};
  block.nMediaType = static_cast<SHORT>(page.paper.nMediaType);
  block.nDefaultSource = static_cast<SHORT>(page.tray);
  block.nOrientation = static_cast<BYTE>(page.orientation);
  block.bRotate180 = page.rotate180 ? 1 : 0;
  block.nDuplex = page.duplex;
}

uint16_t TrayMediaType(const ModelInfo *model, const OEMDEV &block, const BeginPageSettings &page) {
  if (model == nullptr || !model->MediaTypeDetail) return page.paper.nMediaType;
  if (page.tray == static_cast<uint16_t>(kAutoTray)) return static_cast<uint16_t>(block.PTInfoAuto.nPaperType2);
  // The range check keeps the index within entries 0 to 9: tray 259 reads entry 2. Trays outside
  // it keep the page's media type.
  if (page.tray >= kFirstTray && page.tray <= kLastTray) {
    return static_cast<uint16_t>(block.PTInfoEach[page.tray - kFirstTray].nPaperType2);
  }
  return page.paper.nMediaType;
}

// Gives the first matching row's own key, not a copy, so it is good for as long as the list is.
// Without a match the result is an empty string, not null.
template <typename Item>
const char *KeyOfValue(const Item *list, LONG value) {
  if (list == nullptr) return "";
  for (const Item *row = list; row->head.szKey[0] != '\0'; ++row) {
    if (row->head.nValue == value) return row->head.szKey;
  }
  return "";
}

}  // namespace

BeginPageSettings PageSettingsFromBlock(const OEMDEV &block) {
  BeginPageSettings page;
  page.paper = {static_cast<uint16_t>(block.nPaperSize),    static_cast<uint16_t>(block.sizPaper.cx),
                static_cast<uint16_t>(block.sizPaper.cy),   static_cast<uint16_t>(block.nOutPaperSize),
                static_cast<uint16_t>(block.sizOutPaper.cx), static_cast<uint16_t>(block.sizOutPaper.cy),
                static_cast<uint16_t>(block.nMediaType)};
  page.tray = static_cast<uint16_t>(block.nDefaultSource);
  page.orientation = block.nOrientation;
  page.rotate180 = block.bRotate180 != 0;
  page.duplex = block.nDuplex;
  return page;
}

XLBeginPageInputs ResolveBeginPageInputs(const RenderModelState &state, const OEMDEV &block,
                                         BeginPageSettings page) {
  const ModelInfo *model = state.model;
  UseDefaultPaperWhereNeeded(state, page.paper);
  OEMDEV job = block;
  ApplyPage(job, page);

  XLBeginPageInputs in;
  const char *paper_key = nullptr;
  SHORT paper_id = 0;
  PaperGeometry geometry{};
  if (GetJobPaperEntry(model, job, &paper_key, &paper_id, &geometry, nullptr)) {
    in.paper_key = paper_key != nullptr ? paper_key : "";
    in.paper_id = static_cast<uint16_t>(paper_id);
    in.paper_width = static_cast<uint16_t>(geometry.nWidth);
    in.paper_length = static_cast<uint16_t>(geometry.nLength);
  } else {
    // No model row: the page's own paper and size.
    bool as_document = IsOutputAsDocumentPaper(model, job);
    // The job says which of the page's two papers is printed; the key keeps its default here.
    in.paper_id = as_document ? page.paper.nPaperSize : page.paper.nOutPaperSize;
    in.paper_width = as_document ? page.paper.nPaperWidth : page.paper.nOutPaperWidth;
    in.paper_length = as_document ? page.paper.nPaperLength : page.paper.nOutPaperLength;
  }
  in.tray = page.tray;
  in.tray_key = model != nullptr ? KeyOfValue(model->pInTray, page.tray) : "";
  in.media_type = TrayMediaType(model, job, page);
  // Looked up for the media type just resolved, which the tray may have changed, not for the
  // page's own.
  in.media_type_key = model != nullptr ? KeyOfValue(model->pMediaType, in.media_type) : "";
  in.orientation = page.orientation;
  in.rotate180 = page.rotate180;
  in.nup_kind = NupLayoutKind(job);
  in.booklet = IsDriverBooklet(model, job);
  in.duplex = page.duplex;
  // Takes the page's paper after the default-paper step, not the one passed in.
  in.duplex_allowed = IsDuplexPaperAllowed(model, page.paper);
  // Asked twice, for portrait (1) and for the page's own orientation, as the two answers may
  // differ on a landscape page.
  in.binding_on_side_portrait = IsBindingOnSide(model, 1, job);
  in.binding_on_side_orientation = IsBindingOnSide(model, page.orientation, job);
  return in;
}

}  // namespace qv::render
