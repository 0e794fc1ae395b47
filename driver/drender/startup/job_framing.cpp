// Job and page framing: StartDoc, StartPage, SendPage, EndDoc and the banding pair.
#include "job_framing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <winspool.h>

#include "entry_points.h"
#include "job_devmode.h"
#include "model/color_separator_texts.h"
#include "pjl/job_encryption.h"
#include "pjl/pjl_header_pdev.h"
#include "text/font_memory.h"
#include "text/text_output.h"
#include "model_hold.h"
#include "render_job.h"
#include "xl_beginpage.h"
#include "xl_encoder.h"
#include "xl_graphics.h"
#include "xl_path.h"
#include "draw/drawn_area.h"
#include "model/model_lookups.h"
#include "record/overlay_form.h"
#include "record/page_recording.h"
#include "record/watermark_refresh.h"
#include "escape/private_escapes.h"
#include "record/tab_pages.h"

namespace qv::render {
namespace {

constexpr DWORD kDocNameKept = 518;

// The job's device-option block, in the device-settings part of the working record.
const BYTE *DeviceOptionBytes(const RenderPDEV *pdev) {
  return reinterpret_cast<const BYTE *>(&pdev->pDevMode->settings) + offsetof(DeviceSettingsBlock, Options);
}

bool Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// BeginPage from the working settings.
void BeginXlPageFromSettings(RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  RenderJob &job = JobOf(pdev);
  job.xl.settings.duplex_applies = b.nDuplex != 1;
  if (const RenderModelState *state = CurrentRenderModel()) XLBeginPageCurrent(job.xl, *state, b);
}

void SelectFirstBand(RenderPDEV *pdev, POINTL *origin) {
  pdev->iBand = 0;
  pdev->xBandOrigin = pdev->nBands ? pdev->aBands[0].left : 0;
  pdev->yBandOrigin = pdev->nBands ? pdev->aBands[0].top : 0;
  if (origin != nullptr) *origin = {pdev->xBandOrigin, pdev->yBandOrigin};
}

void EndXlPageWithCopies(RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  uint16_t copies = b.bCollate ? 1 : static_cast<uint16_t>(std::max<LONG>(1, pdev->nCopies));
  RenderJob &job = JobOf(pdev);
  job.xl.page.copies_override = pdev->wForcedPageCopies;
  XLEndPage(job.xl, copies);
  pdev->nSideCounter = static_cast<LONG>(job.xl.page.side_counter);
}

// What the page clip is made from: the job's layout, zoom and the page's geometry.
void FillPageClipInputs(RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  XLPageClipInputs &in = JobOf(pdev).xl.page_clip;
  const ModelInfo *model = CurrentModelInfo();
  in.relayout = model != nullptr && IsDriverRelayout(model, b);
  in.booklet = model != nullptr && IsDriverBooklet(model, b);
  in.nup_kind = EffectiveNupKind(b);
  in.scale_auto = b.bScaleAuto != 0;
  in.scale = b.nScale;
  in.fit_percent = ZoomBaseOf(*pdev->pDevMode);
  in.output_as_page = model == nullptr || IsOutputAsDocumentPaper(model, b);
  in.poster = b.bNup && b.nNup >= 7 && b.nNup <= 9;
  // Replay places recorded pages upright in their cells: the clip keeps the page's own orientation.
  if (pdev->bRecording) {
    in.relayout = in.relayout || in.booklet || in.nup_kind != 0;
    in.nup_kind = 0;
    in.booklet = false;
  }
  const PageGeometry &g = pdev->geometry;
  in.paper_width = g.paperWidthPx;
  in.paper_height = g.paperHeightPx;
  in.printable_width = g.printableWidthPx;
  in.printable_height = g.printableHeightPx;
  in.left_offset = g.leftMarginPx;
  in.top_offset = g.topMarginPx;
  in.page_printable_width_mm10 = in.out_printable_width_mm10 = g.printableWidth;
  in.page_printable_height_mm10 = in.out_printable_height_mm10 = g.printableHeight;
  in.out_printable_width = g.printableWidthPx;
  in.out_printable_height = g.printableHeightPx;
  PageGeometry out{};
  if (SeparateOutputGeometry(*pdev->pDevMode, b.nOrientation == 2 ? 2 : 1, &out)) {
    in.out_printable_width_mm10 = out.printableWidth;
    in.out_printable_height_mm10 = out.printableHeight;
    in.out_printable_width = out.printableWidthPx;
    in.out_printable_height = out.printableHeightPx;
  }
}

// The start of the page body: the graphics state every page begins with, its clip first.
void ResetPageGraphics(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  pdev->bPageHasDrawing = 0;
  job.xl.gs.ink_marks = 0;
  ResetPageDrawState(job.draw);
  FillPageClipInputs(pdev);
  // The application draws on the printable area: its origin is the printable area's corner. A recorded
  // page gets its place on the sheet when it is replayed.
  if (!pdev->bRecording) {
    // A binding margin or image shift moves the whole page on its side of the sheet; a separate output
    // paper takes it fitted and centred.
    const OEMDEV &block = pdev->pDevMode->devmode.block;
    WritePagePlacement(pdev, pdev->geometry, block.nOrientation == 2 ? 2 : 1, job.xl.page.side_counter % 2 == 1);
  }
  // The reset at the end of the previous page left the flag set: every page writes its own clip.
  job.xl.gs.page_clip_done = 0;
  XLClipToPrintableArea(job.xl);
  job.draw.clip_kind = ClipKind::kTrivial;
  XLSetClipMode(job.xl, 0);
  XLSetFillMode(job.xl, 0);
  XLResetRasterModes(job.xl, 204);
}

// Image compression from the private block: JPEG (2) with its sampling and ratio, else none.
void SetImageCompression(RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  switch (b.nCompressMode) {
    case 0: pdev->nImageCompression = 0; break;
    case 2: pdev->nImageCompression = 1; break;
    case 3: pdev->nImageCompression = 3; break;
    case 4: pdev->nImageCompression = 2; break;
    default: pdev->nImageCompression = -1; break;
  }
  pdev->nJpegSampling = pdev->nJpegRatio = 0;
  if (pdev->nImageCompression == 2) {
    pdev->nJpegSampling = b.nJpegSamplingRate == 0 ? 2 : b.nJpegSamplingRate == 1 ? 1 : 0;
    pdev->nJpegRatio = b.nJpegCompressRatio;
  }
}

// The printer's custom paper data, zeros when it has none of the right type.
void ReadCustomPaperData(RenderPDEV *pdev) {
  std::memset(pdev->abCustomPaperData, 0, sizeof pdev->abCustomPaperData);
  std::u16string value = u"CustomPaperData";
  DWORD type = 0, got = 0;
  BYTE data[kCustomPaperDataSize];
  if (GetPrinterDataW(pdev->hPrinter, value.data(), &type, data, sizeof data, &got) == ERROR_SUCCESS &&
      type == REG_BINARY) {
    std::memcpy(pdev->abCustomPaperData, data, std::min<DWORD>(got, sizeof data));
  }
}

// The first page of a document opens the job; every page then begins.
void OpenFramedPage(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  if (pdev->nDocPage == 1) {
    BeginRenderJob(pdev);
    job.out.flags |= kOutJobBegun;
  }
  BeginRenderPage(pdev);
  job.out.flags |= kOutPageBegun;
}

// The colour-setting command sets for the record (kept when the model has none) and the separator texts.
void LoadRecordColorSets(RenderPDEV *pdev) {
  ColorModeCommands *sets = pdev->pColorModeCommands;
  LoadColorAndSeparatorTexts(&sets);
  pdev->pColorModeCommands = sets;
}

}  // namespace

bool WriteJobBytes(RenderPDEV *pdev, const void *bytes, DWORD count) {
  RenderJob &job = JobOf(pdev);
  job.out.suppress = pdev->bOutputSuppressed != 0;
  bool ok = WriteSpoolerBytes(job.out, bytes, count);
  SyncOutputState(pdev);
  return ok;
}

bool FlushJobOutput(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  job.out.suppress = pdev->bOutputSuppressed != 0;
  bool had_bytes = job.out.waiting > 0 && !job.out.suppress;
  bool ok = FlushSpoolerBuffer(job.out);
  if (ok && had_bytes) job.out.flags |= kOutWritten;
  SyncOutputState(pdev);
  return ok;
}

void SyncOutputState(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  pdev->dwOutputState = job.out.flags;
  pdev->cbOutputUse = job.out.waiting;
}

bool JobNeedsRecording(RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  if (b.bStopBlankPaper) return true;
  if (b.bNup && b.nNup >= 7 && b.nNup <= 9) return true;
  const ModelInfo *model = CurrentModelInfo();
  if (EffectiveNupKind(b) != 0 || (model != nullptr && IsDriverBooklet(model, b))) return true;
  // Covers, interleave and separator sheets go round the pages once all are known.
  if (model != nullptr && (IsDriverFrontCover(model, b) || IsDriverBackCover(model, b) || IsDriverOhpInterleave(model, b) ||
                          IsSeparatorPageOn(model, b)))
    return true;
  // A form is made of the first recorded page; a form printed with the pages is defined once before them.
  if (model != nullptr && (CreatesOverlayForm(model, b) || PrintsWithOverlayForm(model, b))) return true;
  // The blank-page check measures each page and asks before any of them goes out.
  if (model != nullptr && model->ChkBlankRatio && b.bChkBlankRatio) return true;
  // Collated copies the driver makes, the pages sent once per set; a printer with storage collates itself.
  return b.bCollate && b.nCopies > 1 && !PrinterCollates(pdev);
}

bool UpdateJobState(RenderPDEV *pdev, JobStateMode mode) {
  RenderJob &job = JobOf(pdev);
  if (mode == kJobStateEnable || mode == kJobStateSurfaceOn) {
    job.out.printer = pdev->hPrinter;
    job.xl.sink = &job.sink;
    job.xl.settings.x_dpi = pdev->nResoH;
    job.xl.settings.y_dpi = pdev->nResoV;
    if (const ModelInfo *model = CurrentModelInfo()) {
      job.xl.settings.protocol_class = static_cast<uint8_t>(model->wPdlClass);
      job.xl.settings.protocol_revision = static_cast<uint8_t>(model->wPdlRevision);
    }
    ResetGraphicsState(pdev);
    pdev->bUiDrawing = pdev->bPageHasDrawing = 0;
    pdev->hOverlayForm = INVALID_HANDLE_VALUE;
  }
  if (mode == kJobStateEnable || mode == kJobStateSurfaceOn) {
    pdev->cbFontBytes = 0;
    job.xl.fonts = XLFontState{};
    BeginTextJob(job.text);
    pdev->cbFontMemoryLimit = FontMemoryLimit(CurrentModelInfo(), ChosenMachineName(DeviceOptionBytes(pdev), ProcessDeviceOptionList()));
    SetImageCompression(pdev);
  }
  if (mode == kJobStateEnable) {
    pdev->bSettingsChanged = 0;
    pdev->bOutputSuppressed = 0;
    pdev->bReplayCancelled = 0;
    ReadCustomPaperData(pdev);
    // The user may have edited the job's watermark since the application saved its settings.
    LoadWatermarkDefinitions(pdev);
    LoadModelCommandTables(pdev);
    LoadRecordColorSets(pdev);
    const ModelCommandTables *tables = CommandTablesOf(pdev);
    job.xl.begin_page_table = tables != nullptr ? &tables->begin_page : nullptr;
  }
  if (mode == kJobStateDisable) {
    EndRecording(pdev);  // a job that never ended leaves no stores behind
    EndEscapeJob(pdev);
    pdev->bOutputSuppressed = 0;
    pdev->bReplayCancelled = 0;
    job.xl.begin_page_table = nullptr;
    EndTextJob(job.text);
    FreeModelCommandTables(pdev);
  }
  return true;
}

void ResetGraphicsState(RenderPDEV *pdev) {
  // Bitmap glyphs are made for one page's transform: they do not outlive it.
  if (pdev->pDevMode->devmode.block.nFontDownLoad == 2) DiscardDownloadedFonts(JobOf(pdev).xl, JobOf(pdev).text.fonts);
  // The printer forgets the page's font at BeginPage, like the rest of the graphics state.
  ForgetSelectedFont(JobOf(pdev).text.fonts);
  ResetXLGraphicsCache(JobOf(pdev).xl, EffectiveNupKind(pdev->pDevMode->devmode.block) != 0);
}

void BeginRenderJob(RenderPDEV *pdev) {
  pdev->bRecording = 0;
  bool record = JobNeedsRecording(pdev);
  pdev->bSelfContained = record ? 1 : 0;
  if (pdev->bStreamOpened) return;
  pdev->wForcedPageCopies = 0;
  WritePjlJobHeader(pdev);
  XLOpenJobSession(JobOf(pdev).xl);
  pdev->bStreamOpened = 1;
  // Without its stores the job cannot be laid out: it fails rather than print the pages as they come.
  if (record && !BeginRecording(pdev)) JobOf(pdev).out.flags |= kOutWriteFailed;
}

void BeginRenderPage(RenderPDEV *pdev) {
  TabPagesAtPageStart(pdev);
  pdev->bPageHasMarks = 0;
  if (pdev->bRecording) {
    BeginRecordedPage(pdev);
  } else {
    BeginXlPageFromSettings(pdev);
  }
  pdev->bSheetBegun = 1;
  ResetPageGraphics(pdev);
}

void EndRenderPage(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  TabPagesAtPageEnd(pdev);
  if (pdev->bRecording) {
    CloseRecordedPage(pdev);
    if (job.recording.failed) job.out.flags |= kOutWriteFailed;
  } else {
    EndXlPageWithCopies(pdev);
  }
  ResetGraphicsState(pdev);
  pdev->bSheetBegun = 0;
  pdev->bSettingsChanged = 0;
  pdev->bUiDrawing = 0;  // a UI driver that did not end its drawing does not draw into the next page
  job.out.flags = (job.out.flags & ~kOutPageBegun) | kOutPageEnded;
  SyncOutputState(pdev);
}

void EndRenderJob(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  if (job.out.flags & kOutPageBegun) EndRenderPage(pdev);
  TabPagesAtJobEnd(pdev);
  if (pdev->bRecording || job.recording.pages != nullptr) {
    if (!pdev->bReplayCancelled && !ReplayRecordedPages(pdev)) job.out.flags |= kOutWriteFailed;
    EndRecording(pdev);
  }
  // The printer keeps soft fonts for the session only; the next job starts with an empty list.
  DiscardDownloadedFonts(job.xl, job.text.fonts);
  BeginTextJob(job.text);
  XLCloseJobSession(job.xl);
  WritePjlJobTrailer(pdev);
  job.xl.page.side_counter = 0;
  pdev->nSideCounter = 0;
  pdev->bSheetBegun = 0;
  pdev->bSettingsChanged = 0;
  pdev->wSheetCells = 0;
}

BOOL WINAPI DrvStartDoc(SURFOBJ *so, LPWSTR docName, DWORD jobId) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return Refuse();
  if (docName != nullptr) {
    std::memset(pdev->szDocName, 0, sizeof pdev->szDocName);
    for (DWORD i = 0; i < kDocNameKept && docName[i] != u'\0'; ++i) pdev->szDocName[i] = docName[i];
    for (WCHAR &c : pdev->szDocName) {
      if (c == u'\n') {
        std::fill(&c, std::end(pdev->szDocName), u'\0');
        break;
      }
    }
  }
  if (jobId != 0) pdev->dwFallbackJobId = jobId;
  pdev->dwJobId = jobId;
  return TRUE;
}

BOOL WINAPI DrvStartPage(SURFOBJ *so) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return Refuse();
  ++pdev->nDocPage;
  ++pdev->nPhysicalPage;
  ++pdev->nPageCount3;
  if (pdev->bBanding) return TRUE;
  RenderJob &job = JobOf(pdev);
  OpenFramedPage(pdev);
  SyncOutputState(pdev);
  SelectFirstBand(pdev, nullptr);
  return (job.out.flags & kOutWriteFailed) ? FALSE : TRUE;
}

BOOL WINAPI DrvSendPage(SURFOBJ *so) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return Refuse();
  bool ok = true;
  if (!pdev->bBanding) {
    EndRenderPage(pdev);
    ok = FlushJobOutput(pdev);
    MeasurePageDrawnFraction(pdev);
    NoteDrawnFraction(pdev);
  }
  return ok ? TRUE : FALSE;
}

BOOL WINAPI DrvEndDoc(SURFOBJ *so, FLONG flags) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return Refuse();
  RenderJob &job = JobOf(pdev);
  if (flags & ED_ABORTDOC) job.out.flags |= kOutWriteFailed;
  pdev->dwFallbackJobId = 0;
  pdev->bStreamOpened = 0;
  if (job.out.flags & kOutJobBegun) {
    EndRenderJob(pdev);
    job.out.flags &= ~kOutJobBegun;
  }
  bool ok = FlushJobOutput(pdev);
  EndEscapeJob(pdev);
  bool failed = !(flags & ED_ABORTDOC) && (job.out.flags & kOutWriteFailed);
  pdev->nDocPage = 0;
  pdev->nPhysicalPage = 0;
  job.out.flags = 0;
  job.out.waiting = 0;
  pdev->wSheetCells = 0;
  pdev->bSheetBegun = 0;
  job.xl.page = XLPageState{};
  SyncOutputState(pdev);
  (void)ok;
  return failed ? FALSE : TRUE;
}

BOOL WINAPI DrvStartBanding(SURFOBJ *so, POINTL *origin) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return Refuse();
  SelectFirstBand(pdev, origin);
  return TRUE;
}

BOOL WINAPI DrvNextBand(SURFOBJ *so, POINTL *origin) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return Refuse();
  RenderJob &job = JobOf(pdev);
  if (pdev->iBand == 0 && (job.out.flags & kOutPageBegun) == 0) OpenFramedPage(pdev);
  if (pdev->iBand + 1 >= std::max<DWORD>(pdev->nBands, 1)) {
    EndRenderPage(pdev);
    bool ok = FlushJobOutput(pdev);
    MeasurePageDrawnFraction(pdev);
    NoteDrawnFraction(pdev);
    if (origin != nullptr) *origin = {-1, -1};
    return ok ? TRUE : FALSE;
  }
  ++pdev->iBand;
  pdev->xBandOrigin = pdev->aBands[pdev->iBand].left;
  pdev->yBandOrigin = pdev->aBands[pdev->iBand].top;
  if (origin != nullptr) *origin = {pdev->xBandOrigin, pdev->yBandOrigin};
  return TRUE;
}

}  // namespace qv::render
